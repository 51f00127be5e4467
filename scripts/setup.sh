#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# Sets up a Debian machine (12, 13 or testing) for tonplot and then either
# runs the tool on the bundled example (run) or runs every test (test). It
# installs the Debian packages that are missing (as root, or through sudo),
# then builds. The tests end with the Debian package: built from the
# committed tree, checked by lintian, installed, and the installed program
# run by its autopkgtest; then i386's and s390x's answers are compared with
# this machine's (scripts/cross-check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  run | test) ;;
  *) echo "usage: scripts/setup.sh run|test" >&2; exit 2 ;;
esac

# An entry is a package, or the names one package has on different releases
# joined by "|" (the first the release has is taken). An entry ending in "?"
# is optional: where the release has none of its names, what needs it says so
# and is skipped.
build_packages=(g++ cmake ninja-build pkg-config libsdl2-dev libchafa-dev zlib1g-dev)
# What the tests build with and check the tree with (git lists the committed
# files), what the end-to-end tests drive the real program with (Xvfb and
# xterm need the base fonts; sway, grim and wtype are a headless Wayland
# desktop, its screenshots and its keys), the tools whose files the tests
# read, the benchmark library (the benchmarks are built with the tests, so
# they keep building), hyperfine (which runs two of them) and valgrind
# (callgrind counts the terminal benchmarks' instructions; the frame
# benchmark is built with its header), clang with
# libFuzzer for the fuzz targets, what builds, checks, installs and tests the
# package, the desktop entry's validator, the file managers' thumbnail
# services the thumbnailer is tested under (tumbler over D-Bus, GNOME's
# factory in bubblewrap), and debootstrap for the root the other
# architectures are built and run in.
test_packages=(libgtest-dev python3 git clang-format clang-tidy tmux screen xvfb xauth xfonts-base
  xdotool x11-utils imagemagick xterm kitty sox ffmpeg util-linux strace sway grim wtype libbenchmark-dev
  "hyperfine?" valgrind clang "libclang-rt-dev|libclang-rt-14-dev" build-essential debhelper dpkg-dev lintian
  autopkgtest groff-base man-db desktop-file-utils tumbler "dbus-daemon|dbus" libglib2.0-bin bubblewrap
  python3-gi "gir1.2-gnomedesktop-3.0?" debootstrap)

wanted=("${build_packages[@]}")
[ "$mode" = test ] && wanted+=("${test_packages[@]}")

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
known() { [ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]; }

# Only when something is missing are the package lists read: they may be
# absent or stale on a fresh machine.
unresolved=()
for entry in "${wanted[@]}"; do
  names=${entry%\?}
  found=
  for name in ${names//|/ }; do installed "$name" && found=1 && break; done
  [ -n "$found" ] || unresolved+=("$entry")
done
missing=()
if [ ${#unresolved[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get update -qq
  for entry in "${unresolved[@]}"; do
    names=${entry%\?}
    chosen=
    for name in ${names//|/ }; do known "$name" && chosen=$name && break; done
    if [ -n "$chosen" ]; then
      missing+=("$chosen")
    elif [ "$entry" != "$names" ]; then
      echo "Not packaged for this release, so left out: ${names//|/ or }"
    else
      echo "No package ${names//|/ or } for this release; tonplot needs it." >&2
      exit 1
    fi
  done
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# Warnings are errors in CI; elsewhere a newer compiler's new warning should
# not stop a build.
werror=OFF
[ -n "${CI:-}" ] && werror=ON

configure() {  # configure DIRECTORY [CMAKE OPTION...]
  local directory=$1
  shift
  cmake -S . -B "$directory" -G Ninja -DTONPLOT_WERROR=$werror "$@" >/dev/null
}
build() {  # build DIRECTORY [CMAKE OPTION...]
  configure "$@"
  ninja -C "$1"
}

if [ "$mode" = run ]; then
  build build
  exec build/tonplot examples/chirp.wav
fi

# The checks and the tests are ctest's (labels check, lint, unit, e2e, fuzz).
# The checks read the committed sources in a clone, all of them in an
# unpacked source tarball; the tree is packaged the same way below.
in_clone=
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] && in_clone=1
[ -n "$in_clone" ] || echo "Not a git clone: checking every source in the tree."
run_tests() {  # run_tests DIRECTORY [CTEST OPTION...]
  local directory=$1
  shift
  ctest --test-dir "$directory" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
}
echo "Format: $(clang-format --version)"
configure build -DBUILD_TESTING=ON -DTONPLOT_BENCHMARKS=ON
# The format and the layers need no build, so they fail first.
run_tests build -L check
ninja -C build
echo "Lint: $(clang-tidy --version | grep -o 'LLVM version [0-9.]*')"
run_tests build -LE check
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
if [ -n "$in_clone" ]; then
  git archive HEAD | tar -x -C "$package_dir/tonplot"
else
  tar -c --exclude='./build*' . | tar -x -C "$package_dir/tonplot"
fi
(cd "$package_dir/tonplot" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b >../build.log 2>&1) ||
  { tail -40 "$package_dir/build.log"; exit 1; }
lintian --fail-on error,warning "$package_dir"/tonplot_*.changes
# autopkgtest installs the package and what its tests depend on, then runs
# debian/tests against /usr/bin/tonplot.
(cd "$package_dir/tonplot" && "${as_root[@]}" autopkgtest ./ ../tonplot_*.deb -- null)

# The other architectures: one 32-bit and one big-endian by default, cross-built
# in a fresh root and run under qemu-user, their answers compared byte for byte
# with this machine's. TONPLOT_CROSS_ARCHES names others ("i386 armhf arm64
# s390x" for every one tried), or none.
read -ra cross_arches <<<"${TONPLOT_CROSS_ARCHES-i386 s390x}"
if [ ${#cross_arches[@]} -gt 0 ]; then
  "${as_root[@]}" scripts/cross-check.sh "${cross_arches[@]}"
else
  echo "TONPLOT_CROSS_ARCHES is empty: no other architecture is compared."
fi

# Last, so that its summary closes the run. The checks would read the same
# sources again, so only the tests run.
build build-sanitize -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Debug -DTONPLOT_SANITIZE=ON
run_tests build-sanitize -LE 'check|lint'
