// The one way diagnostics leave the tool: as text in the form compilers use
// ("FILE:LINE: error: TEXT", coloured on a terminal), as JSON Lines, or as
// one SARIF 2.1.0 document for code scanning. Every command emits through a
// renderer; none formats "FILE:LINE:" itself.
#ifndef LISTINGS_TOOLS_DIAGNOSTIC_RENDERER_H
#define LISTINGS_TOOLS_DIAGNOSTIC_RENDERER_H

#include <string>

#include "diagnostics.h"
#include "output.h"

namespace listings_cli {

enum class DiagnosticFormat { kText, kJsonl, kSarif };

class DiagnosticRenderer {
 public:
  // `reports`: JSON Lines in the shape of fix's reports
  // ({"type":"report",...,"fixed":...,"text":...}) instead of diagnostics.
  DiagnosticRenderer(Output& out, DiagnosticFormat format, bool color, bool reports = false);
  DiagnosticRenderer(const DiagnosticRenderer&) = delete;
  DiagnosticRenderer& operator=(const DiagnosticRenderer&) = delete;

  // The file the next diagnostics are about, its name as given; `sheet`:
  // the workbook's sheet its text came from, whose cell each diagnostic of a
  // line names ("week.xlsx:7: (Listings!B7) warning: ", JSON's "sheet" and
  // "cell").
  void SetFile(const std::string& name, const std::string& sheet = std::string());
  // The name as text shows it: escaped for a terminal.
  const std::string& shown_name() const { return shown_name_; }
  DiagnosticFormat format() const { return format_; }

  // SARIF's opening, with the table of codes as its rules; nothing in the
  // other formats. Called once, before the first Emit.
  void Begin();
  // One diagnostic. `json_members` (",\"fix\":null") end its JSON object.
  void Emit(const Diagnostic& d, const std::string& json_members = std::string());
  // SARIF's closing, with the run's exit status; nothing in the others.
  void End(int exit_status);

 private:
  void Text(const Diagnostic& d);
  void Jsonl(const Diagnostic& d, const std::string& json_members);
  void Sarif(const Diagnostic& d);

  Output& out_;
  DiagnosticFormat format_;
  bool color_;
  bool reports_;
  bool begun_ = false;
  bool first_result_ = true;
  std::string name_;
  std::string shown_name_;
  std::string json_name_;  // quoted, for JSON Lines
  std::string uri_;        // quoted, for SARIF
  std::string line_;       // the line being written, its room kept
  std::string sheet_;      // of a workbook, else empty

  std::string Cell(const Diagnostic& d) const;
};

// A file name as a URI reference: RFC 3986's unreserved characters and '/'
// as they are, every other byte %XX; an absolute path as a file: URI.
std::string FileUri(const std::string& name);

}  // namespace listings_cli

#endif
