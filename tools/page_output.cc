// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/console.h"
#include "screen/shown_text.h"

namespace {

// The staging file's name where a signal handler can reach it: every way out
// of the program removes it (a restorer runs on each), so that a kill during
// the write leaves nothing behind.
char gStaging[4096] = "";

void RemoveStaging() {
  if (gStaging[0] != '\0') unlink(gStaging);
}

std::string Shown(const std::string& text) {
  return ShownText(text, ShownAs::kUtf8);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A file the result is made in, named after `base`; its descriptor, or -1.
int MakeStaging(const std::string& base, std::string* name) {
  *name = base + ".XXXXXX";
  if (name->size() >= sizeof gStaging) {
    errno = ENAMETOOLONG;
    return -1;
  }
  static const bool kRegistered = (AddTerminalRestorer(RemoveStaging), true);
  (void)kRegistered;
  // Named before it exists: a signal between the two removes nothing of
  // anyone else's, as mkostemp only ever makes a name that was free.
  const int fd = mkostemp(name->data(), O_CLOEXEC);
  if (fd >= 0) std::memcpy(gStaging, name->c_str(), name->size() + 1);
  return fd;
}

}  // namespace

ResultOutput::~ResultOutput() {
  Discard();
}

bool ResultOutput::Fail(const std::string& what, int cause) {
  error_ = what + ": " + std::strerror(cause);
  return false;
}

bool ResultOutput::Open(const std::optional<std::string>& path,
                        const std::vector<std::string>& inputs) {
  // The input the target is, if any.
  auto inputAt = [&inputs](const struct stat& out) -> const std::string* {
    for (const std::string& input : inputs) {
      struct stat in = {};
      if (stat(input.c_str(), &in) == 0 && SameFile(in, out)) return &input;
    }
    return nullptr;
  };
  struct stat out = {};
  if (!path || *path == "-") {
    kind_ = Kind::kStream;
    fd_ = STDOUT_FILENO;
    // Standard output appended to the input, as `>> same.wav` does.
    if (fstat(fd_, &out) == 0 && S_ISREG(out.st_mode)) {
      if (const std::string* input = inputAt(out)) {
        error_ = "standard output is the input file " + Shown(*input) + "; nothing is written";
        return false;
      }
    }
    return true;
  }
  path_ = *path;
  if (stat(path_.c_str(), &out) != 0) {
    if (errno != ENOENT) return Fail("cannot write " + Shown(path_), errno);
    if (lstat(path_.c_str(), &out) == 0) {
      error_ = "cannot write " + Shown(path_) + ": a symbolic link to no file";
      return false;
    }
    kind_ = Kind::kNewFile;
    fd_ = MakeStaging(path_, &staging_);
    if (fd_ < 0) return Fail("cannot write beside " + Shown(path_), errno);
    ownFd_ = true;
    // As an ordinary new file would be: what the umask allows, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd_, 0666 & ~mask) != 0) return Fail("cannot write " + Shown(path_), errno);
    return true;
  }
  if (inputAt(out) != nullptr) {
    error_ = "the output " + Shown(path_) + " is the input file; nothing is written";
    return false;
  }
  const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail("cannot write " + Shown(path_), errno);
  if (fstat(fd, &out) != 0 || !S_ISREG(out.st_mode)) {
    // A device, a pipe, a terminal: the bytes go to it as they come.
    kind_ = Kind::kStream;
    fd_ = fd;
    ownFd_ = true;
    return true;
  }
  kind_ = Kind::kExistingFile;
  targetFd_ = fd;
  // Made whole first, so that a failure or a signal leaves the file as it
  // was; beside the file itself (not beside a link to it, which may lie in
  // /dev) where its folder allows, else in the temporary folder.
  char* real = realpath(path_.c_str(), nullptr);
  targetPath_ = real ? real : path_;
  std::free(real);
  fd_ = MakeStaging(targetPath_, &staging_);
  stagedBeside_ = fd_ >= 0;
  if (fd_ < 0) {
    const char* folder = std::getenv("TMPDIR");
    fd_ = MakeStaging(std::string(folder && *folder ? folder : P_tmpdir) + "/tonplot-page",
                      &staging_);
  }
  if (fd_ < 0) return Fail("cannot write beside " + Shown(path_), errno);
  ownFd_ = true;
  return true;
}

bool ResultOutput::Write(std::string_view bytes) {
  CheckBreak();
  if (!WriteAll(fd_, bytes.data(), bytes.size())) {
    // A reader that went away (with SIGPIPE ignored) ends the result quietly.
    if (errno == EPIPE) {
      error_.clear();
      return false;
    }
    return Fail("cannot write " + (path_.empty() ? "standard output" : Shown(path_)), errno);
  }
  written_ += bytes.size();
  return true;
}

// A file of one name and some bytes gets the result by a rename, with its
// mode and owner: a crash at any moment leaves the old file or the new one
// whole. False, with nothing changed, where that cannot be: an empty file (a
// thumbnailer's fresh output, which tumbler holds open to read the result
// back through), one with other hard links, one whose owner a user cannot
// give the new file, or a staging file in another folder.
bool ResultOutput::ReplaceTarget() {
  struct stat target = {};
  if (!stagedBeside_ || fstat(targetFd_, &target) != 0 || target.st_nlink != 1 ||
      target.st_size == 0) {
    return false;
  }
  struct stat staged = {};
  if (fstat(fd_, &staged) != 0) return false;
  if ((staged.st_uid != target.st_uid || staged.st_gid != target.st_gid) &&
      fchown(fd_, target.st_uid, target.st_gid) != 0) {
    return false;
  }
  return fchmod(fd_, target.st_mode & 07777) == 0 && fsync(fd_) == 0 &&
         rename(staging_.c_str(), targetPath_.c_str()) == 0;
}

bool ResultOutput::CopyIntoTarget() {
  // Room for the whole result first: a full disk refuses it before the
  // file's old bytes are touched.
  if (fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(written_)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    return Fail("cannot write " + Shown(path_), errno);
  }
  char block[64 * 1024];
  for (off_t done = 0; done < static_cast<off_t>(written_);) {
    const ssize_t got = pread(fd_, block, sizeof block, done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Fail("cannot write " + Shown(path_), got < 0 ? errno : EIO);
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = pwrite(targetFd_, block + put, static_cast<size_t>(got - put), done + put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("cannot write " + Shown(path_), n < 0 ? errno : EIO);
      put += n;
    }
    done += got;
  }
  if (ftruncate(targetFd_, static_cast<off_t>(written_)) != 0) {
    return Fail("cannot write " + Shown(path_), errno);
  }
  return true;
}

bool ResultOutput::Finish() {
  CheckBreak();
  bool done = true;
  if (kind_ == Kind::kNewFile) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 || rename(staging_.c_str(), path_.c_str()) != 0) {
      return Fail("cannot write " + Shown(path_), errno);
    }
    gStaging[0] = '\0';
    staging_.clear();
  } else if (kind_ == Kind::kExistingFile) {
    // Once the file's bytes start to change they change whole: the signals
    // that would end the program wait until then.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signalNumber);
    sigprocmask(SIG_BLOCK, &ending, &previous);
    if (ReplaceTarget()) {
      gStaging[0] = '\0';
      staging_.clear();
    } else {
      done = CopyIntoTarget();
    }
    const int fd = targetFd_;
    targetFd_ = -1;
    if (close(fd) != 0 && done) done = Fail("cannot write " + Shown(path_), errno);
    Discard();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  } else if (ownFd_) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) done = Fail("cannot write " + Shown(path_), errno);
  }
  return done;
}

void ResultOutput::Discard() {
  if (targetFd_ >= 0) close(targetFd_), targetFd_ = -1;
  if (ownFd_ && fd_ >= 0) close(fd_), fd_ = -1;
  if (!staging_.empty()) {
    unlink(staging_.c_str());
    gStaging[0] = '\0';
    staging_.clear();
  }
}
