/*
 * Turns diagnostics into compiler-style text, JSON Lines or one SARIF document, and hands the
 * bytes to an Output. SetFile comes first and prepares the file's name in the forms the format
 * needs; Emit then picks Text, Jsonl or Sarif for each diagnostic. Those three build their output
 * in line_, whose buffer serves one diagnostic after another. SARIF is a single JSON document
 * spread over many writes, so begun_ and first_result_ track its state, and it is complete only
 * after End.
 */
#include "diagnostic_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "diagnostic_codes.h"
#include "sheet_cells.h"
#include "text_encoding.h"
#include "version.h"

namespace listings_cli {

namespace {

// File text in JSON as the host shows it: Windows-1252.
std::string Json(const std::string& bytes) {
  return JsonQuote(Cp1252ToUtf8(bytes));
}

// A code given at another severity than its row's takes the severity's own name, so the word shown
// agrees with the severity.
const char* LabelOf(const Diagnostic& d) {
  const DiagnosticCode* row = FindDiagnosticCode(d.code);
  return row != nullptr && row->severity == d.severity ? row->label : SeverityName(d.severity);
}

// Digits come out lowest first, so the buffer is filled from its end: 305 stores 5, 0, 3. The
// do-while makes 0 print as "0".
void AppendNumber(std::size_t n, std::string* out) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out->append(p, static_cast<std::size_t>(end - p));
}

}  // namespace

std::string FileUri(const std::string& name) {
  std::string uri = !name.empty() && name[0] == '/' ? "file://" : "";
  for (char c : name) {
    // Unsigned, so that a byte such as 0xE9 prints as %E9 and is not sign-extended to eight hex
    // digits.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::strchr("-._~/", c) != nullptr) {
      uri += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned>(b));
      uri += escape;
    }
  }
  return uri;
}

DiagnosticRenderer::DiagnosticRenderer(Output& out, DiagnosticFormat format, bool color,
                                       bool reports)
    : out_(out),
      format_(format),
      color_(color && format == DiagnosticFormat::kText),
      reports_(reports) {}

// Must run before the first Emit: json_name_ and uri_ are pasted in as ready JSON values, and
// empty ones would leave "file": or "uri": without a value.
void DiagnosticRenderer::SetFile(const std::string& name, const std::string& sheet) {
  name_ = name;
  sheet_ = sheet;
  shown_name_ = EscapeForTerminal(name);
  json_name_ = format_ == DiagnosticFormat::kText ? std::string() : Json(name);
  uri_ = format_ == DiagnosticFormat::kSarif ? JsonQuote(FileUri(name)) : std::string();
}

void DiagnosticRenderer::Begin() {
  // Sarif and End call this too, so begun_ keeps the opening from being written twice.
  if (format_ != DiagnosticFormat::kSarif || begun_) return;
  begun_ = true;
  std::string head =
      "{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
      "sarif-schema-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{"
      "\"name\":\"listings\",\"version\":\"" LISTINGS_VERSION "\",\"rules\":[";
  // Table order matters: a result's ruleIndex is the position in this array.
  for (std::size_t i = 0; i < kDiagnosticCodeCount; ++i) {
    const DiagnosticCode& c = kDiagnosticCodes[i];
    if (i > 0) head += ',';
    head += "{\"id\":\"";
    head += c.code;
    head += "\",\"shortDescription\":{\"text\":" + JsonQuote(c.summary) +
            "},\"defaultConfiguration\":{\"level\":\"" + SeverityName(c.severity) +
            "\"},\"help\":{\"text\":\"docs/tool.md#" + c.anchor + "\"}}";
  }
  head += "]}},\"columnKind\":\"utf16CodeUnits\",\"results\":[";
  out_.Write(head);
}

void DiagnosticRenderer::Emit(const Diagnostic& d, const std::string& json_members) {
  switch (format_) {
    case DiagnosticFormat::kText:
      Text(d);
      break;
    case DiagnosticFormat::kJsonl:
      Jsonl(d, json_members);
      break;
    case DiagnosticFormat::kSarif:
      Sarif(d);
      break;
  }
}

void DiagnosticRenderer::End(int exit_status) {
  if (format_ != DiagnosticFormat::kSarif) return;
  // A run without diagnostics still gets its opening, and so a whole document with no results.
  Begin();
  // Exit status 2 alone counts as a failed run; 1 is still a successful execution.
  out_.Write("\n],\"invocations\":[{\"executionSuccessful\":" +
             std::string(exit_status == 2 ? "false" : "true") +
             ",\"exitCode\":" + std::to_string(exit_status) + "}]}]}\n");
}

// The workbook's cell of a diagnostic of a line: the column its code is
// about, or the row.
std::string DiagnosticRenderer::Cell(const Diagnostic& d) const {
  const DiagnosticCode* row = FindDiagnosticCode(d.code);
  // The column the value is in, else the one its code is about.
  const std::size_t column = d.column > 0     ? static_cast<std::size_t>(d.column)
                             : row != nullptr ? row->column
                                              : 0;
  return CellName(sheet_, d.line, column);
}

// "NAME:LINE: LABEL: TEXT", built in place: this runs once a diagnostic.
void DiagnosticRenderer::Text(const Diagnostic& d) {
  std::string& text = line_;
  // The name is already escaped by SetFile, so the message alone has to be tested. A whole-file
  // diagnostic names no cell, even with a sheet set.
  if (!color_ && (sheet_.empty() || d.line == 0) && !NeedsEscape(d.message)) {
    // The common line, of plain pieces: laid out in one go, with no append
    // of its own for each (a file with a warning on every line prints
    // millions).
    char digits[24];
    char* const digits_end = digits + sizeof digits;
    char* first_digit = digits_end;
    for (std::size_t n = d.line; n != 0; n /= 10) *--first_digit = static_cast<char>('0' + n % 10);
    const std::size_t number = static_cast<std::size_t>(digits_end - first_digit);
    const char* label = LabelOf(d);
    const std::size_t label_size = std::strlen(label);
    const std::size_t name = shown_name_.size(), message = d.message.size();
    // The size must match the copies below exactly, as they check no bounds. "a.tsv:12: warning:
    // bad" takes 5 + 3 + 2 + 7 + 2 + 3 + 1 = 23 bytes with its newline.
    text.resize(name + (number != 0 ? 1 + number : 0) + 2 + label_size + 2 + message + 1);
    char* p = &text[0];
    p = std::copy_n(shown_name_.data(), name, p);
    if (number != 0) {
      *p++ = ':';
      p = std::copy_n(first_digit, number, p);
    }
    *p++ = ':';
    *p++ = ' ';
    p = std::copy_n(label, label_size, p);
    *p++ = ':';
    *p++ = ' ';
    p = std::copy_n(d.message.data(), message, p);
    *p = '\n';
    out_.Write(text);
    return;
  }
  text.clear();
  if (color_) text += "\033[1m";
  text += shown_name_;
  if (d.line != 0) {
    text += ':';
    AppendNumber(d.line, &text);
  }
  text += color_ ? ":\033[0m " : ": ";
  if (!sheet_.empty() && d.line != 0) {
    text += '(';
    // Escaped here because sheet_ is kept as given, unlike shown_name_.
    AppendEscaped(Cell(d), &text);
    text += ") ";
  }
  if (color_) {
    // Red for errors, magenta for warnings, cyan for notes.
    text += d.severity == Severity::kError     ? "\033[1;31m"
            : d.severity == Severity::kWarning ? "\033[1;35m"
                                               : "\033[1;36m";
    text += LabelOf(d);
    text += ":\033[0m ";
  } else {
    text += LabelOf(d);
    text += ": ";
  }
  AppendEscaped(d.message, &text);
  text += '\n';
  out_.Write(text);
}

void DiagnosticRenderer::Jsonl(const Diagnostic& d, const std::string& json_members) {
  std::string& json = line_;
  json.clear();
  // A report carries no severity or code, and json_members is not added to it.
  if (reports_) {
    json += "{\"type\":\"report\",\"file\":" + json_name_ + ",\"line\":";
    AppendNumber(d.line, &json);
    json += std::strcmp(d.code, "fixed") == 0 ? ",\"fixed\":true" : ",\"fixed\":false";
    json += ",\"text\":" + Json(d.message) + "}\n";
    out_.Write(json);
    return;
  }
  json += "{\"type\":\"diagnostic\",\"file\":" + json_name_ + ",\"line\":";
  AppendNumber(d.line, &json);
  json += ",\"severity\":\"";
  json += SeverityName(d.severity);
  json += "\",\"code\":\"";
  json += d.code;
  json += "\",\"message\":" + Json(d.message);
  if (!sheet_.empty() && d.line != 0)
    json += ",\"sheet\":" + JsonQuote(sheet_) + ",\"cell\":" + JsonQuote(Cell(d));
  if (!d.library.empty()) json += ",\"library\":" + Json(d.library);
  if (!d.value.empty()) json += ",\"value\":" + Json(d.value);
  // Must be empty or start with a comma, since it follows a finished member.
  json += json_members;
  json += "}\n";
  out_.Write(json);
}

void DiagnosticRenderer::Sarif(const Diagnostic& d) {
  Begin();
  std::string& json = line_;
  json.clear();
  // The separator goes before a result, not after it, so the last one leaves no trailing comma for
  // End to deal with.
  json += first_result_ ? "\n" : ",\n";
  first_result_ = false;
  const std::size_t index = DiagnosticCodeIndex(d.code);
  json += "{\"ruleId\":\"";
  json += d.code;
  json += '"';
  // A code outside the table keeps its ruleId but gets no ruleIndex, which would point past the
  // rules.
  if (index < kDiagnosticCodeCount) {
    json += ",\"ruleIndex\":";
    AppendNumber(index, &json);
  }
  json += ",\"level\":\"";
  json += SeverityName(d.severity);
  json += "\",\"message\":{\"text\":" + Json(d.message) +
          "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":" + uri_ + "}";
  // SARIF counts lines from 1, so a diagnostic of the whole file has no region.
  if (d.line != 0) {
    json += ",\"region\":{\"startLine\":";
    AppendNumber(d.line, &json);
    json += '}';
  }
  json += "}}]";
  if (!d.value.empty()) json += ",\"properties\":{\"value\":" + Json(d.value) + "}";
  json += '}';
  out_.Write(json);
}

}  // namespace listings_cli
