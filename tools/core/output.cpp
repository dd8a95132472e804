#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace listings_cli {

void Output::Fail() {
  if (failed_) return;
  failed_ = true;
  error_ = errno != 0 ? errno : EIO;
}

void Output::Write(const char* data, std::size_t size) {
  if (failed_ || size == 0) return;
  if (sink_ != nullptr) {
    sink_->append(data, size);
    return;
  }
  if (stream_ == nullptr) return;  // closed
  errno = 0;
  // A short count tells a failure; the stream's error flag is tested at the
  // flush and the close too, where a buffered write's failure shows.
#if defined(__GLIBC__)
  if (fwrite_unlocked(data, 1, size, stream_) != size) Fail();
#else
  if (std::fwrite(data, 1, size, stream_) != size) Fail();
#endif
}

// printf-style on purpose: the compiler checks each call's arguments against
// its format (see output.h).
void Output::Printf(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  if (failed_) return;
  char small[512];
  va_list args;
  va_start(args, format);
  // The analyzer misses the va_start just above.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    errno = EINVAL;
    Fail();
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    Write(small, static_cast<std::size_t>(length));
    return;
  }
  std::vector<char> large(static_cast<std::size_t>(length) + 1);
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  Write(large.data(), static_cast<std::size_t>(length));
}

void Output::Flush() {
  if (failed_ || stream_ == nullptr) return;
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) Fail();
}

void Output::Close() {
  if (stream_ == nullptr) return;
  Flush();
  errno = 0;
  if (std::fclose(stream_) != 0 && !failed_) Fail();
  stream_ = nullptr;
}

std::string Output::Reason() const {
  return std::strerror(error_);
}

}  // namespace listings_cli
