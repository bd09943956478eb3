#!/usr/bin/env bash
# Installs what is missing, builds Tockwise in Release and starts it.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
Usage: scripts/run.sh [PROGRAM-OPTION]...

Installs the Debian packages that building and running need (scripts/deps.sh),
builds Tockwise in Release into build/release and starts it. Any option is
passed on to the program; "scripts/run.sh -- --help" shows the program's own.
USAGE
    exit 0 ;;
  --) shift ;;
esac
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTOCKWISE_TESTS=OFF -DTOCKWISE_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
exec build/release/app/tockwise "$@"
