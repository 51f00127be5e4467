// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Where tonplot-page's result goes, and how it gets there without harm: the
// input is never written, a device or a pipe is written as a stream and never
// replaced, an existing file is replaced whole by a rename with its mode and
// owner, or, where that would not keep it as it is (an empty file a reader
// holds open, other hard links), gets its new content in place, and a new
// file appears only once it is whole. A failure or a signal leaves nothing
// new behind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ResultOutput {
 public:
  ResultOutput() = default;
  ResultOutput(const ResultOutput&) = delete;
  ResultOutput& operator=(const ResultOutput&) = delete;
  /// Removes what an unfinished result left.
  ~ResultOutput();

  /// Opens the target before the inputs are read: no path or "-" is standard
  /// output. False, with the reason in error(), where the target is one of
  /// the inputs or cannot be written.
  bool Open(const std::optional<std::string>& path, const std::vector<std::string>& inputs);

  /// Writes the next bytes; false, with the reason in error(), once writing
  /// failed (error() empty where the reader went away: nothing to tell). A
  /// pending Ctrl-C ends the program here, as at a console line.
  bool Write(std::string_view bytes);

  /// Puts the whole result in place; false, with the reason in error().
  bool Finish();

  const std::string& error() const { return error_; }

 private:
  enum class Kind { kStream, kNewFile, kExistingFile };

  bool Fail(const std::string& what, int cause);
  bool ReplaceTarget();
  bool CopyIntoTarget();
  void Discard();

  Kind kind_ = Kind::kStream;
  std::string path_;           // as given, for messages and the rename
  std::string staging_;        // the file the result is made in, until it is in place
  int fd_ = -1;                // where Write writes: the stream or the staging file
  int targetFd_ = -1;          // an existing file, opened for writing
  std::string targetPath_;     // the existing file's own path, all links resolved
  bool stagedBeside_ = false;  // the staging file lies in the existing file's folder
  bool ownFd_ = false;         // fd_ was opened here (standard output was not)
  size_t written_ = 0;
  std::string error_;
};
