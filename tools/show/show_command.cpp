// listings show: one loop over the files for every output format, whose
// sink (formats/) makes the output of what the library reads.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "input_file.h"
#include "listings_file.h"
#include "progress_bar.h"
#include "show_options.h"
#include "show_sink.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

// Drives one sink through its passes over the operands. The prepared inputs and the reasons
// preparing failed are kept between passes, so a later pass neither prepares an operand again nor
// forgets why it could not be. Nothing is reset afterwards, so an object serves one Run().
class ShowLoop {
 public:
  ShowLoop(const ShowSettings& settings, Io& io, ShowSink& sink)
      : settings_(settings),
        io_(io),
        sink_(sink),
        count_(settings.files.size()),
        passes_(sink.passes()),
        inputs_(new InputFile[settings.files.size()]),
        failures_(settings.files.size()) {}

  int Run() {
    for (int pass = 0; pass < passes_; ++pass) {
      // Leaves without End() or a flush here: a sink that refuses a pass gets no further call from
      // the loop.
      if (!sink_.BeginPass(pass)) return kExitTrouble;
      for (std::size_t i = 0; i < count_ && !sink_.Stopped(); ++i) ReadFile(pass, i);
    }
    for (std::size_t i = 0; i < count_; ++i) inputs_[i].Close();
    // The sink may still write in End() and may change the status, so the output is flushed only
    // after it.
    const int status = sink_.End(status_);
    io_.out.Flush();
    return status;
  }

 private:
  // One file in one pass; each operand is prepared once for every pass (a
  // copy of standard input is read again).
  void ReadFile(int pass, std::size_t i) {
    const bool last = pass + 1 == passes_;
    InputFile& input = inputs_[i];
    std::string failure;
    const char* code = "unreadable";
    bool ok = false;
    try {
      // A failure here is kept, not told: with two passes, the first stays silent, the second
      // skips Prepare, finds the kept reason, doesn't open the file and reports it.
      if (pass == 0 && !input.Prepare(settings_.files[i], &failures_[i], settings_.sheet) &&
          failures_[i].empty())
        failures_[i] = "Couldn't open file";
      // Of a workbook, each diagnostic names its sheet's cell.
      const WorkbookText* workbook = input.workbook();
      sink_.diagnostics().SetFile(
          input.name().empty() ? settings_.files[i] : input.name(),
          workbook != nullptr ? workbook->sheets[workbook->sheet] : std::string());
      // A copy, so that what Open reports counts for this pass only and failures_ keeps just the
      // reasons of preparing.
      failure = failures_[i];
      ListingsFile file;
      if (failure.empty() && file.Open(input, sink_.Reading(pass), &failure)) {
        sink_.BeginFile(pass, input);
        if (last && workbook != nullptr && workbook->sheets.size() > 1 && !settings_.quiet)
          sink_.diagnostics().Emit(
              {0, Severity::kNote, "workbook-sheet", "read " + SheetRead(*workbook), "", ""});
        // The bar counts files over all passes: with 3 files and 2 passes, the second file of the
        // second pass is 1 * 3 + 1 + 1 = 5 of 6.
        ProgressBar& bar = sink_.StartBar(EscapeForTerminal(input.name()),
                                          pass * static_cast<int>(count_) + static_cast<int>(i) + 1,
                                          passes_ * static_cast<int>(count_));
        RecordRead read;
        while (!sink_.Stopped() && file.Next(&read)) {
          if (read.is_record) {
            sink_.Record(pass, file, read);
          } else {
            // Raised only from clean, so a rejected line never hides the kExitTrouble of an
            // earlier file.
            if (last && status_ == kExitClean) status_ = kExitErrors;
            sink_.Rejected(pass, file, read);
          }
          // Drawn every so many records: an update costs a call and a clock
          // reading.
          if (io_.progress && ++reads_ % 1024 == 0)
            bar.Update(file.position(), file.size(), file.reads());
        }
        sink_.EndBar();
        // Asked only after the reading loop: the records are already with the sink by then, so a
        // change adds an error but takes nothing back.
        ok = !file.changed();
        if (!ok) {
          failure = "the file changed while it was read (" + file.view_error() + ")";
          code = "file-changed";
        }
        sink_.EndFile(pass, input);
      } else if (failure.empty()) {
        failure = "Couldn't open file";
      }
    } catch (const std::bad_alloc&) {
      failure = "Couldn't read file: out of memory";
      ok = false;
    }
    if (!ok && last) {
      // Pushes the records read so far out before the error goes to standard error.
      sink_.Flush();
      sink_.diagnostics().Emit({0, Severity::kError, code, failure, "", ""});
      status_ = kExitTrouble;
    }
    // With one pass the input is done with, so many operands are not held open together; with
    // more, Run() closes them after the last pass.
    if (passes_ == 1) input.Close();
  }

  const ShowSettings& settings_;
  Io& io_;
  ShowSink& sink_;
  const std::size_t count_;
  const int passes_;
  std::unique_ptr<InputFile[]> inputs_;
  std::vector<std::string> failures_;  // of preparing each operand
  unsigned long reads_ = 0;
  int status_ = kExitClean;
};

}  // namespace

int RunShow(const ShowSettings& settings, Io& io) {
  // The sink is owned here because the loop keeps only a reference to it.
  const std::unique_ptr<ShowSink> sink = settings.format->make_sink(settings, io);
  return ShowLoop(settings, io, *sink).Run();
}

}  // namespace listings_cli
