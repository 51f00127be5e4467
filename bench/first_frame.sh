#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# First-frame benchmark of the window: from Enter at the prompt to the first
# frame on the screen of an Xvfb server of its own, against a minimal SDL2
# program's start to its first frame, in one run, alternating, as a ratio of
# the medians. A frame counts as shown when the info bar's light grey appears
# at its spot on the root window (both windows are 640x480, centred on a
# 1024x768 screen, with no window manager).
#
# Usage: bench/first_frame.sh [BUILD_DIR [RUNS]]   (defaults: build, 20)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
runs="${2:-20}"

work="$(mktemp -d)"
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"${CC:-cc}" -std=c11 -O2 -o "$work/first_frame" "$repo/bench/first_frame.c" $(pkg-config --cflags --libs x11)
"${CC:-cc}" -std=c11 -O2 -o "$work/minimal_sdl" "$repo/bench/minimal_sdl.c" $(pkg-config --cflags --libs sdl2)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
if [[ ! -s "$work/display" ]]; then
  echo "FAIL: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# A spot in the info bar, right of its text: frame (600, 475).
spot=(792 619 AAAAAA)
# SIGINT may arrive ignored from a non-interactive parent; the program needs it.
: >"$work/tonplot.ms" >"$work/minimal.ms"
for _ in $(seq "$runs"); do
  env --default-signal=INT "$work/first_frame" "${spot[@]}" "Press ENTER" \
    "$build/tonplot" "$repo/examples/chirp.wav" >>"$work/tonplot.ms"
  "$work/first_frame" "${spot[@]}" "" "$work/minimal_sdl" >>"$work/minimal.ms"
done

python3 - "$work/tonplot.ms" "$work/minimal.ms" <<'PY'
import statistics, sys
tonplot, minimal = ([float(line) for line in open(path)] for path in sys.argv[1:3])
t, m = statistics.median(tonplot), statistics.median(minimal)
print(f"Enter to first window frame: {t:.1f} ms (median of {len(tonplot)}), "
      f"minimal SDL2 program {m:.1f} ms: {t / m:.2f}x")
PY
