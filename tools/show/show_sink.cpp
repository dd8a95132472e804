/*
 * Gives the sinks their shared behaviour: the progress bar, diagnostics and the effect of strict
 * on the status. BlockSink adds a buffer for the output, and its overrides write that buffer
 * before they hand on to ShowSink, which keeps records ahead of later messages.
 */
#include "show_sink.h"

#include <string_view>

#include "record_errors.h"
#include "show_options.h"

namespace listings_cli {

ShowSink::ShowSink(const ShowSettings& settings, Io& io)
    : settings_(settings), io_(io), diagnostics_(io.err, DiagnosticFormat::kText, io.err_color) {}

ProgressBar& ShowSink::StartBar(const std::string& name, int index, int count) {
  // Ends the old bar first; a single reset would construct the new one before destroying the old.
  bar_.reset();
  bar_.reset(new ProgressBar(io_.err, io_.progress, io_.width, name, index, count));
  return *bar_;
}

ReadingOptions ShowSink::Reading(int pass) const {
  static_cast<void>(pass);
  return ReadingOptions();
}

void ShowSink::Rejected(int pass, ListingsFile& file, RecordRead& read) {
  if (!last_pass(pass) || settings_.quiet) return;
  Emit(Explain(pass, file, read));
}

int ShowSink::End(int status) {
  return settings_.strict && warned_ && status == kExitClean ? kExitErrors : status;
}

void ShowSink::Emit(const Diagnostic& d) {
  // Noted before the quiet test, so strict still fails a run whose warnings are not shown.
  if (d.severity == Severity::kWarning) warned_ = true;
  if (settings_.quiet) return;
  if (bar_ != nullptr) bar_->Erase();
  diagnostics_.Emit(d);
}

Diagnostic ShowSink::Explain(int pass, ListingsFile& file, RecordRead& read) const {
  // A pass read without fields has not cut them yet, and the views below need them.
  if (!Reading(pass).fields) file.Cut(&read);
  std::string_view fields[7];
  for (int k = 0; k < 7; ++k) fields[k] = file.View(read.fields[k]);
  return ExplainError(read, fields);
}

ReadingOptions BlockSink::Reading(int) const {
  ReadingOptions options;
  options.fields = false;
  return options;
}

void BlockSink::WriteBlock() {
  io_.out.Write(block_);
  block_.clear();
}

void BlockSink::Rejected(int pass, ListingsFile& file, RecordRead& read) {
  // When quiet no message follows, so the block can go on filling.
  if (!settings_.quiet) Flush();
  ShowSink::Rejected(pass, file, read);
}

void BlockSink::EndFile(int pass, const InputFile& input) {
  WriteBlock();
  ShowSink::EndFile(pass, input);
}

int BlockSink::End(int status) {
  WriteBlock();
  return ShowSink::End(status);
}

void BlockSink::Flush() {
  WriteBlock();
  ShowSink::Flush();
}

}  // namespace listings_cli
