// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "app/driver.h"
#include "os/console.h"

int main(int argc, char** argv) {
  InstallSignalHandlers();
  Halt(RunProgram(argc, argv));
}
