/*
 * Turns one operand into a path the library can open, and afterwards gives the tool a stream over
 * the same bytes. Prepare settles the bytes first: a regular file is used where it lies, while
 * standard input or a pipe goes into a temporary copy. It then looks for a workbook and, on
 * finding one, hands over a temporary file with the sheet's text instead. OpenView relies on that
 * path and copy, so it belongs after a successful Prepare and the library's load.
 */
#include "input_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace listings_cli {

namespace {

// Copies `from` into `to` up to kTooLarge bytes. Returns 0, or the errno
// of a failed read or write, or -1 when the input is too large.
int Copy(std::FILE* from, std::FILE* to) {
  static char chunk[1 << 16];
  std::uint64_t total = 0;
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, from);
    if (got == 0) break;
    total += got;
    // Checked before the write, so the chunk that reaches the limit is not written: an input of
    // 2147483647 bytes passes, one of 2147483648 returns -1.
    if (total >= kTooLarge) return -1;
    if (std::fwrite(chunk, 1, got, to) != got) return errno != 0 ? errno : EIO;
  }
  // fread gives 0 both at the end and on an error; ferror tells the two apart.
  if (std::ferror(from)) return errno != 0 ? errno : EIO;
  if (std::fflush(to) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace

InputFile::~InputFile() {
  Close();
}

bool InputFile::Prepare(const std::string& operand, std::string* error, const std::string& sheet,
                        bool workbooks) {
  if (!PrepareBytes(operand, error)) return false;
  return !workbooks || ReadWorkbookFile(sheet, error);
}

// The file's first bytes say whether it is a workbook: then it is read
// whole, its sheet turned into the host's text, and the library given that.
bool InputFile::ReadWorkbookFile(const std::string& sheet, std::string* error) {
  std::FILE* in = copy_.fd() >= 0 ? copy_.Stream() : std::fopen(library_path_.c_str(), "rb");
  if (in == nullptr) return true;  // the library says why it cannot open it
  const bool own = copy_.fd() < 0;
  // Copy leaves its stream at the end, so without this the test below would see no bytes.
  std::rewind(in);
  std::string bytes(8, '\0');
  bytes.resize(std::fread(&bytes[0], 1, bytes.size(), in));
  const WorkbookKind kind = WorkbookKindOf(bytes);
  if (kind == WorkbookKind::kNone && !HasWorkbookName(name_)) {
    if (own) std::fclose(in);
    return true;
  }
  // The whole file: a workbook is read from its end (the zip directory).
  char chunk[1 << 16];
  bool failed = false;
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
    if (got == 0) break;
    // The bytes tested above are already in the string and count toward the limit; reading goes on
    // behind them, so there is no second rewind.
    if (bytes.size() + got >= kTooLarge) {
      failed = true;
      *error = "Couldn't read file: 2 GiB or more";
      break;
    }
    bytes.append(chunk, got);
  }
  if (!failed && std::ferror(in)) {
    failed = true;
    *error = std::string("Couldn't read file: ") + std::strerror(errno != 0 ? errno : EIO);
  }
  if (own) std::fclose(in);
  if (failed) {
    Close();
    return false;
  }
  std::string reason;
  if (!ReadWorkbook(bytes, sheet, &workbook_, &reason, &short_of_memory_)) {
    *error = "Couldn't read workbook: " + reason;
    workbook_ = WorkbookText();
    Close();
    return false;
  }
  // Swapping with an empty string gives the buffer back, where clear may keep its capacity; the
  // raw bytes are not needed once the text exists.
  std::string().swap(bytes);
  copy_.Discard();
  if (!copy_.Create("", "listings-workbook-", &reason) ||
      !copy_.WriteAll(workbook_.text, &reason) || copy_.Stream() == nullptr) {
    *error = "Couldn't read workbook: no temporary file: " + reason;
    Close();
    return false;
  }
  std::string().swap(workbook_.text);
  library_path_ = copy_.path();
#if defined(_WIN32)
  copy_.Close(nullptr);
#endif
  return true;
}

// The stored index counts from 0 and must lie within `sheets`: index 0 of 3 sheets prints as 1 of
// 3.
std::string SheetRead(const WorkbookText& workbook) {
  return "sheet \"" + workbook.sheets[workbook.sheet] + "\" (" +
         std::to_string(workbook.sheet + 1) + " of " + std::to_string(workbook.sheets.size()) + ")";
}

bool InputFile::PrepareBytes(const std::string& operand, std::string* error) {
  operand_ = operand;
  name_ = operand == "-" ? "<stdin>" : operand;
  library_path_ = operand;
  std::FILE* source = nullptr;
  bool close_source = false;
  if (operand == "-") {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    source = stdin;
  } else {
    struct stat info;
    if (stat(operand.c_str(), &info) != 0) {
      *error = std::string("Couldn't open file: ") + std::strerror(errno);
      return false;
    }
    if (S_ISDIR(info.st_mode)) {
      *error = std::string("Couldn't open file: ") + std::strerror(EISDIR);
      return false;
    }
    if (S_ISREG(info.st_mode)) return true;
#if !defined(_WIN32)
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
      *error = "Couldn't open file: not a regular file";
      return false;
    }
#endif
    source = std::fopen(operand.c_str(), "rb");
    if (source == nullptr) {
      *error = std::string("Couldn't open file: ") + std::strerror(errno);
      return false;
    }
    close_source = true;
  }
  std::string reason;
  if (!copy_.Create("", "listings-stdin-", &reason) || copy_.Stream() == nullptr) {
    *error = "Couldn't read file: no temporary file: " + std::string(std::strerror(errno));
    copy_.Discard();
    if (close_source) std::fclose(source);
    return false;
  }
  library_path_ = copy_.path();
  // Copy reports errno when a call fails; a value left from earlier would pass for the reason,
  // while 0 makes it fall back to EIO.
  errno = 0;
  int status = Copy(source, copy_.Stream());
  if (close_source) std::fclose(source);
  if (status != 0) {
    *error = status < 0 ? "Couldn't read file: 2 GiB or more"
                        : std::string("Couldn't read file: ") + std::strerror(status);
    Close();
    return false;
  }
#if defined(_WIN32)
  // The library shares reading only: no handle that may write stays open.
  copy_.Close(nullptr);
#endif
  return true;
}

// The stream stays owned by this object, so callers must not close it; a repeated call returns the
// same stream, rewound. Null means the open failed, with errno left for the caller.
std::FILE* InputFile::OpenView() {
  if (copy_.fd() >= 0) {
    // The library has its bytes and no handle: a name can go now, and the
    // open stream keeps the data for the tool.
    copy_.Unlink();
    std::rewind(copy_.Stream());
    return copy_.Stream();
  }
  if (view_ == nullptr) {
    view_ = std::fopen(library_path_.c_str(), "rb");
  } else {
    std::rewind(view_);  // read again: the XMLTV export's second pass
  }
  return view_;
}

std::string ExplainLibraryFailure(const std::string& path, const std::string& library_text,
                                  bool* short_of_memory) {
  if (library_text == "Couldn't open file") {
    errno = 0;
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) return library_text + ": " + std::strerror(errno != 0 ? errno : ENOENT);
    std::fclose(probe);
    struct stat info;
    // Some systems let fopen open a directory for reading, so its success does not prove a regular
    // file.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      return library_text + ": not a regular file";
    return library_text;
  }
  if (library_text == "Couldn't read file") {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
      auto size = static_cast<std::uint64_t>(info.st_size);
      if (size >= kTooLarge) return library_text + ": 2 GiB or more";
      // Tries for the file's size plus one byte to see whether memory is short now; the extra byte
      // keeps an empty file from asking for 0, where a null result would prove nothing.
      void* room = std::malloc(static_cast<std::size_t>(size) + 1);
      if (room == nullptr) {
        if (short_of_memory != nullptr) *short_of_memory = true;
        return library_text + ": out of memory";
      }
      std::free(room);
    }
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) return library_text + ": " + std::strerror(errno);
    char byte;
    errno = 0;
    // An empty file also yields no byte, but without ferror, and falls through to the plain
    // library text.
    if (std::fread(&byte, 1, 1, probe) != 1 && std::ferror(probe)) {
      int reason = errno;
      std::fclose(probe);
      return library_text + ": " + std::strerror(reason != 0 ? reason : EIO);
    }
    std::fclose(probe);
  }
  return library_text;
}

void InputFile::Close() {
  if (view_ != nullptr) std::fclose(view_);
  // Cleared so that a repeated call, as when the destructor follows an explicit Close, does not
  // close the view twice.
  view_ = nullptr;
  copy_.Discard();
}

}  // namespace listings_cli
