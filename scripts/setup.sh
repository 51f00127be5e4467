#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# Sets up a Debian 12 machine for tonplot and then either runs the tool on the
# bundled example (run) or runs every test (test). It installs the Debian
# packages that are missing (as root, or through sudo), then builds. The tests
# end with the Debian package: built from the committed tree, checked by
# lintian, installed, and the installed program run.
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
# the base fonts; sway, grim and wtype are a headless Wayland desktop, its
# screenshots and its keys), the tools whose files the tests read, the
# formatter, the benchmark library and hyperfine (the benchmarks are built with
# the tests, so they keep building), clang with libFuzzer for the fuzz targets,
# and what builds, checks and reads the package.
test_packages=(tmux xvfb xauth xfonts-base xdotool x11-utils imagemagick xterm sox ffmpeg util-linux
  clang-format clang-tidy kitty strace libbenchmark-dev hyperfine clang libclang-rt-14-dev debhelper
  dpkg-dev lintian groff-base man-db sway grim wtype)

wanted=("${build_packages[@]}")
[ "$mode" = test ] && wanted+=("${test_packages[@]}")

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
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
  python3 scripts/check-layers.py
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

# The package, from a copy of the committed tree that sees no build directory.
# Its build skips the tests the same sources just passed; the installed
# program is what is tested here.
package_dir=$(mktemp -d)
trap 'rm -rf "$package_dir"' EXIT
# apt reads a local package as its own unprivileged user.
chmod 755 "$package_dir"
mkdir "$package_dir/tonplot"
git archive HEAD | tar -x -C "$package_dir/tonplot"
(cd "$package_dir/tonplot" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b >../build.log 2>&1) ||
  { tail -40 "$package_dir/build.log"; exit 1; }
lintian --fail-on error,warning "$package_dir"/tonplot_*.deb
# --reinstall: a tonplot of the same version may already be installed.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --reinstall \
  "$package_dir"/tonplot_*.deb >/dev/null
python3 tests/e2e/e2e_pty_console.py /usr/bin/tonplot
env -u DISPLAY -u WAYLAND_DISPLAY python3 tests/e2e/e2e_terminal.py /usr/bin/tonplot -k test_first_page_and_esc

# Last, so that its summary closes the run.
build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTONPLOT_SANITIZE=ON
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
