#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# Thumbnail benchmark: the file manager's thumbnailer command (tonplot-page
# --thumbnail 256) on a 1 KB file and on a 2 GiB one (sparse), against
# ffmpeg's showwavespic at the same size on the same files, and against
# reading the 2 GiB file alone (dd to /dev/null, in blocks of the size the
# command reads), in one run. Both draw the whole file, so both read all of
# it. Ratios of the medians.
#
# Usage: bench/thumbnail.sh [BUILD_DIR]   (default: build)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
page="$build/tonplot-page"

for tool in hyperfine ffmpeg python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed" >&2
    exit 77
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A canonical header whose data chunk holds the rest of the file: 1,024 bytes
# in all, and 2 GiB (the largest data length a header can hold), its samples
# a hole in the file.
python3 - "$work" <<'PY'
import struct, sys
def header(length):
    return (b"RIFF" + struct.pack("<I", (36 + length) & 0xFFFFFFFF) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 11025, 11025, 1, 8) + b"data" +
            struct.pack("<I", length))
with open(sys.argv[1] + "/small.wav", "wb") as f:
    f.write(header(1024 - 44) + bytes((i * 7) % 256 for i in range(1024 - 44)))
with open(sys.argv[1] + "/large.wav", "wb") as f:
    f.write(header(2**31 - 44))
PY
truncate -s 2G "$work/large.wav"

thumb() { printf '%q --thumbnail 256 --output %q -- %q' "$page" "$work/$1.png" "$work/$1.wav"; }
ffmpeg_pic() {
  printf 'ffmpeg -nostdin -v error -y -i %q -lavfi showwavespic=s=256x192 -frames:v 1 %q' \
    "$work/$1.wav" "$work/$1-ffmpeg.png"
}

hyperfine --shell=none --warmup 10 --runs 100 --export-json "$work/fast.json" \
  --command-name "tonplot-page, 1 KB" "$(thumb small)" \
  --command-name "ffmpeg showwavespic, 1 KB" "$(ffmpeg_pic small)"
# The hole is read once before, into the page cache, as a file manager's
# file that it has just listed mostly is.
hyperfine --shell=none --warmup 2 --runs 10 --export-json "$work/large.json" \
  --command-name "tonplot-page, 2 GiB" "$(thumb large)" \
  --command-name "reading the 2 GiB file" "dd if=$work/large.wav of=/dev/null bs=64K status=none"
# ffmpeg reads the whole 2 GiB: a few runs are enough.
hyperfine --shell=none --runs 3 --export-json "$work/slow.json" \
  --command-name "ffmpeg showwavespic, 2 GiB" "$(ffmpeg_pic large)"

python3 - "$work/fast.json" "$work/slow.json" "$work/large.json" <<'PY'
import json, sys
small, ffmpeg_small = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
(ffmpeg_large,) = (r["median"] for r in json.load(open(sys.argv[2]))["results"])
large, reading = (r["median"] for r in json.load(open(sys.argv[3]))["results"])
ms = lambda s: f"{s * 1e3:.2f} ms"
print(f"tonplot-page thumbnail of 2 GiB against reading the file: {large / reading:.2f}x "
      f"({ms(large)} against {ms(reading)}; 1 KB: {ms(small)})")
print(f"ffmpeg showwavespic, 2 GiB against 1 KB: {ffmpeg_large / ffmpeg_small:.0f}x "
      f"({ms(ffmpeg_large)} against {ms(ffmpeg_small)})")
print(f"tonplot-page against ffmpeg: 1 KB {small / ffmpeg_small:.3f}x, "
      f"2 GiB {large / ffmpeg_large:.6f}x")
PY
