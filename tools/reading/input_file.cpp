#include "reading/input_file.h"

#include <cerrno>
#include <csignal>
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

// The one temporary copy that exists at a time, for the signal handler.
char g_temp_path[4096];
volatile std::sig_atomic_t g_temp_live = 0;

#if !defined(_WIN32)
extern "C" void RemoveTempAndDie(int signal) {
  if (g_temp_live) unlink(g_temp_path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    // A signal ignored by the caller stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    std::signal(s, RemoveTempAndDie);
  }
}
#endif

void RemoveTempAtExit() {
  if (g_temp_live) std::remove(g_temp_path);
  g_temp_live = 0;
}

// Makes a private temporary file, open for reading and writing; its path
// goes to *path and to the handlers that remove it.
std::FILE* MakeTempFile(std::string* path) {
  static bool registered = false;
  if (!registered) {
    std::atexit(RemoveTempAtExit);
    registered = true;
  }
#if defined(_WIN32)
  char dir[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof dir, dir);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(dir, "lst", 0, g_temp_path) == 0)
    return nullptr;
  g_temp_live = 1;
  std::FILE* file = std::fopen(g_temp_path, "w+b");
  if (file == nullptr) {
    RemoveTempAtExit();
    return nullptr;
  }
#else
  const char* dir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/listings-stdin-XXXXXX";
  if (pattern.size() >= sizeof g_temp_path) return nullptr;
  InstallSignalHandlers();
  std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);  // fits: tested above
  int fd = mkstemp(g_temp_path);                                  // mode 0600, a fresh name
  if (fd < 0) return nullptr;
  g_temp_live = 1;
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    close(fd);
    RemoveTempAtExit();
    return nullptr;
  }
#endif
  *path = g_temp_path;
  return file;
}

// Copies `from` into `to` up to kTooLarge bytes. Returns 0, or the errno
// of a failed read or write, or -1 when the input is too large.
int Copy(std::FILE* from, std::FILE* to) {
  static char chunk[1 << 16];
  std::uint64_t total = 0;
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, from);
    if (got == 0) break;
    total += got;
    if (total >= kTooLarge) return -1;
    if (std::fwrite(chunk, 1, got, to) != got) return errno != 0 ? errno : EIO;
  }
  if (std::ferror(from)) return errno != 0 ? errno : EIO;
  if (std::fflush(to) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace

InputFile::~InputFile() {
  Close();
}

bool InputFile::Prepare(const std::string& operand, std::string* error) {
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
  copy_ = MakeTempFile(&library_path_);
  if (copy_ == nullptr) {
    *error = std::string("Couldn't read file: no temporary file: ") + std::strerror(errno);
    if (close_source) std::fclose(source);
    return false;
  }
  copy_linked_ = true;
  errno = 0;
  int status = Copy(source, copy_);
  if (close_source) std::fclose(source);
  if (status != 0) {
    *error = status < 0 ? "Couldn't read file: 2 GiB or more"
                        : std::string("Couldn't read file: ") + std::strerror(status);
    Close();
    return false;
  }
#if defined(_WIN32)
  // The library shares reading only: no handle that may write stays open.
  std::fclose(copy_);
  copy_ = nullptr;
#endif
  return true;
}

std::FILE* InputFile::OpenView() {
  if (copy_ != nullptr) {
#if !defined(_WIN32)
    // The library has its bytes and no handle: the name can go now, and the
    // open stream keeps the data for the tool.
    if (copy_linked_) {
      unlink(library_path_.c_str());
      g_temp_live = 0;
      copy_linked_ = false;
    }
#endif
    std::rewind(copy_);
    return copy_;
  }
  if (view_ == nullptr) {
    view_ = std::fopen(library_path_.c_str(), "rb");
  } else {
    std::rewind(view_);  // read again: the XMLTV export's second pass
  }
  return view_;
}

std::string ExplainLibraryFailure(const std::string& path, const std::string& library_text) {
  if (library_text == "Couldn't open file") {
    errno = 0;
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) return library_text + ": " + std::strerror(errno != 0 ? errno : ENOENT);
    std::fclose(probe);
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      return library_text + ": not a regular file";
    return library_text;
  }
  if (library_text == "Couldn't read file") {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
      auto size = static_cast<std::uint64_t>(info.st_size);
      if (size >= kTooLarge) return library_text + ": 2 GiB or more";
      void* room = std::malloc(static_cast<std::size_t>(size) + 1);
      if (room == nullptr) return library_text + ": out of memory";
      std::free(room);
    }
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) return library_text + ": " + std::strerror(errno);
    char byte;
    errno = 0;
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
  view_ = nullptr;
  if (copy_ != nullptr) {
    std::fclose(copy_);
    copy_ = nullptr;
  }
  if (copy_linked_) {
    std::remove(library_path_.c_str());
    g_temp_live = 0;
    copy_linked_ = false;
  }
}

}  // namespace listings_cli
