/*
 * Reads operands one after another for a derived class, which gets each accepted or rejected line
 * through Line. ReadOne prepares, opens, reads and closes a single file, and turns any failure
 * into one error and a status. A failed file doesn't stop the next; only Stopped() does.
 */
#include "show_reading.h"

#include <new>

#include "text_encoding.h"

namespace listings_cli {

void ShowReading::ReadAll(const std::vector<std::string>& files, const std::string& sheet,
                          bool quiet) {
  sheet_ = sheet;
  quiet_ = quiet;
  const int count = static_cast<int>(files.size());
  for (int index = 0; index < count && !Stopped(); ++index) ReadOne(files[index], index + 1, count);
}

void ShowReading::ReadOne(const std::string& operand, int index, int count) {
  InputFile input;
  std::string failure;
  // Stays false on every path that doesn't reach the end of the reading, so each of them ends in
  // the error below.
  bool ok = false;
  try {
    // Lives inside the try block, so it is gone before input is closed.
    ListingsFile file;
    const bool prepared = input.Prepare(operand, &failure, sheet_);
    const WorkbookText* workbook = input.workbook();
    diagnostics_.SetFile(input.name(),
                         workbook != nullptr ? workbook->sheets[workbook->sheet] : std::string());
    if (prepared && file.Open(input, false, &failure)) {
      BeginFile(input);
      if (workbook != nullptr && workbook->sheets.size() > 1 && !quiet_)
        diagnostics_.Emit({0, Severity::kNote, "workbook-sheet", "read " + SheetRead(*workbook), "",
                           ""});
      const std::string name = EscapeForTerminal(input.name());
      ProgressBar bar(io_.err, io_.progress, io_.width, name, index, count);
      RecordRead read;
      while (!Stopped() && file.Next(&read)) {
        Line(file, read, bar);
        bar.Update(file.position(), file.size(), file.reads());
      }
      bar.Erase();
      ok = !file.changed();
      if (!ok) failure = "the file changed while it was read (" + file.view_error() + ")";
      EndFile(input);
    }
  } catch (const std::bad_alloc&) {
    failure = "Couldn't read file: out of memory";
  }
  if (!ok) {
    // Output already written goes out before the error appears on standard error.
    io_.out.Flush();
    diagnostics_.Emit({0, Severity::kError, "unreadable", failure, "", ""});
    status_ = kExitTrouble;
  }
  input.Close();
}

}  // namespace listings_cli
