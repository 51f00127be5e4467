// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "os/console.h"
#include "tools/page_command.h"

int main(int argc, char** argv) {
  InstallSignalHandlers();
  Halt(RunPageCommand(argc, argv));
}
