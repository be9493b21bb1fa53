#!/usr/bin/env bash
# Cross-builds Lumarin.exe and its tests with MinGW-w64 and runs the tests under Wine.
#   bash tests/win/run.sh [build folder]      (default: build-win beside the sources)
# Needs g++-mingw-w64-x86-64-posix, wine, wine64 and googletest (its sources in
# /usr/src/googletest, cross-built here) and locales (the ja_JP sources, for code page 932).
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
build=${1:-build-win}
# Bounded: the machine may be shared (LUMARIN_JOBS overrides).
jobs=${LUMARIN_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}

mkdir -p "$build"
build=$(cd "$build" && pwd)
case "$src/" in "$build"/*)
  echo "run.sh: $build holds the sources; give a build folder of its own" >&2
  exit 2
  ;;
esac
rm -rf "$build"
mkdir -p "$build"

# One Wine prefix per run, inside the build folder; nothing of the user's is touched.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine || command -v wine64)

stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

start=$SECONDS
# The server first, kept up for the whole run, so that the system processes that the
# prefix starts live as long as it does. Started later by a test's own program, they
# would hold its output pipe open, and the run that waits for it would wait in vain.
mkdir -p "$WINEPREFIX"
wineserver -p
# The prefix is made while GoogleTest builds (about 15 s each).
timeout 300 "$wine" wineboot --init </dev/null >"$build/wineboot.log" 2>&1 &
boot=$!

echo "-- GoogleTest for Windows from /usr/src/googletest"
# Built as it comes: CI's CXXFLAGS (-Werror) are for our code.
CXXFLAGS= cmake -S /usr/src/googletest -B "$build/googletest" \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$build/googletest-install" \
  >"$build/googletest.log" 2>&1
cmake --build "$build/googletest" -j "$jobs" >>"$build/googletest.log" 2>&1
cmake --install "$build/googletest" >>"$build/googletest.log" 2>&1

if ! wait "$boot"; then
  cat "$build/wineboot.log" >&2
  echo "wineboot failed" >&2
  exit 1
fi
# The persistent server also keeps each start of a Windows program near 0.1 s.

echo "-- Lumarin.exe and the tests"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
  -DGTest_DIR="$build/googletest-install/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j "$jobs"

echo "-- tests under Wine"
timeout 900 ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"

echo "-- zip"
(cd "$build" && timeout 300 cpack -G ZIP >/dev/null)
ls "$build"/lumarin-*-win64.zip
echo "-- Windows step took $((SECONDS - start)) s"
