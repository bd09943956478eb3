#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once plainly, once
# under AddressSanitizer and UndefinedBehaviorSanitizer. No display and no
# sound card needed. Then builds the Debian package and checks it.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
Usage: scripts/test.sh

Installs the Debian packages that building, the tests and packaging need
(scripts/deps.sh), builds and runs every test in build/test, then again
under AddressSanitizer and UndefinedBehaviorSanitizer in build/asan, then
builds the Debian package and checks it (scripts/check-package.sh). Needs no
display, no sound card and no session bus: the tests start private ones.
USAGE
    exit 0 ;;
  "") ;;
  *) echo "test.sh takes no arguments (try --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
scripts/deps.sh test package

export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
jobs="$(nproc)"

echo "== tests =="
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOCKWISE_BENCH=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer =="
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTOCKWISE_SANITIZE=ON -DTOCKWISE_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

echo "== the Debian package =="
scripts/check-package.sh
