#!/usr/bin/env bash
# Sets up a Debian 12 machine for tonplot and then either runs the tool on the
# bundled example (run) or runs every test (test). It installs the Debian
# packages that are missing (as root, or through sudo), then builds.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  run | test) ;;
  *) echo "usage: scripts/setup.sh run|test" >&2; exit 2 ;;
esac

build_packages=(g++ cmake ninja-build pkg-config libsdl2-dev libchafa-dev zlib1g-dev
  libgtest-dev python3)
# What the end-to-end tests drive the real program with (Xvfb and xterm need
# the base fonts), the tools whose files the tests read, the formatter, the
# benchmark library (the benchmarks are built with the tests, so they keep
# building), and clang with libFuzzer for the fuzz targets.
test_packages=(tmux xvfb xauth xfonts-base xdotool x11-utils imagemagick xterm sox ffmpeg util-linux
  clang-format clang-tidy kitty strace libbenchmark-dev clang libclang-rt-14-dev)

wanted=("${build_packages[@]}")
[ "$mode" = test ] && wanted+=("${test_packages[@]}")

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# Warnings are errors in CI; elsewhere a newer compiler's new warning should
# not stop a build.
werror=OFF
[ -n "${CI:-}" ] && werror=ON

build() {  # build DIRECTORY [CMAKE OPTION...]
  local directory=$1
  shift
  cmake -S . -B "$directory" -G Ninja -DTONPLOT_WERROR=$werror "$@" >/dev/null
  ninja -C "$directory"
}

if [ "$mode" = run ]; then
  build build
  exec build/tonplot examples/chirp.wav
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror
fi
build build -DTONPLOT_BENCHMARKS=ON
# The naming style and the bug-prone patterns, over every source the build
# compiles but the benchmarks, which follow Google Benchmark's own idioms.
git ls-files -z '*.cc' ':!bench' | xargs -0 run-clang-tidy -p build -quiet >/dev/null 2>build/clang-tidy.log ||
  { sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log | grep -A3 -E 'error:|warning:'; exit 1; }
ctest --test-dir build --output-on-failure -j "$(nproc)"
# Each fuzz target searches for new inputs for a short, fixed time from its seed
# corpus; any finding fails the run, its input left in build-fuzz/.
fuzz_targets=(inspect viewer keys term_frame)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTONPLOT_FUZZ=ON \
  -DTONPLOT_WERROR=$werror >/dev/null
ninja -C build-fuzz "${fuzz_targets[@]/#/fuzz_}"
for target in "${fuzz_targets[@]}"; do
  mkdir -p "build-fuzz/found-$target"
  build-fuzz/fuzz/fuzz_$target -max_total_time=30 -timeout=10 -artifact_prefix=build-fuzz/ \
    "build-fuzz/found-$target" "fuzz/corpus/$target" 2>"build-fuzz/fuzz-$target.log" ||
    { tail -n 40 "build-fuzz/fuzz-$target.log"; exit 1; }
  echo "fuzz_$target: $(grep -o 'Done [0-9]* runs' "build-fuzz/fuzz-$target.log"), no finding"
done
build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTONPLOT_SANITIZE=ON
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
