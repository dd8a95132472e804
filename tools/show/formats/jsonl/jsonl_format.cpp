#include "formats/jsonl/jsonl_format.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "show_options.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

class JsonlSink : public BlockSink {
 public:
  using BlockSink::BlockSink;

  void Record(int, ListingsFile&, RecordRead& read) override {
    const ListingsRecord& r = read.record;
    std::string& out = block();
    out += "{\"line\":";
    AppendDecimal(out, read.line);
    out += ",\"date\":\"";
    AppendDecimal(out, r.start.wYear, 4);
    out += '-';
    AppendDecimal(out, r.start.wMonth, 2);
    out += '-';
    AppendDecimal(out, r.start.wDay, 2);
    out += "\",\"hour\":";
    AppendDecimal(out, r.start.wHour);
    out += ",\"minute\":";
    AppendDecimal(out, r.start.wMinute);
    out += ",\"duration\":";
    if (r.duration < 0) out += '-';
    AppendDecimal(out, r.duration < 0 ? 0 - static_cast<std::uint64_t>(r.duration)
                                      : static_cast<std::uint64_t>(r.duration));
    static const char* const kKeys[4] = {",\"column4\":", ",\"column5\":", ",\"column6\":",
                                         ",\"column7\":"};
    const char* const values[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
    for (int i = 0; i < 4; ++i) {
      out += kKeys[i];
      AppendText(out, values[i] != nullptr ? values[i] : "");
    }
    out += "}\n";
    Appended();
  }

 private:
  // Quoted in UTF-8; ASCII text is the same in either encoding, and is
  // quoted as it is.
  void AppendText(std::string& out, std::string_view text) {
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    if (ascii == text.size()) {
      AppendJsonQuoted(out, text);
      return;
    }
    scratch_.clear();
    AppendAsUtf8(scratch_, text, settings_.encoding);
    AppendJsonQuoted(out, scratch_);
  }

  std::string scratch_;
};

}  // namespace

const ShowFormatSpec kJsonlFormat = {
    "jsonl", "one JSON object a line, in UTF-8", nullptr, nullptr, MakeSink<JsonlSink>,
};

}  // namespace listings_cli
