// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The one file the program reads. Every operation after the open is checked:
// a failure ends the program with the run-time error line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/run_error.h"

/// Opens the file read-only. False when it is missing, unreadable or a
/// directory; the failure is the caller's to report.
bool OpenDataFile(const char* path);

/// True while the file is open.
bool DataFileOpen();

/// The file's size in bytes.
int64_t DataFileSize(CodeLocation where);

/// The current position in the file.
int64_t DataFilePosition(CodeLocation where);

/// Positions the file at the absolute offset.
void SeekDataFile(int64_t offset, CodeLocation where);

/// Reads up to count bytes; returns how many were read (0 at end of file).
size_t ReadDataFileUpTo(void* buffer, size_t count, CodeLocation where);

/// Reads up to count bytes at the offset of a descriptor ReleaseDataFile gave,
/// checked as the open file's reads are; returns how many were read.
size_t ReadReleasedFileAt(int fd, void* buffer, size_t count, int64_t offset, CodeLocation where);

/// Reads exactly count bytes; a short read is run-time error 100.
void ReadDataFile(void* buffer, size_t count, CodeLocation where);

/// Closes the file.
void CloseDataFile(CodeLocation where);

/// Hands the open file's descriptor to the caller, who closes it; the program
/// then has no file open, and the next one checked can be opened.
int ReleaseDataFile();
