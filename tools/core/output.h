// Checked output. Every write of the tool goes through an Output, which
// tests it and keeps the first failure, so that a full disk or a closed
// stream ends the command with "listings: write error: REASON" and status 2
// instead of a silently cut output.
#ifndef LISTINGS_TOOLS_OUTPUT_H
#define LISTINGS_TOOLS_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace listings_cli {

class Output {
 public:
  // Writes to `stream`, which the Output does not own.
  explicit Output(std::FILE* stream) : stream_(stream) {}
  // Appends to `*sink` (tests, the fuzz target).
  explicit Output(std::string* sink) : sink_(sink) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Each does nothing once a write has failed.
  void Write(const char* data, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
#if defined(__GNUC__)
  __attribute__((format(printf, 2, 3)))
#endif
  void
  Printf(const char* format, ...);
  // Pushes buffered bytes out, so that a failure shows now.
  void Flush();
  // Flushes and closes the stream, testing both (end of the program).
  void Close();

  bool failed() const {
    return failed_;
  }
  // The system's reason for the first failure.
  std::string Reason() const;
  std::FILE* stream() const {
    return stream_;
  }

 private:
  void Fail();

  std::FILE* stream_ = nullptr;
  std::string* sink_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace listings_cli

#endif
