#!/bin/bash
# Ticks through a PulseAudio null sink (paced by the system clock, like a
# sound card by its crystal), records its monitor sample for sample and
# measures the onsets against a regular grid. The server is the tests'
# private one (tests/servers/pulse-server.sh): nothing of a real session is
# touched, and it is stopped by the pid it was started with.
# Usage: bench/sound_bench_pulse.sh build/bench/sound_bench [seconds]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
bench=${1:?sound_bench}; seconds=${2:-60}
out=$(mktemp -d)
server="$HERE/../tests/servers/pulse-server.sh"
rec=
trap 'kill $rec 2>/dev/null || true; "$server" stop "$out/server"; rm -rf "$out"' EXIT
"$server" start "$out/server"
folder=$(cat "$out/server")
if [ -e "$folder/unavailable" ]; then exit 1; fi
export PULSE_SERVER="unix:$folder/native" PULSE_SINK=tockwise_test
parec -d tockwise_test.monitor --format=float32le --rate=48000 --channels=1 --raw >"$out/rec.raw" &
rec=$!
QT_QPA_PLATFORM=offscreen SOUND_BENCH_DEVICE=pulseaudio "$bench" "$seconds" 2>/dev/null | tail -1
kill $rec; wait $rec 2>/dev/null || true
rec=
"$bench" --analyse "$out/rec.raw" 2>/dev/null
