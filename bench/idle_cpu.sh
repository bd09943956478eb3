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
TT=${TICKTIME_DIR:-$(cd "$HERE/../../shared/ticktime" && pwd)}
EXE=$(readlink -f "${1:?usage: idle_cpu.sh TOCKWISE_EXE [pulseaudio|pipewire] [SECONDS]}")
SERVER=${2:-pulseaudio}
SECS=${3:-30}
W=$(mktemp -d /tmp/tockwise-idle.XXXXXX)
mkdir -p "$W/config"
ENV="$TT/pulse-env.sh"
[ "$SERVER" = pipewire ] && ENV="$TT/pipewire-env.sh"
eval "$("$ENV" start "$W/server")" >/dev/null
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$W/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$W/display" ] && break; sleep 0.1; done
display=$(cat "$W/display")
prog=
trap 'kill $prog $xvfb 2>/dev/null || true; "$ENV" stop "$W/server" >/dev/null 2>&1 || true; rm -rf "$W"' EXIT
env DISPLAY=":$display" XDG_CONFIG_HOME="$W/config" QT_QPA_PLATFORM=xcb "$EXE" >/dev/null 2>&1 &
prog=$!
sleep 1
total() { local t=0 f; for f in /proc/$prog/task/*/schedstat; do t=$((t + $(cut -d' ' -f1 "$f"))); done; echo $t; }
before=$(total)
sleep "$SECS"
after=$(total)
streams=$(pactl list short sink-inputs 2>/dev/null | wc -l)
echo "idle window on $SERVER, from its first second for $SECS s: $(echo "scale=3; ($after - $before) / ($SECS * 10000000)" | bc) % of a core; streams open at the end: $streams"
