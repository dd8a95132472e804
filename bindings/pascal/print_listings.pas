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
  reader: TListingsReader;
  p: TListingsProgramme;
  records, errors: Integer;
  texts: array[4..7] of RawByteString;
begin
  if ParamCount <> 1 then
  begin
    Writeln(ErrOutput, 'usage: print_listings FILE');
    Halt(2);
  end;
  try
    reader := TListingsReader.Create(AnsiString(ParamStr(1)));
  except
    on e: EListingsError do
    begin
      Writeln(ErrOutput, e.FileName, ': ', e.Message);
      Halt(2);
    end;
  end;
  records := 0;
  errors := 0;
  try
    while reader.Next(p) do
      if p.Error = '' then
      begin
        Write(Format('%.4d-%.2d-%.2d %.2d:%.2d %4d min  ', [p.Year, p.Month, p.Day, p.Hour,
          p.Minute, p.Duration]));
        { The texts go out in the code page they were decoded from, so the
          file's bytes reach the output unchanged, as the C host prints them. }
        texts[4] := ListingsEncode1252(p.Column4);
        texts[5] := ListingsEncode1252(p.Column5);
        texts[6] := ListingsEncode1252(p.Column6);
        texts[7] := ListingsEncode1252(p.Column7);
        Writeln(PAnsiChar(texts[4]), ' | ', PAnsiChar(texts[5]), ' | ', PAnsiChar(texts[6]), ' | ',
          PAnsiChar(texts[7]));
        Inc(records);
      end
      else
      begin
        Writeln('error: ', p.Error);
        Inc(errors);
      end;
    Writeln(Format('%d records, %d errors, %d of %d bytes read', [records, errors,
      reader.Position, reader.Size]));
  finally
    reader.Free;
  end;
  if errors <> 0 then
    Halt(1);
end.
