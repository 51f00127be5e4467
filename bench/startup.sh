#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# Start-up benchmark of the console phase: the whole-process time of the report
# path (report, prompt, end of input read as Esc) against a dynamically linked
# C program that prints the same lines, in one hyperfine run, as a ratio of
# the medians (steadier than the means on a busy machine); and
# the peak resident memory of both. Also checks that the executable links
# nothing but the C library: neither SDL nor chafa, which only the display
# modules load, nor the C++ run-time, which is linked in and kept private
# (a build with -DTONPLOT_STATIC_RUNTIME=OFF, as the Debian package is, links
# the shared C++ run-time as well, and is measured as it is).
#
# Usage: bench/startup.sh [BUILD_DIR [WAV]]   (defaults: build, examples/chirp.wav)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
wav="${2:-$repo/examples/chirp.wav}"
tonplot="$build/tonplot"

if ! command -v hyperfine >/dev/null; then
  echo "skipped: hyperfine, which times the runs, is not installed" >&2
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A display module must bind the C++ library to its own copy: the program
# exports its own functions only, none of the C++ run-time's. A build with
# the shared run-time (-DTONPLOT_STATIC_RUNTIME=OFF) links it, and shares it
# with the modules; it still defines none of the run-time's own functions.
foreign='sdl|chafa|glib'
runtime_symbols='__cxa|__gxx|_Unwind|_Zn[wa]|_Zd[la]'
allowed='the C library'
if grep -qx 'TONPLOT_STATIC_RUNTIME:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
  allowed='the C and C++ run-times'
else
  foreign+='|stdc\+\+|libgcc'
  runtime_symbols="_ZN?K?St|_ZSt|$runtime_symbols"
fi
if ldd "$tonplot" | grep -Ei "$foreign"; then
  echo "FAIL: $tonplot links more than $allowed" >&2
  exit 1
fi
echo "ok: $tonplot links only $allowed"
if nm -D --defined-only "$tonplot" | grep -E " ($runtime_symbols)"; then
  echo "FAIL: $tonplot exports C++ run-time symbols" >&2
  exit 1
fi
echo "ok: $tonplot exports none of the C++ run-time"

plain="$build/bench/plain_report"
if [[ ! -x "$plain" ]]; then
  plain="$work/plain_report"
  "${CC:-cc}" -std=c11 -O2 -o "$plain" "$repo/bench/plain_report.c"
fi

# Both must print the same text, or the comparison means nothing: on the file
# timed, and on the file's header with the shortest data chunk the program
# accepts and with one at the last place it searches.
{ head -c 36 "$wav"; printf 'data\0\0\0\0'; } >"$work/shortest.wav"
{ head -c 36 "$wav"; head -c 1019 /dev/zero; printf 'data\0\0\0\0'; } >"$work/last-place.wav"
for file in "$wav" "$work/shortest.wav" "$work/last-place.wav"; do
  "$tonplot" "$file" </dev/null >"$work/tonplot.out"
  "$plain" "$file" </dev/null >"$work/plain.out" || true
  if ! cmp -s "$work/tonplot.out" "$work/plain.out"; then
    echo "FAIL: the outputs differ on $(basename "$file"):" >&2
    diff "$work/tonplot.out" "$work/plain.out" >&2 || true
    exit 1
  fi
done

# Without a shell in between, hyperfine gives each run /dev/null as its input.
hyperfine --shell=none --warmup 20 --runs 300 --output pipe \
  --export-markdown "$work/startup.md" --export-json "$work/startup.json" \
  --command-name "tonplot $(basename "$wav")" "$(printf '%q %q' "$tonplot" "$wav")" \
  --command-name "plain C program" "$(printf '%q %q' "$plain" "$wav")"
cat "$work/startup.md"

peak_kb() { /usr/bin/time -f %M "$@" </dev/null 2>&1 >/dev/null; }
python3 - "$work/startup.json" "$(peak_kb "$tonplot" "$wav")" "$(peak_kb "$plain" "$wav")" <<'PY'
import json, sys
tonplot, plain = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"report path: {tonplot / plain:.2f}x the plain C program "
      f"({tonplot * 1e3:.2f} ms against {plain * 1e3:.2f} ms)")
print(f"peak RSS: tonplot {int(sys.argv[2]) / 1024:.2f} MB, plain C program {int(sys.argv[3]) / 1024:.2f} MB")
PY
