#include "formats/tsv/tsv_format.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "show_options.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

// The texts as the file has them, or decoded to UTF-8 with --encoding, and
// escaped when the output is a terminal.
class TsvSink : public ShowSink {
 public:
  TsvSink(const ShowSettings& settings, Io& io)
      : ShowSink(settings, io),
        decode_(settings.encoding_given),
        escape_(IsTerminal(io.out.stream())) {}

  void Record(int, ListingsFile&, RecordRead& read) override {
    // -q silences diagnostics only: the records are the output.
    const ListingsRecord& r = read.record;
    char head[96];
    std::snprintf(head, sizeof head, "%04u-%02u-%02u\t%02u:%02u\t%" PRId32 "\t",
                  static_cast<unsigned>(r.start.wYear), static_cast<unsigned>(r.start.wMonth),
                  static_cast<unsigned>(r.start.wDay), static_cast<unsigned>(r.start.wHour),
                  static_cast<unsigned>(r.start.wMinute), r.duration);
    std::string line = head;
    line += Text(r.column4Text);
    line += '\t';
    line += Text(r.column5Text);
    line += '\t';
    line += Text(r.column6Text);
    line += '\t';
    line += Text(r.column7Text);
    line += '\n';
    io_.out.Write(line);
  }

  void Rejected(int pass, ListingsFile& file, RecordRead& read) override {
    if (!settings_.quiet) io_.out.Flush();
    ShowSink::Rejected(pass, file, read);
  }

 private:
  std::string Text(const char* text) const {
    std::string t = text != nullptr ? text : "";
    if (decode_) t = ToUtf8(t, settings_.encoding);
    return escape_ ? EscapeForTerminal(t) : t;
  }

  const bool decode_;
  const bool escape_;
};

}  // namespace

const ShowFormatSpec kTsvFormat = {
    "tsv",
    "YYYY-MM-DD, HH:MM, duration and the four texts,\n"
    "tab-separated (default)",
    nullptr,
    nullptr,
    MakeSink<TsvSink>,
};

}  // namespace listings_cli
