#!/bin/bash
# idle_cpu.sh TOCKWISE_EXE [pulseaudio|pipewire] [SECONDS]
#
# What the window costs while nothing sounds: Tockwise started under Xvfb
# with fresh settings, beside a private sound server of the ticktime rig
# (../shared/ticktime, or TICKTIME_DIR), and its CPU (all threads, from
# /proc/PID/task/*/schedstat) counted from the first second after start for
# SECONDS (default 30). Also says whether it opened a stream meanwhile.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
EXE=$(readlink -f "${1:?usage: idle_cpu.sh TOCKWISE_EXE [pulseaudio|pipewire] [SECONDS]}")
SERVER=${2:-pulseaudio}
SECS=${3:-30}
. "$HERE/rig.sh"
rig_begin tockwise-idle "$SERVER"
mkdir -p "$W/config"
rig_display
env XDG_CONFIG_HOME="$W/config" QT_QPA_PLATFORM=xcb "$EXE" >/dev/null 2>&1 &
prog=$!
sleep 1
total() { local t=0 f; for f in /proc/$prog/task/*/schedstat; do t=$((t + $(cut -d' ' -f1 "$f"))); done; echo $t; }
before=$(total)
sleep "$SECS"
after=$(total)
streams=$(pactl list short sink-inputs 2>/dev/null | wc -l)
echo "idle window on $SERVER, from its first second for $SECS s: $(echo "scale=3; ($after - $before) / ($SECS * 10000000)" | bc) % of a core; streams open at the end: $streams"
