{ Declarations of the listings library for Free Pascal and Delphi.

  Copy this unit into your project. It binds to listings.dll on Windows (the
  32-bit or the 64-bit DLL, matching the program) and to liblistings.so
  (liblistings.dylib on macOS) elsewhere; the functions are stdcall on Windows
  (the one x64 convention on 64-bit Windows) and cdecl elsewhere.

  The record is laid out as C lays it out: 116 bytes with 4-byte pointers,
  136 with 8-byte pointers. The caller sets size to SizeOf(TListingsRecord)
  before each read. The four text pointers point into the loaded file and die
  with it; copy what you keep. One file is served at a time for the whole
  process, and calls must not overlap. }
unit listings;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
{$ELSE}
  {$ALIGN 8}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  ListingsLibrary = 'listings.dll';
{$ELSE}
  {$IFDEF DARWIN}
  ListingsLibrary = 'liblistings.dylib';
  {$ELSE}
  ListingsLibrary = 'liblistings.so';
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

implementation

end.
