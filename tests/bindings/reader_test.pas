{ TListingsReader of the Pascal unit: the items it yields, Windows-1252, its
  argument checks and errors, one reader per process, and threads. Prints a
  line per failed check and "N passed, N failed".
  Usage: reader_test SAMPLE SCRATCH_DIR }
program reader_test;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  {$IFDEF UNIX}cthreads,{$ENDIF}
  Classes, SysUtils, listings;

var
  passed, failed: Integer;
  sample, scratch: string;

procedure Check(const Name: string; Ok: Boolean; const Detail: string = '');
begin
  if Ok then
  begin
    Inc(passed);
    Exit;
  end;
  Inc(failed);
  if Detail = '' then
    Writeln('FAIL ', Name)
  else
    Writeln('FAIL ', Name, ': ', Detail);
end;

function WriteFile(const Name: string; const Bytes: RawByteString): string;
var
  f: TFileStream;
begin
  Result := IncludeTrailingPathDelimiter(scratch) + Name;
  f := TFileStream.Create(Result, fmCreate);
  try
    if Length(Bytes) > 0 then
      f.WriteBuffer(Bytes[1], Length(Bytes));
  finally
    f.Free;
  end;
end;

{ Items of a file: how many, how many good, and the first good one. }
function ReadAll(const Path: string; out First: TListingsProgramme; out Good: Integer;
  CodePage: Word = ListingsWindows1252): Integer;
var
  reader: TListingsReader;
  p: TListingsProgramme;
begin
  Result := 0;
  Good := 0;
  First := Default(TListingsProgramme);
  reader := TListingsReader.Create(AnsiString(Path), CodePage);
  try
    while reader.Next(p) and (Result < 100000) do
    begin
      Inc(Result);
      if p.Error = '' then
      begin
        if Good = 0 then
          First := p;
        Inc(Good);
      end;
    end;
  finally
    reader.Free;
  end;
end;

function Raises(Action: TProcedure; ErrorClass: ExceptClass): string;
begin
  try
    Action;
    Result := 'nothing raised';
  except
    on e: Exception do
      if e.ClassType = ErrorClass then
        Result := ''
      else
        Result := e.ClassName + ': ' + e.Message;
  end;
end;

procedure Items;
var
  first: TListingsProgramme;
  good, count: Integer;
begin
  count := ReadAll(sample, first, good);
  Check('sample: 503 items, 500 good', (count = 503) and (good = 500), IntToStr(count));
  Check('sample: first start', first.HasStart and (first.Start = EncodeDate(2019, 3, 4) +
    EncodeTime(6, 0, 0, 0)));
  Check('sample: first texts', (first.Column4 = 'BBC One') and (first.Column5 = 'Breakfast') and
    (first.Duration = 45));
  ReadAll(WriteFile('feb.tsv', '31/2/2001'#9'2575'#9'-30'#9'A'#9'B'#9#9#10), first, good);
  Check('31 February 25:75', not first.HasStart and (first.Day = 31) and (first.Hour = 25) and
    (first.Minute = 75) and (first.Duration = -30));
end;

procedure Decoding;
const
  Cases: array[0..2] of record
    CodePage: Word;
    Bytes: RawByteString;
    Text: UnicodeString;
  end = (
    (CodePage: ListingsWindows1252; Bytes: 'Caf'#$E9' TV'#$80#$81#$9F; Text: 'Caf'#$E9' TV'#$20AC#$81#$178),
    (CodePage: ListingsLatin1; Bytes: 'Caf'#$E9#$80; Text: 'Caf'#$E9#$80),
    (CodePage: ListingsUtf8; Bytes: 'Caf'#$C3#$A9; Text: 'Caf'#$E9));
var
  first: TListingsProgramme;
  good, i: Integer;
  every: RawByteString;
begin
  ReadAll(WriteFile('cafe.tsv', '1/2/2001'#9'1200'#9'30'#9'Caf'#$E9' TV'#9'B'#9#9#10), first, good);
  Check('Caf\xE9 TV decodes to seven characters', (Length(first.Column4) = 7) and
    (first.Column4 = 'Caf'#$E9' TV'), UTF8Encode(first.Column4));
  for i := Low(Cases) to High(Cases) do
  begin
    ReadAll(WriteFile('text.tsv', '1/2/2001'#9'1200'#9'30'#9 + Cases[i].Bytes + #9'B'#9#9#10),
      first, good, Cases[i].CodePage);
    Check('code page ' + IntToStr(Cases[i].CodePage), first.Column4 = Cases[i].Text,
      UTF8Encode(first.Column4));
  end;
  SetLength(every, 255);
  for i := 1 to 255 do
    every[i] := AnsiChar(i);
  Check('every byte back as itself',
    ListingsEncode1252(ListingsDecode1252(PAnsiChar(every), 255)) = every);
  Check('a character outside the code page', ListingsEncode1252(#$100) = '?');
end;

procedure OpenNulPath;
begin
  TListingsReader.Create(AnsiString(sample) + #0'x').Free;
end;

procedure OpenCodePage;
begin
  TListingsReader.Create(AnsiString(sample), 1250).Free;
end;

procedure Arguments;
var
  first: TListingsProgramme;
  good: Integer;
  missing: string;
begin
  Check('NUL in path', Raises(OpenNulPath, EArgumentException) = '');
  Check('code page not decoded', Raises(OpenCodePage, EArgumentException) = '');
  missing := IncludeTrailingPathDelimiter(scratch) + 'missing.tsv';
  try
    TListingsReader.Create(AnsiString(missing)).Free;
    Check('missing file raises', False);
  except
    on e: EListingsError do
      Check('missing file', (e.ClassType = EListingsError) and (e.Message = 'Couldn''t open file')
        and (e.FileName = missing), e.Message);
  end;
  Check('the library free after the failures', ReadAll(sample, first, good) = 503);
end;

procedure OpenSample;
begin
  TListingsReader.Create(AnsiString(sample)).Free;
end;

procedure OneReader;
var
  outer, closed: TListingsReader;
  p: TListingsProgramme;
  count, good: Integer;
  first: TListingsProgramme;
begin
  outer := TListingsReader.Create(AnsiString(sample));
  try
    outer.Next(p);
    Check('nested reader', Raises(OpenSample, EListingsBusy) = '', Raises(OpenSample, EListingsBusy));
    count := 1;
    while outer.Next(p) and (count < 1000) do
      Inc(count);
    Check('outer reader reads its own file to the end', (count = 503) and (p.Error = ''),
      IntToStr(count));
  finally
    outer.Free;
  end;
  Check('the next reader after the close', ReadAll(sample, first, good) = 503);

  closed := TListingsReader.Create(AnsiString(sample));
  try
    closed.Close;
    closed.Close;
    try
      closed.Next(p);
      Check('reading after the close raises', False);
    except
      on e: EListingsClosed do
        Check('reading after the close', True);
    end;
  finally
    closed.Free;
  end;

  { The file released past the reader: an error, not the same message for
    ever. }
  closed := TListingsReader.Create(AnsiString(sample));
  try
    ListingsCloseFile;
    count := 0;
    try
      while closed.Next(p) and (count < 1000) do
        Inc(count);
      Check('file released under the reader raises', False, IntToStr(count));
    except
      on e: EListingsError do
        Check('file released under the reader', count = 0, e.Message);
    end;
  finally
    closed.Free;
  end;
end;

type
  { Reads its file 50 times; each read gets its own file whole or is refused. }
  TReaderThread = class(TThread)
  public
    Path: string;
    Expected: Integer;
    Whole, Refused, Wrong: Integer;
    procedure Execute; override;
  end;

procedure TReaderThread.Execute;
var
  i, good: Integer;
  first: TListingsProgramme;
begin
  for i := 1 to 50 do
    try
      if ReadAll(Path, first, good) = Expected then
        Inc(Whole)
      else
        Inc(Wrong);
    except
      on EListingsBusy do
        Inc(Refused);
    end;
end;

procedure Threads;
var
  threads: array[0..1] of TReaderThread;
  i: Integer;
begin
  for i := 0 to 1 do
  begin
    threads[i] := TReaderThread.Create(True);
    threads[i].Path := sample;
    threads[i].Expected := 503;
  end;
  threads[1].Path := WriteFile('b.tsv', '2/2/2002'#9'1000'#9'60'#9'Other'#9'Film'#9#9#10);
  threads[1].Expected := 1;
  for i := 0 to 1 do
    threads[i].Start;
  for i := 0 to 1 do
  begin
    threads[i].WaitFor;
    Check('thread ' + IntToStr(i) + ': each read its own file or refused',
      (threads[i].Wrong = 0) and (threads[i].Whole + threads[i].Refused = 50),
      Format('%d whole, %d refused, %d wrong', [threads[i].Whole, threads[i].Refused,
      threads[i].Wrong]));
  end;
  Check('two threads: some reads whole', threads[0].Whole + threads[1].Whole > 0);
  for i := 0 to 1 do
    threads[i].Free;
end;

begin
  sample := ParamStr(1);
  scratch := ParamStr(2);
  ForceDirectories(scratch);
{$IFDEF LISTINGS_DYNAMIC}
  Check('a library that is not there', not ListingsLoadLibrary('/nonexistent/' + ListingsRuntimeLibrary));
  Check('the loader''s reason', Pos('/nonexistent/' + ListingsRuntimeLibrary, ListingsLoadError) > 0,
    ListingsLoadError);
{$ENDIF}
  Items;
  Decoding;
  Arguments;
  OneReader;
  Threads;
  Writeln(passed, ' passed, ', failed, ' failed');
  if failed <> 0 then
    Halt(1);
end.
