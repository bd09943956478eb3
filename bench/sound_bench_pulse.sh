#!/bin/bash
# Ticks through a PulseAudio null sink (paced by the system clock, like a
# sound card by its crystal), records its monitor sample for sample and
# measures the onsets against a regular grid.
# Usage: bench/sound_bench_pulse.sh build/bench/sound_bench [seconds]
set -euo pipefail
bench=${1:?sound_bench}; seconds=${2:-60}
export XDG_RUNTIME_DIR=$(mktemp -d)
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=tockwise_bench rate=48000 channels=1" 2>/dev/null
sleep 1
out=$(mktemp -d)
parec -d tockwise_bench.monitor --format=float32le --rate=48000 --channels=1 --raw >"$out/rec.raw" &
rec=$!
QT_QPA_PLATFORM=offscreen PULSE_SINK=tockwise_bench SOUND_BENCH_DEVICE=pulseaudio "$bench" "$seconds" 2>/dev/null | tail -1
kill $rec; wait $rec 2>/dev/null || true
pulseaudio --kill 2>/dev/null || true
"$bench" --analyse "$out/rec.raw" 2>/dev/null
rm -rf "$out" "$XDG_RUNTIME_DIR"
