{ A minimal host: loads a listings file through the library and prints each
  programme, or the library's message for each bad record, as
  examples/print_listings.c does. Usage: print_listings FILE }
program print_listings;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}
{$IFDEF MSWINDOWS}
  {$APPTYPE CONSOLE}
{$ENDIF}

uses
  SysUtils, listings;

var
  path: AnsiString;
  rec: TListingsRecord;
  records, errors: Integer;
begin
  if ParamCount <> 1 then
  begin
    Writeln(ErrOutput, 'usage: print_listings FILE');
    Halt(2);
  end;
  path := AnsiString(ParamStr(1));
  if ListingsOpenFileA(PAnsiChar(path)) = 0 then
  begin
    Writeln(ErrOutput, path, ': ', ListingsGetLastErrorStringA);
    Halt(2);
  end;
  records := 0;
  errors := 0;
  while True do
  begin
    rec := Default(TListingsRecord);
    rec.size := SizeOf(rec);
    if ListingsReadRecordA(rec) <> 0 then
    begin
      { The texts are written as they are, byte for byte. }
      Write(Format('%.4d-%.2d-%.2d %.2d:%.2d %4d min  ', [rec.start.wYear, rec.start.wMonth,
        rec.start.wDay, rec.start.wHour, rec.start.wMinute, rec.duration]));
      Writeln(rec.column4Text, ' | ', rec.column5Text, ' | ', rec.column6Text, ' | ',
        rec.column7Text);
      Inc(records);
    end
    else if ListingsGetLastErrorStringA^ <> #0 then
    begin
      Writeln('error: ', ListingsGetLastErrorStringA);
      Inc(errors);
    end
    else
      Break;
  end;
  Writeln(Format('%d records, %d errors, %d of %d bytes read', [records, errors,
    ListingsGetCurrentPosition, ListingsGetMaxSize]));
  ListingsCloseFile;
  if errors <> 0 then
    Halt(1);
end.
