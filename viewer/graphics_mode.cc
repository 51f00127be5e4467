// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "viewer/graphics_mode.h"

#include <string>

#include "graph/graph.h"
#include "os/console.h"
#include "os/exit_status.h"

const void* gDriverImage = EgaVgaDriver;

void StartGraphics() {
  // Registering from memory means no driver file is ever looked for on disk.
  if (RegisterBGIdriver(gDriverImage) < 0) {
    HaltWithLine("Error registering driver: " + GraphErrorMsg(GraphResult()), kExitGraphicsFailed);
  }
  int driver = VGA;
  int mode = VGAHi;
  // The path is never searched, since the driver is registered.
  InitGraph(&driver, &mode, " ");
  // GraphResult resets the code, so it is read once and kept for the message.
  int result = GraphResult();
  if (result < 0)
    HaltWithLine("Graphic driver error:" + GraphErrorMsg(result), kExitGraphicsFailed);
}

void StopGraphics() {
  CloseGraph();
  // Whatever the console showed before the viewer is not brought back.
  ClearScreen();
}
