#!/usr/bin/env bash
# Installs what the Linux build and its tests need and this Debian or Ubuntu machine lacks,
# together with any packages named as arguments: apt-get update, then apt-get install -y,
# through sudo when not run as root. Does nothing when everything is there.
#
#   tools/deps.sh [PACKAGE...]
set -euo pipefail

need=("$@")
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v iconv >/dev/null || need+=(libc-bin)
command -v man >/dev/null || need+=(man-db)
command -v groff >/dev/null || need+=(groff-base)
[ ${#need[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "tools/deps.sh: installing ${need[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
