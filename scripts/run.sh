#!/usr/bin/env bash
# Installs what is missing, builds Tockwise in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTOCKWISE_TESTS=OFF -DTOCKWISE_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
exec build/release/app/tockwise "$@"
