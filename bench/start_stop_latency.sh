#!/bin/bash
# start_stop_latency.sh BUILD_DIR TOCKWISE_EXE [pulseaudio|pipewire] [BPM...]
#
# How soon START and STOP are heard, Tockwise and GTick side by side. A
# private server of the ticktime rig (../shared/ticktime, or TICKTIME_DIR)
# with its null sink "cap"; its monitor is recorded and each frame dated on
# the monotonic clock (on PipeWire natively by pw_monitor_record from
# BUILD_DIR, dated by its graph cycles; on PulseAudio from the server's
# latency reports, read a millisecond at a time). Each program in turn, in
# one server session, at each tempo (default 60 and 240): START pressed with
# real X input under Xvfb (a click on Tockwise's button; Ctrl+S in GTick),
# a few seconds of ticking, STOP the same way; the run measured is each
# program's second (a short one first, as a player warms up). The moment of a press is
# taken on the monotonic clock just before xdotool runs. Prints, per program:
#   start   START -> the first tick's onset ("less a beat": Tockwise's first
#           tick is due a beat after START; GTick's is due at START itself,
#           but on a PulseAudio null sink its new stream starts too late
#           for it, and the first heard is the one a beat later)
#   onset   STOP -> the onset of the last tick after it (- if none)
#   sound   STOP -> the last audible frame
# REPEAT=n runs the whole set n times and adds the medians.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: start_stop_latency.sh BUILD_DIR TOCKWISE_EXE [pulseaudio|pipewire] [BPM...]}" && pwd)
EXE=$(readlink -f "${2:?tockwise executable}")
SERVER=${3:-pulseaudio}
shift 3 || shift $#
BPMS=${*:-60 240}
REPEAT=${REPEAT:-1}
# TOGGLE="X Y": for Tockwise, the "STOP" press clicks there instead (Play
# Ticks: "120 32"), and STOP follows 3.5 s later; "onset" and "sound" then
# tell how soon the change is heard.
TOGGLE=${TOGGLE:-}
RUN_SECS=${RUN_SECS:-5}
. "$HERE/rig.sh"
rig_begin start-stop "$SERVER"
n_bpm=$(echo $BPMS | wc -w)
rig_record $(( REPEAT * n_bpm * 2 * (RUN_SECS + 12) + 10 ))
rig_display
sleep 3  # a new null sink first renders what it had rendered ahead

mono() { /usr/bin/python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }
# Runs `xdotool ARGS...` and prints the monotonic time just before it ran:
# the input reaches the program after that, so a latency is never
# understated (xdotool's own start, some milliseconds, counts against both).
press() { /usr/bin/python3 -c 'import subprocess, sys, time
t = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
subprocess.run(["xdotool"] + sys.argv[1:], check=True)
print(t)' "$@"; }
window() { for _ in $(seq 100); do w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1); [ -n "$w" ] && { echo "$w"; return; }; sleep 0.1; done; }

: >"$W/runs"
for r in $(seq "$REPEAT"); do
    for bpm in $BPMS; do
        order="tockwise gtick"
        [ $((r % 2)) -eq 0 ] && order="gtick tockwise"
        for p in $order; do
            if [ "$p" = tockwise ]; then
                TICKTIME_WORK=$W bash "$HERE/ticktime_launch.sh" "$EXE" "$bpm" 1 60 60 1 0 >/dev/null 2>&1 &
                prog=$!
                win=$(window '^Tockwise$')
                sleep 2
                xdotool mousemove --window "$win" 282 122
                sleep 0.2
                # The first START after the window opens ticks on the
                # event the beat timer had scheduled; every later one a
                # beat after it: the run measured is the second.
                press click 1 >/dev/null; sleep 1.5; press click 1 >/dev/null; sleep 1.5
                start=$(press click 1)
                sleep "$RUN_SECS"
                if [ -n "$TOGGLE" ]; then
                    # A setting changed during the run instead of STOP: the
                    # ticks it silences must not be heard from the next one due.
                    xdotool mousemove --window "$win" $TOGGLE
                    sleep 0.2
                    stop=$(press click 1)
                    sleep 3.5
                    xdotool mousemove --window "$win" 282 122
                    sleep 0.2
                    press click 1 >/dev/null
                else
                    stop=$(press click 1)
                fi
            else
                TICKTIME_WORK=$W bash "$TT/gtick-launch.sh" "$bpm" >/dev/null 2>&1 &
                prog=$!
                win=$(window 'GTick')
                sleep 2
                xdotool windowfocus --sync "$win" 2>/dev/null || true
                xdotool mousemove --window "$win" 5 5
                sleep 0.2
                press key --clearmodifiers ctrl+s >/dev/null; sleep 1.5
                press key --clearmodifiers ctrl+s >/dev/null; sleep 1.5
                start=$(press key --clearmodifiers ctrl+s)
                sleep "$RUN_SECS"
                stop=$(press key --clearmodifiers ctrl+s)
            fi
            sleep 2
            kill $prog 2>/dev/null || true
            wait $prog 2>/dev/null || true
            prog=
            echo "$p $bpm $start $stop" >>"$W/runs"
            sleep 1
        done
    done
done
kill $rec 2>/dev/null || true
wait $rec 2>/dev/null || true

echo "server=$SERVER load: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$W" "$HERE" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from rig_recording import RATE as rate, load, onsets
rec, c, _ = load(w)
audible = np.flatnonzero(np.abs(rec) > 0.01)
heard = c + onsets(rec) * 1e9 / rate
last_audible = c + audible * 1e9 / rate
rows = {}
print("%-9s %4s %10s %12s %10s %10s" % ("program", "/min", "start ms", "less a beat", "onset ms", "sound ms"))
for line in open(w + "/runs"):
    p, bpm, start, stop = line.split()
    bpm, start, stop = int(bpm), int(start), int(stop)
    beat = 60e3 / bpm
    first = heard[heard > start]
    s = (first[0] - start) / 1e6 if len(first) else float("nan")
    less = s - beat
    after = heard[(heard > stop) & (heard < stop + 3e9)]
    o = (after[-1] - stop) / 1e6 if len(after) else float("nan")
    a = last_audible[(last_audible > stop) & (last_audible < stop + 3e9)]
    snd = (a[-1] - stop) / 1e6 if len(a) else float("nan")
    rows.setdefault((p, bpm), []).append((s, less, o, snd))
    print("%-9s %4d %10.1f %12.1f %10s %10s" % (p, bpm, s, less, "-" if np.isnan(o) else "%.1f" % o,
                                                  "-" if np.isnan(snd) else "%.1f" % snd))
if any(len(v) > 1 for v in rows.values()):
    print("medians:")
    for (p, bpm), v in sorted(rows.items()):
        m = np.nanmedian(np.array(v), axis=0)
        print("%-9s %4d %10.1f %12.1f %10.1f %10.1f" % (p, bpm, *m))
PY
