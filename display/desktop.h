// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The desktops the environment names, read alike by the probe, which loads
// the window module only where one is named, and by the window module, which
// tries their video drivers alone.
#pragma once

#include <cstdlib>

/// True when the variable is set to something: an empty value names nothing.
inline bool EnvironmentNames(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

/// SDL's video drivers worth trying: those of the desktops the environment
/// names, X11 first. Empty when it names none, where no window can open.
inline const char* DesktopDrivers() {
  const bool x11 = EnvironmentNames("DISPLAY");
  const bool wayland = EnvironmentNames("WAYLAND_DISPLAY");
  if (x11 && wayland) return "x11,wayland";
  if (x11) return "x11";
  if (wayland) return "wayland";
  return "";
}
