#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMENFOLD_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
# Checked: every test runs with the lock order checked and freed entries in quarantine.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DLUMENFOLD_CHECKS=ON >/dev/null
cmake --build "$build"
# Tests always get a virtual display of their own, whatever display the caller has. They share it:
# tests that drive the focus, the cursor or read the screen hold a resource lock (tests/CMakeLists.txt).
LUMENFOLD_OWN_DISPLAY=1 "$build/wine-session.sh" \
  ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 300 "$@"
