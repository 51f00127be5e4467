#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# Comparison benchmark: tonplot-page -c -S on pairs of 50 MB files (the same
# noise; a third of the samples changed) and of 2 GiB files (sparse, one
# sample changed near the end), each against the yardstick of reading both
# files whole (bench/read_both.c) on the same pair, in one run. Ratios of the
# medians; the files are in the page cache, so both measure the work on the
# bytes rather than the disk.
#
# Usage: bench/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
page="$build/tonplot-page"

for tool in hyperfine python3 "${CC:-cc}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed" >&2
    exit 77
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${CC:-cc}" -std=c11 -O2 -o "$work/read_both" "$repo/bench/read_both.c"

python3 - "$work" <<'PY'
import os, random, struct, sys
def header(length):
    return (b"RIFF" + struct.pack("<I", (36 + length) & 0xFFFFFFFF) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 11025, 11025, 1, 8) + b"data" +
            struct.pack("<I", length))
work = sys.argv[1]
size = 50 * 1024 * 1024
noise = random.Random(5).randbytes(size)
changed = bytearray(noise)
changed[::3] = bytes(b ^ 0x11 for b in noise[::3])
for name, samples in [("noise", noise), ("same", noise), ("changed", changed)]:
    with open("%s/%s.wav" % (work, name), "wb") as f:
        f.write(header(size) + samples)
# The largest data a header holds, all of it a hole but one sample.
for name in ("large", "large-changed"):
    with open("%s/%s.wav" % (work, name), "wb") as f:
        f.write(header(2**31 - 44))
        f.truncate(2**31)
with open(work + "/large-changed.wav", "r+b") as f:
    f.seek(2**31 - 1000)
    f.write(b"\x80")
PY

pair() { printf '%q %q' "$work/$1.wav" "$work/$2.wav"; }
compare() { printf '%q -c -S %s' "$page" "$(pair "$1" "$2")"; }
yardstick() { printf '%q %s' "$work/read_both" "$(pair "$1" "$2")"; }

# The comparison ends with 200 where the files differ.
hyperfine --shell=none --ignore-failure --warmup 3 --runs 30 --export-json "$work/small.json" \
  --command-name "compared, 50 MB the same" "$(compare noise same)" \
  --command-name "read both, 50 MB the same" "$(yardstick noise same)" \
  --command-name "compared, 50 MB changed" "$(compare noise changed)" \
  --command-name "read both, 50 MB changed" "$(yardstick noise changed)"
hyperfine --shell=none --ignore-failure --warmup 1 --runs 5 --export-json "$work/large.json" \
  --command-name "compared, 2 GiB" "$(compare large large-changed)" \
  --command-name "read both, 2 GiB" "$(yardstick large large-changed)"

python3 - "$work/small.json" "$work/large.json" <<'PY'
import json, sys
results = [r for path in sys.argv[1:] for r in json.load(open(path))["results"]]
for compared, yardstick in zip(results[::2], results[1::2]):
    print("%s: %.2fx the yardstick (%.1f ms against %.1f ms)" % (
        compared["command"], compared["median"] / yardstick["median"],
        compared["median"] * 1000, yardstick["median"] * 1000))
PY
