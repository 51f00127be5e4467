#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
# A fresh minimal Debian root of another release, to try the set-up and the
# tests there as a new user of that release meets them (as root, on Debian).
#
#   scripts/debian-root.sh make RELEASE DIR [ARCH]
#                                               debootstrap a minbase root, of
#                                               this machine's architecture or
#                                               one its kernel runs (i386 on amd64)
#   scripts/debian-root.sh run DIR COMMAND...   run COMMAND inside it, with
#                                               proc, sys and dev mounted
#
# RELEASE is a debootstrap script name: bookworm, trixie or testing. The
# mirror is the one this machine's apt sources name for Debian.
set -euo pipefail

usage() {
  echo "usage: scripts/debian-root.sh make RELEASE DIR [ARCH] | run DIR COMMAND..." >&2
  exit 2
}

# The first Debian archive in the apt sources, one-line or deb822 form.
debian_mirror() {
  local line
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -r "$file" ] || continue
    while read -r line; do
      case "$line" in
        deb\ *) line=${line#deb } ;;
        URIs:*) line=${line#URIs:} ;;
        *) continue ;;
      esac
      for word in $line; do
        case "$word" in
          \[*) ;;
          */debian | */debian/) echo "${word%/}"; return ;;
        esac
      done
    done <"$file"
  done
  echo "no Debian mirror in the apt sources" >&2
  exit 1
}

make_root() {
  local release=$1 dir=$2 arch=${3:-}
  if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  fi
  debootstrap --variant=minbase ${arch:+--arch="$arch"} "$release" "$dir" "$(debian_mirror)" >"$dir.debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir.debootstrap.log"; exit 1; }
  # The root is every user's "/" inside it (a directory from mktemp is not).
  chmod 755 "$dir"
  # A testing mirror may carry a Release file past its Valid-Until date.
  echo 'Acquire::Check-Valid-Until "false";' >"$dir/etc/apt/apt.conf.d/99no-valid-until"
  # Inside the root, the host's own name must resolve (sshd, X clients).
  cp /etc/hosts "$dir/etc/hosts"
}

run_in_root() {
  local dir=$1
  shift
  mounted=()
  cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  }
  trap cleanup EXIT
  mount_into() {  # mount_into TARGET MOUNT ARGUMENTS...
    local target=$dir/$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
  }
  mount_into proc -t proc proc
  mount_into sys -t sysfs sys
  mount_into dev --rbind /dev
  mount --make-rslave "$dir/dev"
  mount_into dev/shm -t tmpfs -o mode=1777 shm
  mount_into run -t tmpfs -o mode=755 run
  mount_into tmp -t tmpfs -o mode=1777 tmp
  chroot "$dir" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${CI:+CI=$CI} "$@"
}

case "${1:-}" in
  make) [ $# -eq 3 ] || [ $# -eq 4 ] || usage; shift; make_root "$@" ;;
  run) [ $# -ge 3 ] || usage; shift; run_in_root "$@" ;;
  *) usage ;;
esac
