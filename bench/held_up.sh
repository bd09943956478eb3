#!/bin/bash
# held_up.sh BUILD_DIR TOCKWISE_EXE [pipewire|pulseaudio] [HOLD_MS]
#
# The whole program held up once (SIGSTOP for HOLD_MS, default 400) while it
# ticks at 240 per minute, as a machine too busy to run it would: are the
# ticks after it still on their beat? A private server of the ticktime rig
# (../shared/ticktime, or TICKTIME_DIR) with its null sink "cap"; the sink's
# monitor recorded and dated frame by frame (on PipeWire by pw_monitor_record
# from BUILD_DIR, natively, so that the recorder's own graph cycles cannot
# shift the recording; on PulseAudio from the server's latency reports).
# Prints the ticks before the hold-up against the grid fitted to them, and
# those after it against the same grid. A hold-up longer than the 200 ms a
# tick is handed over ahead makes the ticks due meanwhile late or lost; the
# rest must stay on the grid. Offsets are folded into half a beat either way
# (a tick 200 ms late at 240 a minute shows as 50 ms early).
# HELD=server holds up the sound server's daemon instead (pipewire, or
# pulseaudio), as a driver stuck in the kernel would: the ticks after it must
# come back on the same grid. HELD=pipewire-pulse holds up PipeWire's
# PulseAudio server alone (for a program that plays through it: start
# Tockwise through a wrapper that sets PIPEWIRE_REMOTE to no remote).
# "missing" counts the beats of the grid after the hold-up with no tick
# heard within half a beat of them.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: held_up.sh BUILD_DIR TOCKWISE_EXE [pipewire|pulseaudio] [HOLD_MS]}" && pwd)
EXE=$(readlink -f "${2:?tockwise executable}")
SERVER=${3:-pipewire}
HOLD_MS=${4:-400}
HELD=${HELD:-program}
. "$HERE/rig.sh"
rig_begin held-up "$SERVER"
rig_record 20
rig_display
TICKTIME_WORK=$W bash "$HERE/ticktime_launch.sh" "$EXE" 240 1 60 60 1 0 >/dev/null 2>"$W/program.err" &
prog=$!
sleep 1.5
bash "$TT/tockwise-start.sh"
sleep 8
/usr/bin/python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))' >"$W/held"
held=$prog
if [ "$HELD" = server ]; then
    held=${TICKTIME_PULSE_PID:-}
    [ "$SERVER" = pipewire ] && held=$TICKTIME_PW_PID
elif [ "$HELD" = pipewire-pulse ]; then
    held=$TICKTIME_PWPULSE_PID
fi
kill -STOP $held
sleep "$(echo "scale=3; $HOLD_MS / 1000" | bc)"
kill -CONT $held
wait $rec || true

/usr/bin/python3 - "$W" "$HOLD_MS" "$HERE" <<'PY'
import sys
import numpy as np
w, hold = sys.argv[1], float(sys.argv[2])
sys.path.insert(0, sys.argv[3])
from rig_recording import fit_grid, grid_phase, heard as heard_in
period = 250e6  # ns a beat
heard, _ = heard_in(w)
held = int(open(w + "/held").read())
before = heard[heard < held]
t0 = fit_grid(before, period)
# Ticks due while held up, or handed over too late for their frame, are late or lost.
affected = heard[(heard >= held) & (heard < held + hold * 1e6 + 500e6)]
after = heard[heard >= held + hold * 1e6 + 500e6]
rb, ra = grid_phase(before, t0, period) / 1e6, grid_phase(after, t0, period) / 1e6
print("before the hold-up: %d ticks, off the grid fitted to them %.3f..%.3f ms" % (len(before), rb.min(), rb.max()))
print("during it and half a second after: %d ticks, off that grid %s ms" % (
    len(affected), ", ".join("%+.3f" % x for x in grid_phase(affected, t0, period) / 1e6) or "-"))
slots = t0 + period * np.arange(np.ceil((held + hold * 1e6 - t0) / period), np.floor((heard[-1] - t0) / period) + 1)
missing = sum(1 for s in slots if np.min(np.abs(heard - s)) > period / 2)
print("after that: %d ticks, off that grid %+.3f..%+.3f ms; missing after the hold-up: %d of %d beats" % (
    len(after), ra.min(), ra.max(), missing, len(slots)))
PY
