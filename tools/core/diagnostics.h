// What a command says about a line or a file: one diagnostic, and the list a
// record's or a line's diagnostics are gathered in before they are printed.
#ifndef LISTINGS_TOOLS_DIAGNOSTICS_H
#define LISTINGS_TOOLS_DIAGNOSTICS_H

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace listings_cli {

enum class Severity { kError, kWarning, kNote };

// Whether two codes are the same: one literal is mostly at one address, so
// the address answers first (a file with a warning on every line asks
// millions of times).
inline bool SameCode(const char* a, const char* b) {
  return a == b || (a[0] == b[0] && std::strcmp(a, b) == 0);
}

// One diagnostic. `code` is stable (documented in docs/tool.md); `message`
// holds file bytes as they are, escaped only when printed.
struct Diagnostic {
  std::size_t line;  // physical; 0 when it is about the whole file
  Severity severity;
  const char* code;
  std::string message;
  std::string library;     // the library's text, verbatim, or empty
  std::string value;       // the bytes read from the file, or empty
  int column = 0;          // the column `value` is in (1 to 7), 0 when none
  std::size_t fields = 0;  // field-count: the fields of the line
};

// Diagnostics of one record or line. Cleared between them, it keeps its
// items' text buffers, so that a warning on every line costs no allocation.
class DiagnosticList {
 public:
  // A fresh item with empty texts.
  Diagnostic& Add(std::size_t line, Severity severity, const char* code) {
    if (size_ == items_.size()) items_.emplace_back();
    Diagnostic& d = items_[size_++];
    d.line = line;
    d.severity = severity;
    d.code = code;
    d.message.clear();
    d.library.clear();
    d.value.clear();
    d.column = 0;
    d.fields = 0;
    return d;
  }
  void push_back(Diagnostic&& d) {
    if (size_ == items_.size()) {
      items_.push_back(std::move(d));
      ++size_;
    } else {
      items_[size_++] = std::move(d);
    }
  }
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  Diagnostic& operator[](std::size_t i) { return items_[i]; }
  const Diagnostic* begin() const { return items_.data(); }
  const Diagnostic* end() const { return items_.data() + size_; }

 private:
  std::vector<Diagnostic> items_;
  std::size_t size_ = 0;
};

}  // namespace listings_cli

#endif
