#include "formats/jsonl/jsonl_format.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "show_options.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

class JsonlSink : public ShowSink {
 public:
  using ShowSink::ShowSink;

  void Record(int, ListingsFile&, RecordRead& read) override {
    const ListingsRecord& r = read.record;
    char head[160];
    std::snprintf(head, sizeof head,
                  "{\"line\":%lu,\"date\":\"%04u-%02u-%02u\",\"hour\":%u,\"minute\":%u,"
                  "\"duration\":%" PRId32,
                  static_cast<unsigned long>(read.line), static_cast<unsigned>(r.start.wYear),
                  static_cast<unsigned>(r.start.wMonth), static_cast<unsigned>(r.start.wDay),
                  static_cast<unsigned>(r.start.wHour), static_cast<unsigned>(r.start.wMinute),
                  r.duration);
    std::string json = head;
    const char* const keys[4] = {"column4", "column5", "column6", "column7"};
    const char* const values[4] = {r.column4Text, r.column5Text, r.column6Text, r.column7Text};
    for (int i = 0; i < 4; ++i) {
      json += ",\"";
      json += keys[i];
      json += "\":";
      json += JsonQuote(ToUtf8(values[i] != nullptr ? values[i] : "", settings_.encoding));
    }
    json += "}\n";
    io_.out.Write(json);
  }

  void Rejected(int pass, ListingsFile& file, RecordRead& read) override {
    if (!settings_.quiet) io_.out.Flush();
    ShowSink::Rejected(pass, file, read);
  }
};

}  // namespace

const ShowFormatSpec kJsonlFormat = {
    "jsonl", "one JSON object a line, in UTF-8", nullptr, nullptr, MakeSink<JsonlSink>,
};

}  // namespace listings_cli
