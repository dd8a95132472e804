// How show reads its files, the same for every format but XMLTV: each file
// opened for the library, read a record at a time under a progress bar and
// found unchanged at its end. A file that cannot be read is told as
// "NAME: error: REASON" and makes the status kExitTrouble; what a line
// means is the format's.
#ifndef LISTINGS_TOOLS_SHOW_READING_H
#define LISTINGS_TOOLS_SHOW_READING_H

#include <string>
#include <vector>

#include "commands.h"
#include "diagnostic_renderer.h"
#include "progress_bar.h"
#include "input_file.h"
#include "listings_file.h"

namespace listings_cli {

class ShowReading {
 public:
  explicit ShowReading(Io& io)
      : io_(io), diagnostics_(io.err, DiagnosticFormat::kText, io.err_color) {}
  virtual ~ShowReading() = default;
  ShowReading(const ShowReading&) = delete;
  ShowReading& operator=(const ShowReading&) = delete;

  // Reads the files in turn, until Stopped(); of a workbook its sheet
  // `sheet`, told on standard error unless `quiet` when it has several.
  void ReadAll(const std::vector<std::string>& files, const std::string& sheet = "",
               bool quiet = false);
  // kExitClean; kExitErrors after a line the library rejects (Rejected());
  // kExitTrouble after a file that cannot be read.
  int status() const { return status_; }

 protected:
  // Whether to read no further: the output has failed.
  virtual bool Stopped() const { return false; }
  // The file is open, before its first line.
  virtual void BeginFile(const InputFile& input) { static_cast<void>(input); }
  // A record or a rejected line; `bar` is erased before anything goes to
  // standard error.
  virtual void Line(ListingsFile& file, const RecordRead& read, ProgressBar& bar) = 0;
  // The file is read (or changed while it was read), before its error.
  virtual void EndFile(const InputFile& input) { static_cast<void>(input); }

  void Rejected() {
    if (status_ == kExitClean) status_ = kExitErrors;
  }

  Io& io_;
  DiagnosticRenderer diagnostics_;  // on standard error, set to the file read

 private:
  void ReadOne(const std::string& operand, int index, int count);

  std::string sheet_;
  bool quiet_ = false;

  int status_ = kExitClean;
};

}  // namespace listings_cli

#endif
