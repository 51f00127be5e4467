// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/run_error.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "os/console.h"
#include "os/exit_status.h"

namespace {

std::string RunErrorLine(int number, CodeLocation where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", number, where.segment,
                where.offset);
  return line;
}

}  // namespace

int RunErrorNumber(int osError) {
  switch (osError) {
    case 0:  // end of file where bytes were expected
    case EIO:
      return kExitShortRead;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return 5;
    case EBADF:
      return 6;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
      return 156;  // seek error
    default:
      return 162;  // hardware failure: an error the table has no better name for
  }
}

void RunError(int number, CodeLocation where) {
  HaltWithLine(RunErrorLine(number, where), number);
}
