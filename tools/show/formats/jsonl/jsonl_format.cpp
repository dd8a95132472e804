/*
 * Turns each record into one JSON object on a line of its own. Line, date, time and duration are
 * laid out in a stack buffer, then appended to the base class's block in one go; the four texts
 * follow, each converted to UTF-8 only when it has bytes beyond ASCII.
 */
#include "formats/jsonl/jsonl_format.h"

#include <cstdint>
#include <cstring>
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
    // The fixed part goes into a buffer of room enough, and is appended at once.
    char head[160];
    // Nothing below checks the buffer's end: literals and dashes take 50 bytes, leaving 110 for
    // seven numbers and a sign. Count any new key against that.
    char* p = head;
    p = Literal(p, "{\"line\":");
    p = WriteDecimal(p, read.line);
    p = Literal(p, ",\"date\":\"");
    p = WriteDecimal(p, r.start.wYear, 4);
    *p++ = '-';
    p = WriteDecimal(p, r.start.wMonth, 2);
    *p++ = '-';
    p = WriteDecimal(p, r.start.wDay, 2);
    p = Literal(p, "\",\"hour\":");
    // Unpadded, unlike the date's parts: a JSON number cannot start with a zero, so 09:05 gives 9
    // and 5.
    p = WriteDecimal(p, r.start.wHour);
    p = Literal(p, ",\"minute\":");
    p = WriteDecimal(p, r.start.wMinute);
    p = Literal(p, ",\"duration\":");
    if (r.duration < 0) *p++ = '-';
    // Negating after the cast to unsigned cannot overflow: -30 becomes 30, after the sign above.
    p = WriteDecimal(p, r.duration < 0 ? 0 - static_cast<std::uint64_t>(r.duration)
                                       : static_cast<std::uint64_t>(r.duration));
    std::string& out = block();
    out.append(head, static_cast<std::size_t>(p - head));
    static const std::string_view kKeys[4] = {
        ",\"column4\":", ",\"column5\":", ",\"column6\":", ",\"column7\":"};
    const char* const values[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
    for (int i = 0; i < 4; ++i) {
      out.append(kKeys[i].data(), kKeys[i].size());
      // A null text becomes "", so every object has all four keys.
      AppendText(out, values[i] != nullptr ? values[i] : "");
    }
    out.append("}\n", 2);
    Appended();
  }

 private:
  // Quoted in UTF-8; ASCII text is the same in either encoding, and is
  // quoted as it is.
  template <std::size_t N>
  static char* Literal(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + (N - 1);
  }

  void AppendText(std::string& out, std::string_view text) {
    if (IsPlainJsonAscii(text)) {
      out += '"';
      out.append(text.data(), text.size());
      out += '"';
      return;
    }
    if (AsciiPrefixLength(text) == text.size()) {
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
