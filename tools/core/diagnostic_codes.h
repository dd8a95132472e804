// Every diagnostic the tool gives, by its stable code: one table, which the
// renderer (SARIF's rules), the help and docs/tool.md's table of codes (a
// test compares them) are made from. A new code is one row here and one in
// the docs' table.
#ifndef LISTINGS_TOOLS_DIAGNOSTIC_CODES_H
#define LISTINGS_TOOLS_DIAGNOSTIC_CODES_H

#include <cstddef>

#include "diagnostics.h"

namespace listings_cli {

struct DiagnosticCode {
  const char* code;
  Severity severity;
  const char* label;    // the word after FILE:LINE: in text
  const char* summary;  // one line, for SARIF's rules and the docs' table
  const char* anchor;   // the heading of docs/tool.md that explains it
  // The column it is about (1 the date, 2 the time, 3 the duration), for the
  // cell a workbook's message names; 0: the whole line.
  std::size_t column = 0;
};

extern const DiagnosticCode kDiagnosticCodes[];
extern const std::size_t kDiagnosticCodeCount;

// The row of `code`; null for a code not in the table.
const DiagnosticCode* FindDiagnosticCode(const char* code);
// Its place in the table (SARIF's ruleIndex); kDiagnosticCodeCount when absent.
std::size_t DiagnosticCodeIndex(const char* code);

const char* SeverityName(Severity severity);

}  // namespace listings_cli

#endif
