#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# The same answers on every architecture: tonplot and tonplot-page cross-built
# with Debian's toolchains for each architecture named, run under qemu-user,
# and every answer of tests/same_answers.py compared byte for byte with the
# machine's own build's.
#
#   scripts/cross-check.sh [ARCH...]         in a fresh root of this machine's
#                                            Debian release (as root)
#   scripts/cross-check.sh --here [ARCH...]  on this machine, which it gives the
#                                            architectures and their packages
#
# The default is every architecture tried: i386 armhf arm64 s390x. The fresh
# root keeps the machine's apt architectures as they are; it is made with
# scripts/debian-root.sh, and gets the committed tree (a source tarball's
# whole tree).
set -euo pipefail
cd "$(dirname "$0")/.."

here=
if [ "${1:-}" = --here ]; then here=1; shift; fi
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i386 armhf arm64 s390x)

if [ -z "$here" ]; then
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  root=$(mktemp -d "${TMPDIR:-/var/tmp}/tonplot-cross.XXXXXX")
  remove_root() {
    if ! findmnt -rn -o TARGET | grep -q "^$root/"; then rm -rf "$root" "$root.debootstrap.log"; fi
  }
  trap remove_root EXIT
  scripts/debian-root.sh make "$release" "$root"
  mkdir -p "$root/src/tonplot"
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git archive HEAD | tar -x -C "$root/src/tonplot"
  else
    tar -c --exclude='./build*' . | tar -x -C "$root/src/tonplot"
  fi
  scripts/debian-root.sh run "$root" sh -c "cd /src/tonplot && scripts/cross-check.sh --here ${arches[*]}"
  exit
fi

packages=(g++ cmake ninja-build pkgconf python3 qemu-user-static libsdl2-dev libchafa-dev zlib1g-dev)
for arch in "${arches[@]}"; do
  dpkg --add-architecture "$arch"
  packages+=("crossbuild-essential-$arch" "libsdl2-dev:$arch" "libchafa-dev:$arch" "zlib1g-dev:$arch")
done
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" \
  >/dev/null

# Only the two programs: the tests are the package's and the test command's.
build() {  # build DIRECTORY [CMAKE OPTION...]
  local directory=$1
  shift
  cmake -S . -B "$directory" -G Ninja -DBUILD_TESTING=OFF "$@" >/dev/null
  ninja -C "$directory" tonplot tonplot-page >/dev/null
}
out=build-cross
build "$out/native"
tests/same_answers.py record "$out/answers-native" "$out/native"
compared=()
for arch in "${arches[@]}"; do
  triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
  build "$out/$arch" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$cpu" \
    -DCMAKE_CXX_COMPILER="$triplet-g++" -DPKG_CONFIG_EXECUTABLE="/usr/bin/$triplet-pkg-config"
  # qemu names the 32-bit x86 processor i386.
  tests/same_answers.py record "$out/answers-$arch" "$out/$arch" "qemu-${cpu/#i?86/i386}-static"
  compared+=("$out/answers-$arch")
done
tests/same_answers.py compare "$out/answers-native" "${compared[@]}"
