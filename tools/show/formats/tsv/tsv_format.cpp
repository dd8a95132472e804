/*
 * Writes each record as one line: date, time, duration and four texts, with a TAB before each
 * field but the first. The numbers go straight into the base class's block; a text takes a detour
 * through a scratch string only when it has to be decoded or escaped.
 */
#include "formats/tsv/tsv_format.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "show_options.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

// The texts as the file has them, or decoded to UTF-8 with --encoding, and
// escaped when the output is a terminal.
class TsvSink : public BlockSink {
 public:
  // Both choices are made once, for the whole output. The encoding counts here only if it was
  // given, not when it is a default.
  TsvSink(const ShowSettings& settings, Io& io)
      : BlockSink(settings, io),
        decode_(settings.encoding_given),
        escape_(IsTerminal(io.out.stream())) {}

  void Record(int, ListingsFile&, RecordRead& read) override {
    // -q silences diagnostics only: the records are the output.
    const ListingsRecord& r = read.record;
    std::string& out = block();
    AppendDecimal(out, r.start.wYear, 4);
    out += '-';
    AppendDecimal(out, r.start.wMonth, 2);
    out += '-';
    AppendDecimal(out, r.start.wDay, 2);
    out += '\t';
    AppendDecimal(out, r.start.wHour, 2);
    out += ':';
    AppendDecimal(out, r.start.wMinute, 2);
    out += '\t';
    if (r.duration < 0) out += '-';
    // The magnitude is taken in unsigned arithmetic, which holds even for the lowest value: -30
    // gives 30.
    AppendDecimal(out, r.duration < 0 ? 0 - static_cast<std::uint64_t>(r.duration)
                                      : static_cast<std::uint64_t>(r.duration));
    for (const char* text : {r.column4Text, r.column5Text, r.column6Text, r.column7Text}) {
      out += '\t';
      // A null text leaves an empty field, so the columns after it keep their places.
      AppendText(out, text != nullptr ? text : "");
    }
    out += '\n';
    Appended();
  }

 private:
  void AppendText(std::string& out, std::string_view text) {
    if (!decode_ && !escape_) {
      out.append(text.data(), text.size());
      return;
    }
    scratch_.clear();
    if (decode_) {
      AppendAsUtf8(scratch_, text, settings_.encoding);
    } else {
      scratch_.assign(text.data(), text.size());
    }
    // Escaping comes last, so that it sees the decoded text, the bytes the terminal would get.
    if (escape_) {
      AppendEscaped(scratch_, &out);
    } else {
      out += scratch_;
    }
  }

  const bool decode_;
  const bool escape_;
  std::string scratch_;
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
