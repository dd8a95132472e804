{ Prints the record's layout as the Pascal unit declares it, in the lines of
  record_layout.c: name, offset and width in bytes. }
program record_layout;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  listings;

var
  rec: TListingsRecord;

procedure Field(const name: string; const at: Pointer; width: SizeInt);
begin
  Writeln(name, ' ', PtrUInt(at) - PtrUInt(@rec), ' ', width);
end;

begin
  Writeln('record 0 ', SizeOf(TListingsRecord));
  Field('size', @rec.size, SizeOf(rec.size));
  Field('start', @rec.start, SizeOf(rec.start));
  Field('start.wYear', @rec.start.wYear, SizeOf(rec.start.wYear));
  Field('start.wMonth', @rec.start.wMonth, SizeOf(rec.start.wMonth));
  Field('start.wDayOfWeek', @rec.start.wDayOfWeek, SizeOf(rec.start.wDayOfWeek));
  Field('start.wDay', @rec.start.wDay, SizeOf(rec.start.wDay));
  Field('start.wHour', @rec.start.wHour, SizeOf(rec.start.wHour));
  Field('start.wMinute', @rec.start.wMinute, SizeOf(rec.start.wMinute));
  Field('start.wSecond', @rec.start.wSecond, SizeOf(rec.start.wSecond));
  Field('start.wMilliseconds', @rec.start.wMilliseconds, SizeOf(rec.start.wMilliseconds));
  Field('duration', @rec.duration, SizeOf(rec.duration));
  Field('column5Text', @rec.column5Text, SizeOf(rec.column5Text));
  Field('column6Text', @rec.column6Text, SizeOf(rec.column6Text));
  Field('column7Text', @rec.column7Text, SizeOf(rec.column7Text));
  Field('column4Text', @rec.column4Text, SizeOf(rec.column4Text));
  Field('reserved', @rec.reserved, SizeOf(rec.reserved));
  Field('lineNumber', @rec.lineNumber, SizeOf(rec.lineNumber));
end.
