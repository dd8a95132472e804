#include "record_errors.h"

#include <cstring>
#include <vector>

#include "written_values.h"

namespace listings_cli {

std::string Quote(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string HostLine(const RecordRead& read) {
  if (static_cast<std::size_t>(read.host_line) == read.line) return "";
  return " (the host numbers records: its line " + std::to_string(read.host_line) + " is line " +
         std::to_string(read.line) + " of the file)";
}

Diagnostic ExplainError(const RecordRead& read, const std::string_view* f,
                        const ValueConventions& conventions) {
  Diagnostic d{read.line, Severity::kError, "record-error", "", read.error, ""};
  const std::string& lib = read.error;
  const ListingsRecord& r = read.record;
  auto starts = [&](const char* prefix) {
    return lib.compare(0, std::strlen(prefix), prefix) == 0;
  };
  std::string detail;
  if (starts("One or more fields are missing")) {
    d.code = "fields-missing";
    std::vector<int> empty;
    for (int k = 0; k < 5; ++k)
      if (f[k].empty()) empty.push_back(k + 1);
    if (empty.size() == 1) {
      detail = "column " + std::to_string(empty[0]) + " is empty";
    } else {
      detail = "columns ";
      for (std::size_t k = 0; k < empty.size(); ++k) {
        if (k > 0) detail += k + 1 == empty.size() ? " and " : ", ";
        detail += std::to_string(empty[k]);
      }
      detail += " are empty";
    }
    detail += "; columns 1 to 5 must not be empty";
  } else if (starts("Error on line")) {
    // The library's text starts like the label; it goes in quotes after ours.
    d.code = "time-too-short";
    d.value = f[1];
    d.message = "time " + Quote(f[1]) + " is " + Plural(f[1].size(), "character", "characters") +
                " wide" + HostLine(read) + "; write four digits, HHMM (library: " + Quote(lib) +
                ")";
    return d;
  } else if (starts("Date was incorrectly formatted")) {
    d.code = "date-format";
    d.value = f[0];
    if (CellReading cell = ReadCell(ValueColumn::kDate, f[0], conventions); cell.known)
      detail = WrittenAdvice(ValueColumn::kDate, f[0], cell.value);
    else if (cell.ambiguous)
      detail = AmbiguousDateAdvice(f[0]);
    else
      detail = "date " + Quote(f[0]) + " has " +
               Plural(DatePieces(f[0]).size(), "piece", "pieces") +
               "; write day/month/year, e.g. 1/2/2001";
  } else if (CellReading cell;
             (starts("Invalid month") || starts("Invalid year") || starts("Invalid day")) &&
             ((cell = ReadCell(ValueColumn::kDate, f[0], conventions)).known || cell.ambiguous)) {
    // Written a way the table knows: what it means and what to write.
    d.code = starts("Invalid month")  ? "invalid-month"
             : starts("Invalid year") ? "invalid-year"
                                      : "invalid-day";
    d.value = f[0];
    detail = cell.known ? WrittenAdvice(ValueColumn::kDate, f[0], cell.value)
                        : AmbiguousDateAdvice(f[0]);
  } else if (starts("Invalid month")) {
    d.code = "invalid-month";
    d.value = f[0];
    detail = "month " + std::to_string(r.start.wMonth) + " in " + Quote(f[0]);
    if (r.start.wMonth >= 13 && r.start.wMonth <= 31 && r.start.wDay >= 1 && r.start.wDay <= 12)
      detail += "; dates are day/month/year";
    else
      detail += ", accepted 1 to 12";
  } else if (starts("Invalid year")) {
    d.code = "invalid-year";
    d.value = f[0];
    detail = "year " + std::to_string(r.start.wYear) + ", accepted " + std::to_string(kFirstYear) +
             " to " + std::to_string(kLastYear);
    if (r.start.wYear < 100) detail += "; write all four digits";
  } else if (starts("Invalid day")) {
    d.code = "invalid-day";
    d.value = f[0];
    detail = "day " + std::to_string(r.start.wDay) + " in " + Quote(f[0]) + ", accepted 1 to 31";
  } else if (starts("Zero duration")) {
    d.code = "zero-duration";
    d.value = f[2];
    Number n = ConvertNumber(f[2]);
    detail = "duration " + Quote(f[2]) + " is read as 0";
    if (WrittenValue written; ReadWritten(ValueColumn::kDuration, f[2], &written, conventions))
      detail += "; write " + written.replacement;
    else
      detail += n.digits ? "; a programme needs a length other than 0"
                         : "; write the length as a whole number";
  }
  d.message = lib + HostLine(read) + (detail.empty() ? "" : ": " + detail);
  return d;
}

}  // namespace listings_cli
