// listings show: the records of each file as TSV or JSON Lines.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "commands.h"
#include "record_errors.h"
#include "listings_file.h"
#include "progress_bar.h"
#include "text_encoding.h"
#include "show_options.h"
#include "html_page.h"
#include "show_reading.h"
#include "xmltv_export.h"

namespace listings_cli {

namespace {

std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

// How the texts go out: as the file has them, decoded to UTF-8, and escaped
// when the output is a terminal.
struct TextStyle {
  bool decode;
  Encoding encoding;
  bool escape;
  std::string operator()(const char* text) const {
    std::string t = Text(text);
    if (decode) t = ToUtf8(t, encoding);
    return escape ? EscapeForTerminal(t) : t;
  }
};

void PrintTsv(Output& out, const ListingsRecord& r, const TextStyle& style) {
  char head[96];
  std::snprintf(head, sizeof head, "%04u-%02u-%02u\t%02u:%02u\t%" PRId32 "\t",
                static_cast<unsigned>(r.start.wYear), static_cast<unsigned>(r.start.wMonth),
                static_cast<unsigned>(r.start.wDay), static_cast<unsigned>(r.start.wHour),
                static_cast<unsigned>(r.start.wMinute), r.duration);
  std::string line = head;
  line += style(r.column4Text);
  line += '\t';
  line += style(r.column5Text);
  line += '\t';
  line += style(r.column6Text);
  line += '\t';
  line += style(r.column7Text);
  line += '\n';
  out.Write(line);
}

void PrintJson(Output& out, const ListingsRecord& r, std::size_t line, Encoding encoding) {
  char head[160];
  std::snprintf(head, sizeof head,
                "{\"line\":%lu,\"date\":\"%04u-%02u-%02u\",\"hour\":%u,\"minute\":%u,"
                "\"duration\":%" PRId32,
                static_cast<unsigned long>(line), static_cast<unsigned>(r.start.wYear),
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
    json += JsonQuote(ToUtf8(Text(values[i]), encoding));
  }
  json += "}\n";
  out.Write(json);
}

// The records as TSV or JSON Lines, the rejected lines' errors as check
// gives them.
class RecordPrinter : public ShowReading {
 public:
  RecordPrinter(const ShowSettings& options, Io& io)
      : ShowReading(io),
        options_(options),
        style_{options.encoding_given, options.encoding, IsTerminal(io.out.stream())} {}

 private:
  bool Stopped() const override;
  void Line(ListingsFile& file, const RecordRead& read, ProgressBar& bar) override;

  const ShowSettings& options_;
  const TextStyle style_;
};

bool RecordPrinter::Stopped() const {
  return io_.out.failed();
}

void RecordPrinter::Line(ListingsFile& file, const RecordRead& read, ProgressBar& bar) {
  if (read.is_record) {
    // -q silences diagnostics only: the records are the output.
    if (options_.format == ShowFormat::kJsonl) {
      PrintJson(io_.out, read.record, read.line, options_.encoding);
    } else {
      PrintTsv(io_.out, read.record, style_);
    }
    return;
  }
  Rejected();
  if (options_.quiet) return;
  bar.Erase();
  io_.out.Flush();
  // The same reading of the error as check gives.
  std::string_view fields[7];
  for (int k = 0; k < 7; ++k) fields[k] = file.View(read.fields[k]);
  diagnostics_.Emit(ExplainError(read, fields));
}

}  // namespace

int RunShow(const ShowSettings& options, Io& io) {
  if (options.format == ShowFormat::kXmltv) return RunShowXmltv(options, io);
  if (options.format == ShowFormat::kHtml) return RunShowHtml(options, io);
  RecordPrinter printer(options, io);
  printer.ReadAll(options.files, options.sheet, options.quiet);
  io.out.Flush();
  return printer.status();
}

}  // namespace listings_cli
