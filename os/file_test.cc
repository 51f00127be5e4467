// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "tests/test_support.h"

namespace {

// A 32-bit C library with 64-bit file offsets calls fcntl64, the others fcntl.
#ifdef __NR_fcntl64
constexpr uint32_t kFcntlCall = __NR_fcntl64;
#else
constexpr uint32_t kFcntlCall = __NR_fcntl;
#endif

// From now on the kernel refuses every fcntl with the command in this process
// (EIO), so the code under test runs unchanged. False where seccomp filters
// cannot be installed.
bool FailFcntlCommand(int command) {
  // The command is the second argument; its 32 bits are the low half of the
  // 64-bit slot.
  constexpr uint32_t kCommandOffset =
      offsetof(seccomp_data, args[1]) + (std::endian::native == std::endian::big ? 4 : 0);
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFcntlCall, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCommandOffset),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(command), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Some places have no seccomp filters: a kernel built without them, or a
// user-mode emulator such as qemu-user, which refuses them.
bool SeccompFiltersInstall() {
  pid_t child = fork();
  if (child == 0) std::_Exit(FailFcntlCommand(F_GETPIPE_SZ) ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Run in a child process: ends with 0 when the open's outcome is as expected.
[[noreturn]] void OpenWithFailingFcntl(int command, const std::string& path, bool opens) {
  if (!FailFcntlCommand(command)) std::_Exit(2);
  bool opened = OpenDataFile(path.c_str());
  std::_Exit(opened == opens && DataFileOpen() == opens ? 0 : 1);
}

TEST(OpenDataFile, AFailingFlagsCallFailsTheOpen) {
  if (!SeccompFiltersInstall()) GTEST_SKIP() << "seccomp filters cannot be installed here";
  std::string path = WriteTempFile(CanonicalWav(std::vector<uint8_t>(100, 128)));
  struct FlagsCase {
    const char* name;
    int command;
    bool opens;
  };
  const FlagsCase cases[] = {
      {"reading the flags fails", F_GETFL, false},
      {"setting the flags fails", F_SETFL, false},
      {"a command the open does not use fails", F_GETPIPE_SZ, true},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(OpenWithFailingFcntl(c.command, path, c.opens), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
