{ Declarations of the listings library for Free Pascal and Delphi, and a
  reader on top.

  Copy this unit into your project. By default it binds to the library when
  the program is linked: listings.dll on Windows (the 32-bit or the 64-bit
  DLL, matching the program), liblistings.so (liblistings.dylib on macOS)
  elsewhere, the development link, which the program then loads by the
  library's versioned name. Define LISTINGS_DYNAMIC (fpc -dLISTINGS_DYNAMIC)
  to load it at run time instead (LoadLibrary, dlopen) by its run-time name,
  ListingsRuntimeLibrary (listings.dll, liblistings.so.1,
  liblistings.1.dylib), which a runtime-only install has: the six functions
  are then variables, set by ListingsLoadLibrary, which TListingsReader calls
  when they are not set yet; when the load fails, ListingsLoadError holds
  the loader's reason and the reader's EListingsError says it. The functions
  are stdcall on Windows (the one x64 convention on 64-bit Windows) and cdecl
  elsewhere.

  The record is laid out as C lays it out: 116 bytes with 4-byte pointers,
  136 with 8-byte pointers. The caller sets size to SizeOf(TListingsRecord)
  before each read. The four text pointers point into the loaded file and die
  with it; copy what you keep.

  One file is served at a time for the whole process, and calls must not
  overlap. TListingsReader keeps both rules: while one reader is open,
  creating another raises EListingsBusy, in any thread, and its calls into
  the library are made under one lock. (On Unix a program with threads puts
  cthreads first in its uses.) Calling the functions directly meanwhile
  bypasses that guard. }
unit listings;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
{$ELSE}
  {$ALIGN 8}
{$ENDIF}

interface

uses
  SysUtils, SyncObjs;

const
  { The name the linker binds (the development link on Unix), and the name
    a program loads at run time. }
{$IFDEF MSWINDOWS}
  ListingsLibrary = 'listings.dll';
  ListingsRuntimeLibrary = 'listings.dll';
{$ELSE}
  {$IFDEF DARWIN}
  ListingsLibrary = 'liblistings.dylib';
  ListingsRuntimeLibrary = 'liblistings.1.dylib';
  {$ELSE}
  ListingsLibrary = 'liblistings.so';
  ListingsRuntimeLibrary = 'liblistings.so.1';
  {$ENDIF}
{$ENDIF}

type
  { Start of a programme, laid out as Windows' SYSTEMTIME. }
  TListingsSystemTime = record
    wYear: Word;
    wMonth: Word;
    wDayOfWeek: Word;
    wDay: Word;
    wHour: Word;
    wMinute: Word;
    wSecond: Word;
    wMilliseconds: Word;
  end;

  { One programme. wDayOfWeek, wSecond, wMilliseconds and reserved are never
    written; lineNumber is written when size is greater than 64. }
  PListingsRecord = ^TListingsRecord;
  TListingsRecord = record
    size: UInt32;
    start: TListingsSystemTime;
    duration: Int32;
    column5Text: PAnsiChar;
    column6Text: PAnsiChar;
    column7Text: PAnsiChar;
    column4Text: PAnsiChar;
    reserved: array[0..71] of Byte;
    lineNumber: Int32;
  end;

{$IFDEF LISTINGS_DYNAMIC}
type
  TListingsOpenFileA = function(path: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  TListingsCall = function: Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  TListingsReadRecordA = function(var rec: TListingsRecord): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  TListingsGetLastErrorStringA = function: PAnsiChar; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};

var
  { The six functions, as below; nil until ListingsLoadLibrary succeeds. }
  ListingsOpenFileA: TListingsOpenFileA;
  ListingsCloseFile: TListingsCall;
  ListingsReadRecordA: TListingsReadRecordA;
  ListingsGetLastErrorStringA: TListingsGetLastErrorStringA;
  ListingsGetMaxSize: TListingsCall;
  ListingsGetCurrentPosition: TListingsCall;

var
  { Why the last ListingsLoadLibrary failed: the loader's message (dlerror,
    or the system's text of GetLastError), or the function the library
    lacks; '' after a success. }
  ListingsLoadError: string;

{ Loads the library (by default by its run-time name, from the system's
  search path) and looks up the six functions. False, with the functions
  left nil and ListingsLoadError set, when it cannot; True when they are set
  already. }
function ListingsLoadLibrary(const LibraryPath: string = ListingsRuntimeLibrary): Boolean;
{$ELSE}
{ Loads the file whole, releasing any file loaded before: 1, or 0 with
  "Couldn't open file" or "Couldn't read file". }
function ListingsOpenFileA(path: PAnsiChar): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ListingsLibrary name 'ListingsOpenFileA';
{ Releases the loaded file and every text pointer into it. Always 1. }
function ListingsCloseFile: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ListingsLibrary name 'ListingsCloseFile';
{ Reads the next record: 1, or 0 with an empty error text at the end of the
  data, or with the message of a bad record. Reading may go on after one. }
function ListingsReadRecordA(var rec: TListingsRecord): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ListingsLibrary name 'ListingsReadRecordA';
{ The message of the last open, close or read call, '' when it succeeded;
  never nil, owned by the library. }
function ListingsGetLastErrorStringA: PAnsiChar;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ListingsLibrary name 'ListingsGetLastErrorStringA';
{ Size in bytes of the last file measured by an open; -1 when it could not be
  had. }
function ListingsGetMaxSize: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ListingsLibrary name 'ListingsGetMaxSize';
{ Bytes consumed so far in the loaded file; 0 when none is loaded. }
function ListingsGetCurrentPosition: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ListingsLibrary name 'ListingsGetCurrentPosition';
{$ENDIF}

const
  { The code pages TListingsReader decodes. }
  ListingsWindows1252 = 1252;
  ListingsLatin1 = 28591;
  ListingsUtf8 = 65001;

type
  { A file could not be opened or read (Message is the library's), or the
    library could not be loaded. }
  EListingsError = class(Exception)
  public
    FileName: string;
  end;
  { Another reader holds the library. }
  EListingsBusy = class(EListingsError);
  { The reader was closed. }
  EListingsClosed = class(EListingsError);

  { One item of a file. For a programme Error is ''; Year to Minute are the
    values as the library read them, Start the same as a TDateTime when
    HasStart (not for 31 February or 25:75); the texts are decoded. For a bad
    record Error holds the library's message and only LineNumber is set. }
  TListingsProgramme = record
    LineNumber: Integer;
    Error: string;
    Year, Month, Day, Hour, Minute: Integer;
    HasStart: Boolean;
    Start: TDateTime;
    Duration: Integer;
    Column4, Column5, Column6, Column7: UnicodeString;
  end;

  { A listings file loaded by the library, read item by item with Next.
    Texts are decoded from Windows-1252 unless another of the code pages
    above is given. Free (or Close) releases the file. }
  TListingsReader = class
  private
    FCodePage: Word;
    FFileName: string;
    FHolder: Boolean;
    function Decode(Text: PAnsiChar): UnicodeString;
    procedure CheckOpen;
  public
    constructor Create(const FileName: AnsiString; CodePage: Word = ListingsWindows1252);
    destructor Destroy; override;
    { The next item in P: True, or False at the end of the data. Raises
      EListingsClosed once closed. }
    function Next(out P: TListingsProgramme): Boolean;
    procedure Close;
    { Bytes consumed so far, and the file's size (-1 when it could not be
      had). }
    function Position: Integer;
    function Size: Integer;
    property CodePage: Word read FCodePage;
  end;

{ Text decoded from Windows-1252 as the reader decodes it, and encoded back.
  The five bytes the code page leaves undefined map to the C1 controls of the
  same numbers, as Windows maps them, so every byte comes back as itself; a
  character the code page lacks encodes as '?'. }
function ListingsDecode1252(Text: PAnsiChar; Length: Integer): UnicodeString;
function ListingsEncode1252(const Text: UnicodeString): RawByteString;

implementation

{$IFDEF LISTINGS_DYNAMIC}
uses
  {$IFDEF FPC}dynlibs{$ELSE}Windows{$ENDIF};
{$ENDIF}

const
  { Bytes $80 to $9F of Windows-1252; the others are the characters of their
    numbers. }
  High1252: array[$80..$9F] of WideChar = (
    #$20AC, #$0081, #$201A, #$0192, #$201E, #$2026, #$2020, #$2021,
    #$02C6, #$2030, #$0160, #$2039, #$0152, #$008D, #$017D, #$008F,
    #$0090, #$2018, #$2019, #$201C, #$201D, #$2022, #$2013, #$2014,
    #$02DC, #$2122, #$0161, #$203A, #$0153, #$009D, #$017E, #$0178);

var
  { Guards the library and Holder, the reader that has the file. }
  Gate: TCriticalSection;
  Holder: TListingsReader;

{$IFDEF LISTINGS_DYNAMIC}
var
  LibraryHandle: {$IFDEF FPC}TLibHandle{$ELSE}HMODULE{$ENDIF};

function ListingsLoadLibrary(const LibraryPath: string): Boolean;
var
  handle: {$IFDEF FPC}TLibHandle{$ELSE}HMODULE{$ENDIF};

  function Find(const Name: AnsiString): Pointer;
  begin
{$IFDEF FPC}
    Result := GetProcedureAddress(handle, Name);
{$ELSE}
    Result := GetProcAddress(handle, PAnsiChar(Name));
{$ENDIF}
    if (Result = nil) and (ListingsLoadError = '') then
      ListingsLoadError := LibraryPath + ' has no function ' + string(Name);
  end;

begin
  Result := Assigned(ListingsOpenFileA);
  if Result then
    Exit;
  ListingsLoadError := '';
  handle := LoadLibrary(PChar(LibraryPath));
  if handle = 0 then
  begin
{$IFDEF FPC}
    ListingsLoadError := GetLoadErrorStr;
{$ELSE}
    ListingsLoadError := SysErrorMessage(GetLastError);
{$ENDIF}
    if ListingsLoadError = '' then
      ListingsLoadError := 'the loader gave no reason';
    Exit;
  end;
  @ListingsOpenFileA := Find('ListingsOpenFileA');
  @ListingsCloseFile := Find('ListingsCloseFile');
  @ListingsReadRecordA := Find('ListingsReadRecordA');
  @ListingsGetLastErrorStringA := Find('ListingsGetLastErrorStringA');
  @ListingsGetMaxSize := Find('ListingsGetMaxSize');
  @ListingsGetCurrentPosition := Find('ListingsGetCurrentPosition');
  Result := Assigned(ListingsOpenFileA) and Assigned(ListingsCloseFile) and
    Assigned(ListingsReadRecordA) and Assigned(ListingsGetLastErrorStringA) and
    Assigned(ListingsGetMaxSize) and Assigned(ListingsGetCurrentPosition);
  if Result then
  begin
    LibraryHandle := handle;
    Exit;
  end;
  ListingsOpenFileA := nil;
  ListingsCloseFile := nil;
  ListingsReadRecordA := nil;
  ListingsGetLastErrorStringA := nil;
  ListingsGetMaxSize := nil;
  ListingsGetCurrentPosition := nil;
  FreeLibrary(handle);
end;
{$ENDIF}

function ListingsDecode1252(Text: PAnsiChar; Length: Integer): UnicodeString;
var
  i: Integer;
  b: Byte;
begin
  SetLength(Result, Length);
  for i := 0 to Length - 1 do
  begin
    b := Byte(Text[i]);
    if (b >= $80) and (b <= $9F) then
      Result[i + 1] := High1252[b]
    else
      Result[i + 1] := WideChar(b);
  end;
end;

function ListingsEncode1252(const Text: UnicodeString): RawByteString;
var
  i, b: Integer;
  c: WideChar;
begin
  SetLength(Result, System.Length(Text));
  for i := 1 to System.Length(Text) do
  begin
    c := Text[i];
    if (Ord(c) < $80) or ((Ord(c) >= $A0) and (Ord(c) <= $FF)) then
      Result[i] := AnsiChar(Ord(c))
    else
    begin
      Result[i] := '?';
      for b := $80 to $9F do
        if High1252[b] = c then
          Result[i] := AnsiChar(b);
    end;
  end;
end;

function NewError(ErrorClass: ExceptClass; const Message, FileName: string): EListingsError;
begin
  Result := EListingsError(ErrorClass.Create(Message));
  Result.FileName := FileName;
end;

constructor TListingsReader.Create(const FileName: AnsiString; CodePage: Word);
begin
  inherited Create;
  FFileName := string(FileName);
  // The library takes a NUL-terminated path: a NUL would cut it short.
  if Pos(#0, FileName) > 0 then
    raise EArgumentException.Create('the path holds a NUL character');
  if (CodePage <> ListingsWindows1252) and (CodePage <> ListingsLatin1) and
    (CodePage <> ListingsUtf8) then
    raise EArgumentException.CreateFmt('code page %d: the reader decodes 1252, 28591 and 65001',
      [CodePage]);
  FCodePage := CodePage;
  Gate.Enter;
  try
{$IFDEF LISTINGS_DYNAMIC}
    if not ListingsLoadLibrary then
      raise NewError(EListingsError, 'cannot load ' + ListingsRuntimeLibrary + ': ' +
        ListingsLoadError, FFileName);
{$ENDIF}
    if Holder <> nil then
      raise NewError(EListingsBusy, 'another TListingsReader is open in this process; the ' +
        'library reads one file at a time: close it first', FFileName);
    if ListingsOpenFileA(PAnsiChar(FileName)) = 0 then
      raise NewError(EListingsError, string(AnsiString(ListingsGetLastErrorStringA)), FFileName);
    Holder := Self;
    FHolder := True;
  finally
    Gate.Leave;
  end;
end;

destructor TListingsReader.Destroy;
begin
  Close;
  inherited Destroy;
end;

procedure TListingsReader.Close;
begin
  Gate.Enter;
  try
    if FHolder then
    begin
      FHolder := False;
      Holder := nil;
      ListingsCloseFile;
    end;
  finally
    Gate.Leave;
  end;
end;

procedure TListingsReader.CheckOpen;
begin
  if not FHolder then
    raise NewError(EListingsClosed, 'the reader is closed', FFileName);
end;

function TListingsReader.Decode(Text: PAnsiChar): UnicodeString;
var
  raw: RawByteString;
  i: Integer;
begin
  case FCodePage of
    ListingsWindows1252:
      Result := ListingsDecode1252(Text, StrLen(Text));
    ListingsLatin1:
    begin
      SetLength(Result, StrLen(Text));
      for i := 1 to System.Length(Result) do
        Result[i] := WideChar(Byte(Text[i - 1]));
    end;
  else
    raw := RawByteString(Text);
    Result := UTF8Decode(raw);
  end;
end;

function TListingsReader.Next(out P: TListingsProgramme): Boolean;
var
  rec: TListingsRecord;
  message: AnsiString;
  t: TListingsSystemTime;
begin
  P := Default(TListingsProgramme);
  Gate.Enter;
  try
    CheckOpen;
    rec := Default(TListingsRecord);
    rec.size := SizeOf(rec);
    if ListingsReadRecordA(rec) <> 0 then
    begin
      t := rec.start;
      P.LineNumber := rec.lineNumber;
      P.Year := t.wYear;
      P.Month := t.wMonth;
      P.Day := t.wDay;
      P.Hour := t.wHour;
      P.Minute := t.wMinute;
      P.HasStart := (t.wYear >= 1) and (t.wYear <= 9999) and (t.wMonth >= 1) and
        (t.wMonth <= 12) and (t.wDay >= 1) and (t.wDay <= MonthDays[IsLeapYear(t.wYear)][t.wMonth]) and
        (t.wHour < 24) and (t.wMinute < 60);
      if P.HasStart then
        P.Start := EncodeDate(t.wYear, t.wMonth, t.wDay) + EncodeTime(t.wHour, t.wMinute, 0, 0);
      P.Duration := rec.duration;
      P.Column4 := Decode(rec.column4Text);
      P.Column5 := Decode(rec.column5Text);
      P.Column6 := Decode(rec.column6Text);
      P.Column7 := Decode(rec.column7Text);
      Result := True;
      Exit;
    end;
    message := AnsiString(ListingsGetLastErrorStringA);
    Result := message <> '';
    // Only a call past this reader releases its file; reading on would give
    // the same message for ever.
    if message = 'File wasn''t open' then
    begin
      FHolder := False;
      Holder := nil;
      raise NewError(EListingsError, string(message) +
        ' (the file was released by a call past this reader)', FFileName);
    end;
    P.LineNumber := rec.lineNumber;
    P.Error := string(message);
  finally
    Gate.Leave;
  end;
end;

function TListingsReader.Position: Integer;
begin
  Gate.Enter;
  try
    CheckOpen;
    Result := ListingsGetCurrentPosition;
  finally
    Gate.Leave;
  end;
end;

function TListingsReader.Size: Integer;
begin
  Gate.Enter;
  try
    CheckOpen;
    Result := ListingsGetMaxSize;
  finally
    Gate.Leave;
  end;
end;

initialization
  Gate := TCriticalSection.Create;

finalization
  Gate.Free;
{$IFDEF LISTINGS_DYNAMIC}
  if LibraryHandle <> 0 then
    FreeLibrary(LibraryHandle);
{$ENDIF}

end.
