// Fuzz target over the tool's check and show: each input is a whole file,
// written to disk and run through `check`, `check --format jsonl` and
// `show --format jsonl` in the process. Whatever the bytes:
//   - every line of JSON output parses as a JSON object;
//   - check and show count the same records and errors;
//   - every diagnostic's line lies in the file;
//   - no raw control byte reaches the human-readable output;
//   - the tool's view of the bytes always agrees with the library's.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_table.h"
#include "commands.h"
#include "output.h"
#include "fuzz_check.h"
#include "fuzz_work_dir.h"
#include "workbook.h"

namespace {

// A strict parser for the JSON the tool writes: objects of strings, numbers
// and nested values. Returns false on anything that is not JSON.
class Json {
 public:
  explicit Json(const std::string& text) : s_(text) {}
  bool Object() {
    Space();
    if (!Take('{')) return false;
    Space();
    if (Take('}')) return End();
    for (;;) {
      Space();
      if (!String()) return false;
      Space();
      if (!Take(':') || !Value()) return false;
      Space();
      if (Take('}')) return End();
      if (!Take(',')) return false;
    }
  }

 private:
  bool End() {
    Space();
    return depth_ > 0 || i_ == s_.size();
  }
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Value() {
    Space();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '"') return String();
    if (c == '{') {
      ++depth_;
      bool ok = Object();
      --depth_;
      return ok;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      Take('-');
      std::size_t digits = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ > digits;
    }
    for (const char* word : {"true", "false", "null"}) {
      if (s_.compare(i_, std::strlen(word), word) == 0) {
        i_ += std::strlen(word);
        return true;
      }
    }
    return false;
  }
  bool String() {
    if (!Take('"')) return false;
    while (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        char e = s_[i_++];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k, ++i_)
            if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr) {
          return false;
        }
      } else if (c >= 0x80) {
        // Valid UTF-8 only.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
        if (more < 0 || c > 0xF4) return false;
        for (int k = 0; k < more; ++k, ++i_)
          if (i_ >= s_.size() || (static_cast<unsigned char>(s_[i_]) & 0xC0) != 0x80) return false;
      }
    }
    return false;
  }

  const std::string& s_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  CHECK(begin == text.size());  // every line is whole
  return lines;
}

// The number after "KEY": in a JSON line, or -1.
long Number(const std::string& line, const char* key) {
  std::string probe = std::string("\"") + key + "\":";
  std::size_t at = line.find(probe);
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + probe.size(), nullptr, 10);
}

// Runs one command of the tool on `path`; out and err into strings.
int Run(std::vector<std::string> args, const std::string& path, std::string* out,
        std::string* err) {
  args.push_back(path);
  listings_cli::CommandLine line;
  std::string error;
  CHECK(listings_cli::ParseCommandLine(listings_cli::kToolCommands, args, &line, &error));
  listings_cli::Output out_stream(out);
  listings_cli::Output err_stream(err);
  listings_cli::Io io{out_stream, err_stream, false, false, 80};
  return listings_cli::RunCommand(line, io);
}

// Lines of the file as the tool counts them: LF, CR LF and a lone CR end
// one; a last line without an end counts. The text ends at the first NUL.
std::size_t PhysicalLines(const std::uint8_t* data, std::size_t size) {
  std::size_t lines = 0;
  std::size_t i = 0;
  bool open = false;
  for (; i < size && data[i] != 0; ++i) {
    if (data[i] == '\n' || data[i] == '\r') {
      ++lines;
      open = false;
      if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
    } else {
      open = true;
    }
  }
  if (i < size) open = true;  // the NUL's line
  return lines + (open || lines == 0 ? 1 : 0);
}

bool RawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
      return true;  // a C1 control in UTF-8
  }
  return false;
}

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    fuzz_work_dir::Enter(tmp != nullptr ? tmp : "/tmp", "listings-tool-fuzz");
    g_path = "input.tsv";
  }
  std::FILE* file = std::fopen(g_path.c_str(), "wb");
  CHECK(file != nullptr);
  CHECK(std::fwrite(data, 1, size, file) == size);
  CHECK(std::fclose(file) == 0);

  std::string text, text_err, jsonl, jsonl_err, shown, shown_err;
  int text_status = Run({"check"}, g_path, &text, &text_err);
  int jsonl_status = Run({"check", "--format", "jsonl"}, g_path, &jsonl, &jsonl_err);
  int show_status = Run({"show", "--format", "jsonl"}, g_path, &shown, &shown_err);
  std::remove(g_path.c_str());

  // A file that begins as a workbook does is read as one; one that is no
  // workbook is one error of every command, and nothing else.
  if (listings_cli::WorkbookKindOf(std::string(reinterpret_cast<const char*>(data), size)) !=
      listings_cli::WorkbookKind::kNone) {
    CHECK(text_status == jsonl_status && text_status == show_status);
    if (text_status == 2) {
      CHECK(text_err.find(": error: Couldn't read workbook: ") != std::string::npos);
      CHECK(text_err.find('\n') == text_err.size() - 1 && shown.empty());
    }
    CHECK(!RawControl(text) && !RawControl(text_err) && !RawControl(shown_err));
    return 0;
  }
  // The view agrees with the library: the file never "changed".
  CHECK(text_status <= 1 && jsonl_status <= 1 && show_status <= 1);
  CHECK(text_err.empty() && jsonl_err.empty());
  CHECK(text_status == jsonl_status);
  CHECK(!RawControl(text) && !RawControl(shown_err));

  const std::size_t lines = PhysicalLines(data, size);
  long records = -1, errors = -1, diagnostics_errors = 0;
  // A file the host cannot read at all (UTF-16, comma-separated) is one
  // error, its records unread; a header row's library error is a note.
  bool foreign = false;
  long header_rows = 0;
  for (const std::string& line : Lines(jsonl)) {
    CHECK(Json(line).Object());
    static const std::string kDiagnostic = "{\"type\":\"diagnostic\",";
    static const std::string kSummary = "{\"type\":\"summary\",";
    if (line.compare(0, kDiagnostic.size(), kDiagnostic) == 0) {
      long at = Number(line, "line");
      // A UTF-16 or comma-separated file's lines are those of its converted
      // text, after the one error of its format.
      CHECK(at >= 0 && static_cast<std::size_t>(at) <= (foreign ? size + 1 : lines));
      if (line.find("\"severity\":\"error\"") != std::string::npos) ++diagnostics_errors;
      if (line.find("\"code\":\"utf16-text\"") != std::string::npos ||
          line.find("\"code\":\"comma-separated\"") != std::string::npos)
        foreign = true;
      if (line.find("\"code\":\"header-row\"") != std::string::npos) ++header_rows;
    } else {
      CHECK(line.compare(0, kSummary.size(), kSummary) == 0);
      records = Number(line, "records");
      errors = Number(line, "errors");
    }
  }
  CHECK(records >= 0 && errors == diagnostics_errors);
  std::vector<std::string> shown_lines = Lines(shown);
  for (const std::string& line : shown_lines) CHECK(Json(line).Object());
  // A foreign format's one error, then those of its converted text; the
  // host reads no record of it.
  if (foreign) {
    CHECK(records == 0 && errors >= 1);
    return 0;
  }
  // show reads the same records and errors (a header row's among them).
  CHECK(static_cast<long>(shown_lines.size()) == records);
  CHECK(static_cast<long>(Lines(shown_err).size()) == errors + header_rows);
  CHECK((errors + header_rows > 0) == (show_status == 1));
  return 0;
}
