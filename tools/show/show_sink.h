// An output format of show, as a sink: show reads the files in one loop
// (show_command.cpp) and hands the format's sink each record the library
// accepts and each line it rejects. A format is a folder in formats/ and one
// row of the table in show_formats.cpp: its name, its help, its option rows
// (bound to its own settings) and its sink.
#ifndef LISTINGS_TOOLS_SHOW_SINK_H
#define LISTINGS_TOOLS_SHOW_SINK_H

#include <memory>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "diagnostic_renderer.h"
#include "input_file.h"
#include "listings_file.h"
#include "progress_bar.h"

namespace listings_cli {

struct ShowSettings;

class ShowSink {
 public:
  ShowSink(const ShowSettings& settings, Io& io);
  virtual ~ShowSink() = default;
  ShowSink(const ShowSink&) = delete;
  ShowSink& operator=(const ShowSink&) = delete;

  // How often the files are read: XMLTV's channels come before its
  // programmes, so it reads them twice. Only the last pass tells what the
  // library rejects and why a file cannot be read.
  virtual int passes() const { return 1; }
  // How the pass `pass` (from 0) reads a file.
  virtual ReadingOptions Reading(int pass) const;
  // Before the pass's first file; false ends show with status 2 (the sink
  // has said why).
  virtual bool BeginPass(int pass) {
    static_cast<void>(pass);
    return true;
  }
  // The file is open, before its first line.
  virtual void BeginFile(int pass, const InputFile& input) {
    static_cast<void>(pass);
    static_cast<void>(input);
  }
  // A record the library accepted.
  virtual void Record(int pass, ListingsFile& file, RecordRead& read) = 0;
  // A line the library rejected; by default, in the last pass, its error as
  // check reads it.
  virtual void Rejected(int pass, ListingsFile& file, RecordRead& read);
  // The file is read (or changed while it was read), before its error.
  virtual void EndFile(int pass, const InputFile& input) {
    static_cast<void>(pass);
    static_cast<void>(input);
  }
  // After the last file: the end of the output. Returns the exit status,
  // given the reading's; by default --strict makes a warning fail.
  virtual int End(int status);
  // Pushes what the sink has written out, before a message on standard error.
  virtual void Flush() { io_.out.Flush(); }
  // Whether to read no further: the output has failed.
  virtual bool Stopped() const { return io_.out.failed(); }

  DiagnosticRenderer& diagnostics() { return diagnostics_; }
  // The bar of the file being read, erased before each diagnostic; EndBar
  // erases it and lets it go.
  ProgressBar& StartBar(const std::string& name, int index, int count);
  void EndBar() { bar_.reset(); }

 protected:
  // A diagnostic on standard error, unless -q; a warning counts for --strict.
  void Emit(const Diagnostic& d);
  // The error of a rejected line, the same reading of it as check gives.
  Diagnostic Explain(int pass, ListingsFile& file, RecordRead& read) const;
  bool last_pass(int pass) const { return pass + 1 == passes(); }

  const ShowSettings& settings_;
  Io& io_;

 private:
  DiagnosticRenderer diagnostics_;
  std::unique_ptr<ProgressBar> bar_;
  bool warned_ = false;
};

// A sink of one line a record, each appended to a block of the output that
// is written whole once it is large (one write for many records), and before
// any message on standard error, at the end of each file and at the end.
class BlockSink : public ShowSink {
 public:
  using ShowSink::ShowSink;
  // The records come from the library: a rejected line's fields are cut
  // only for its message.
  ReadingOptions Reading(int pass) const override;
  void Rejected(int pass, ListingsFile& file, RecordRead& read) override;
  void EndFile(int pass, const InputFile& input) override;
  int End(int status) override;
  void Flush() override;

 protected:
  // The block the records are appended to; Appended() after each record.
  std::string& block() { return block_; }
  void Appended() {
    if (block_.size() >= kBlock) WriteBlock();
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;
  void WriteBlock();
  std::string block_;
};

// A format's own settings, which its option rows fill.
struct FormatSettings {
  virtual ~FormatSettings() = default;
  std::string option_given;  // the first of its options given, for the message
};

struct ShowFormatSpec {
  const char* name;           // --format NAME
  const char* help;           // its lines in --format's help, "\n" between them
  const OptionSpec* options;  // its own rows; null: none
  // Its settings with their defaults; null: none.
  std::unique_ptr<FormatSettings> (*make_settings)();
  std::unique_ptr<ShowSink> (*make_sink)(const ShowSettings& settings, Io& io);
};

// The entry of a format's row for its sink type.
template <typename Sink>
std::unique_ptr<ShowSink> MakeSink(const ShowSettings& settings, Io& io) {
  return std::unique_ptr<ShowSink>(new Sink(settings, io));
}

}  // namespace listings_cli

#endif
