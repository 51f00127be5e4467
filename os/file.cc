// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/exit_status.h"

// Every size and position the file layer hands out is the file's own: a
// 32-bit offset would end the program at 2 GiB.
static_assert(sizeof(off_t) == 8, "the file layer needs 64-bit file offsets");

namespace {

int gFd = -1;

[[noreturn]] void FailWithErrno(CodeLocation where) {
  RunError(RunErrorNumber(errno), where);
}

// Reads up to count bytes where the file stands (offset -1) or at the offset:
// fewer only at the end of the file.
size_t ReadUpTo(int fd, unsigned char* bytes, size_t count, int64_t offset, CodeLocation where) {
  size_t total = 0;
  while (total < count) {
    const ssize_t got = offset < 0
                            ? read(fd, bytes + total, count - total)
                            : pread(fd, bytes + total, count - total,
                                    static_cast<off_t>(offset + static_cast<int64_t>(total)));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(where);
    }
    total += static_cast<size_t>(got);
  }
  return total;
}

}  // namespace

bool OpenDataFile(const char* path) {
  // Non-blocking only for the open itself, so a named pipe without a writer
  // cannot hang the program; it then fails the size check like any short file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // With standard input closed, the file would get descriptor 0 and its bytes
  // would be read as keys.
  if (fd <= STDERR_FILENO) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    if (high < 0) return false;
    fd = high;
  }
  struct stat info = {};
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  gFd = fd;
  return true;
}

bool DataFileOpen() {
  return gFd >= 0;
}

int64_t DataFileSize(CodeLocation where) {
  struct stat info = {};
  if (fstat(gFd, &info) != 0) FailWithErrno(where);
  return info.st_size;
}

int64_t DataFilePosition(CodeLocation where) {
  off_t position = lseek(gFd, 0, SEEK_CUR);
  if (position < 0) FailWithErrno(where);
  return position;
}

void SeekDataFile(int64_t offset, CodeLocation where) {
  if (lseek(gFd, offset, SEEK_SET) < 0) FailWithErrno(where);
}

size_t ReadDataFileUpTo(void* buffer, size_t count, CodeLocation where) {
  return ReadUpTo(gFd, static_cast<unsigned char*>(buffer), count, -1, where);
}

size_t ReadReleasedFileAt(int fd, void* buffer, size_t count, int64_t offset, CodeLocation where) {
  return ReadUpTo(fd, static_cast<unsigned char*>(buffer), count, offset, where);
}

void ReadDataFile(void* buffer, size_t count, CodeLocation where) {
  if (ReadDataFileUpTo(buffer, count, where) != count) RunError(kExitShortRead, where);
}

void CloseDataFile(CodeLocation where) {
  int fd = gFd;
  gFd = -1;
  if (close(fd) != 0) FailWithErrno(where);
}

int ReleaseDataFile() {
  const int fd = gFd;
  gFd = -1;
  return fd;
}
