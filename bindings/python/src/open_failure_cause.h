/* Why a file the library could not open cannot be opened, as errno: the
 * library's message says only that. Asked of the file system after the
 * fact, without opening anything but a regular file. 0 when no cause is
 * found (the file is there and readable now, or is a FIFO or a device).
 * Plain C, apart from the module, so that a test can run it on every
 * platform the module builds for. */
#ifndef LISTINGS_PYTHON_OPEN_FAILURE_CAUSE_H
#define LISTINGS_PYTHON_OPEN_FAILURE_CAUSE_H

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

static int OpenFailureCause(const char* path) {
#ifdef _WIN32
  /* A file another program holds open without sharing it (a spreadsheet
   * that has it open) fails in _open with EACCES. */
  struct _stat64 status;
  if (_stat64(path, &status) != 0) return errno;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
  if ((status.st_mode & _S_IFMT) != _S_IFREG) return 0;
  int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) return errno;
  _close(fd);
  return 0;
#else
  struct stat status;
  if (stat(path, &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return 0;
  int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  close(fd);
  return 0;
#endif
}

#endif
