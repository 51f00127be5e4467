#!/usr/bin/env bash
# Start-up benchmark of the console phase: the whole-process time of the report
# path (report, prompt, end of input read as Esc) against a plain C++ program
# that prints the same lines, in one hyperfine run. Also checks that the
# executable links neither SDL nor chafa, which only the display modules load.
#
# Usage: bench/startup.sh [BUILD_DIR [WAV]]   (defaults: build, examples/chirp.wav)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
wav="${2:-$repo/examples/chirp.wav}"
tonplot="$build/tonplot"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ldd "$tonplot" | grep -Ei 'sdl|chafa|glib'; then
  echo "FAIL: $tonplot links display libraries" >&2
  exit 1
fi
echo "ok: $tonplot links no display library"

plain="$build/bench/plain_report"
if [[ ! -x "$plain" ]]; then
  plain="$work/plain_report"
  "${CXX:-c++}" -std=c++20 -O2 -o "$plain" "$repo/bench/plain_report.cc"
fi

# Both must print the same text, or the comparison means nothing.
"$tonplot" "$wav" </dev/null >"$work/tonplot.out"
"$plain" "$wav" </dev/null >"$work/plain.out"
if ! cmp -s "$work/tonplot.out" "$work/plain.out"; then
  echo "FAIL: the outputs differ:" >&2
  diff "$work/tonplot.out" "$work/plain.out" >&2 || true
  exit 1
fi

# Without a shell in between, hyperfine gives each run /dev/null as its input.
hyperfine --shell=none --warmup 20 --runs 300 --output pipe \
  --export-markdown "$work/startup.md" \
  --command-name "tonplot $(basename "$wav")" "$(printf '%q %q' "$tonplot" "$wav")" \
  --command-name "plain C++ program" "$(printf '%q %q' "$plain" "$wav")"
cat "$work/startup.md"
