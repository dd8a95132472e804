// listings show: the records of each file as TSV or JSON Lines.
#include <cinttypes>
#include <new>
#include <string>

#include "core/commands.h"
#include "reading/input_file.h"
#include "reading/lint.h"
#include "reading/listings_file.h"
#include "core/progress_bar.h"
#include "core/text_encoding.h"
#include "xmltv/xmltv_export.h"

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

}  // namespace

int RunShow(const Options& options, Io& io) {
  if (options.format == "xmltv") return RunShowXmltv(options, io);
  Output& out = io.out;
  Output& err = io.err;
  const bool jsonl = options.format == "jsonl";
  const TextStyle style{options.encoding_given, options.encoding, IsTerminal(out.stream())};
  int status = kExitClean;
  const int count = static_cast<int>(options.files.size());
  for (int index = 0; index < count && !out.failed(); ++index) {
    InputFile input;
    std::string failure;
    bool ok = false;
    try {
      ListingsFile file;
      if (input.Prepare(options.files[index], &failure) && file.Open(input, false, &failure)) {
        const std::string name = EscapeForTerminal(input.name());
        ProgressBar bar(err, io.progress, io.width, name, index + 1, count);
        RecordRead read;
        while (!out.failed() && file.Next(&read)) {
          if (read.is_record) {
            // -q silences diagnostics only: the records are the output.
            if (jsonl) {
              PrintJson(out, read.record, read.line, options.encoding);
            } else {
              PrintTsv(out, read.record, style);
            }
          } else {
            if (status == kExitClean) status = kExitErrors;
            if (!options.quiet) {
              bar.Erase();
              out.Flush();
              // The same reading of the error as check gives.
              std::string_view fields[7];
              for (int k = 0; k < 7; ++k) fields[k] = file.View(read.fields[k]);
              err.Printf("%s:%lu: error: %s\n", name.c_str(), static_cast<unsigned long>(read.line),
                         EscapeForTerminal(ExplainError(read, fields).message).c_str());
            }
          }
          bar.Update(file.position(), file.size(), file.reads());
        }
        bar.Erase();
        ok = !file.changed();
        if (!ok) failure = "the file changed while it was read (" + file.view_error() + ")";
      }
    } catch (const std::bad_alloc&) {
      failure = "Couldn't read file: out of memory";
    }
    if (!ok) {
      out.Flush();
      err.Write(EscapeForTerminal(input.name()) + ": error: " + EscapeForTerminal(failure) + "\n");
      status = kExitTrouble;
    }
    input.Close();
  }
  out.Flush();
  return status;
}

}  // namespace listings_cli
