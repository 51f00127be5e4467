// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/command_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

extern char** environ;

namespace {

// Once the program has closed its output, how often it is looked at until it
// has ended.
constexpr int kExitPollMs = 2;

long NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Starts the program with its output into the pipe: -1 when it cannot be.
pid_t Start(const char* const argv[], int outputFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Files we hold open without close-on-exec (the WAV file) are none of its
  // business.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own has no controlling terminal: the program can neither
  // open ours nor get the signals its keys send. Signals we block, ignore or
  // handle are not passed on.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawnp takes the vector as non-const for C's sake; it does not
  // change it.
  const int failed =
      posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : pid;
}

}  // namespace

bool CommandOutput(const char* const argv[], int timeoutMs, size_t maxBytes, std::string* output) {
  output->clear();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = Start(argv, pipeFds[1]);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return false;
  }
  const long deadline = NowMs() + timeoutMs;
  bool reading = true;
  bool tooLong = false;
  bool reaped = false;
  bool gone = false;
  int status = 0;
  for (long left = timeoutMs; left > 0 && !tooLong; left = deadline - NowMs()) {
    if (!reading) {
      const pid_t waited = waitpid(pid, &status, WNOHANG);
      if (waited == pid) {
        reaped = true;
        break;
      }
      // Our parent has us ignore SIGCHLD: the program is gone, its status
      // with it.
      gone = waited < 0 && errno == ECHILD;
      if (gone) break;
      poll(nullptr, 0, static_cast<int>(std::min<long>(left, kExitPollMs)));
      continue;
    }
    pollfd input = {pipeFds[0], POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(left)) <= 0) continue;
    char bytes[4096];
    const ssize_t got = read(pipeFds[0], bytes, sizeof bytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) {
      reading = false;
      continue;
    }
    tooLong = output->size() + static_cast<size_t>(got) > maxBytes;
    if (!tooLong) output->append(bytes, static_cast<size_t>(got));
  }
  close(pipeFds[0]);
  if (gone) return false;
  if (reaped) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}
