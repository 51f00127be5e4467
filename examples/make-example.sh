#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# Makes examples/chirp.wav: three seconds of a rising chirp with a swell, as
# 8-bit unsigned mono PCM at 11,025 samples per second (about 33 KB).
set -euo pipefail
cd "$(dirname "$0")"
sox -n -r 11025 -b 8 -c 1 -e unsigned-integer chirp.wav \
  synth 3 sine 40-1200 tremolo 1.5 60 fade q 0.2 3 0.4 vol 0.9
