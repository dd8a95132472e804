// listings show: the records of one file as TSV or JSON Lines.
#include <cinttypes>
#include <string>

#include "commands.h"
#include "listings_file.h"
#include "progress_bar.h"
#include "text_encoding.h"

namespace listings_cli {

namespace {

constexpr int kProgressWidth = 60;

// Null column texts become empty strings, which keeps a null pointer from reaching std::string or
// a %s.
std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

// The strings made by Text are temporaries that live until the end of the full call, so their
// c_str() pointers are valid while Printf runs.
void PrintTsv(Output& out, const ListingsRecord& r) {
  out.Printf("%04u-%02u-%02u\t%02u:%02u\t%" PRId32 "\t%s\t%s\t%s\t%s\n",
             static_cast<unsigned>(r.start.wYear), static_cast<unsigned>(r.start.wMonth),
             static_cast<unsigned>(r.start.wDay), static_cast<unsigned>(r.start.wHour),
             static_cast<unsigned>(r.start.wMinute), r.duration, Text(r.column4Text).c_str(),
             Text(r.column5Text).c_str(), Text(r.column6Text).c_str(), Text(r.column7Text).c_str());
}

void PrintJson(Output& out, const ListingsRecord& r, std::size_t line, Encoding encoding) {
  char head[160];
  // Only the numbers are formatted into the buffer: at their longest they and the keys take 132
  // bytes with the final null. The texts have no length limit and are appended to a string
  // instead.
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

}  // namespace

// The status only gets worse. A rejected line raises it from clean to kExitErrors, and a file that
// won't open sets kExitTrouble, which later rejected lines leave in place.
int RunShow(const Options& options, Io& io) {
  Output& out = io.out;
  Output& err = io.err;
  const Encoding encoding = options.encoding;
  const bool jsonl = options.format == "jsonl";
  int status = kExitClean;
  for (const std::string& path : options.files) {
    ListingsFile file;
    std::string failure;
    if (!file.Open(path, &failure)) {
      // Records of earlier files go out first, so the error appears after them.
      out.Flush();
      err.Printf("%s: error: %s\n", path.c_str(), failure.c_str());
      status = kExitTrouble;
      continue;
    }
    ProgressBar bar(err, io.progress, kProgressWidth);
    ReadResult read;
    while (!out.failed() && file.Next(&read)) {
      if (read.is_record) {
        // Here quiet drops the records as well as the messages; the lines are still read, so the
        // exit status still reflects rejected ones.
        if (options.quiet) {
        } else if (jsonl) {
          PrintJson(out, read.record, read.line, encoding);
        } else {
          PrintTsv(out, read.record);
        }
      } else {
        // Comes before the quiet test, so a silenced error still counts.
        if (status == kExitClean) status = kExitErrors;
        if (options.quiet) continue;
        // The bar is removed and pending records are flushed before the message, so the error
        // isn't drawn over the bar or shown ahead of earlier records.
        bar.Erase();
        out.Flush();
        err.Printf("%s:%lu: error: %s\n", path.c_str(), static_cast<unsigned long>(read.line),
                   read.error.c_str());
      }
      bar.Update(file.position(), file.size());
    }
    bar.Erase();
    out.Flush();
  }
  return status;
}

}  // namespace listings_cli
