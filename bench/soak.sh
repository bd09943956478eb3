#!/bin/bash
# soak.sh BUILD_DIR TOCKWISE_EXE [MINUTES] [pipewire|pulseaudio]
#
# An hour's practice on a troubled desktop: the real program ticks at 240 a
# minute for MINUTES (default 65) on a private server of the ticktime rig
# (../shared/ticktime, or TICKTIME_DIR) while the program is held up 300 ms
# every 20 s (SIGSTOP, as a busy machine would) and the server is restarted
# every 5 minutes (HOLD_EVERY, HOLD_MS, RESTART_EVERY in seconds and ms).
# The sink's monitor is recorded between restarts, each frame dated on the
# monotonic clock (bench/rig.sh). The grid is fitted to the ticks of the
# first minute; prints how many beats after it were missing more than 1.5 s
# away from any disturbance, and how many ticks lay more than 1 ms off the
# grid, with where they were.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: soak.sh BUILD_DIR TOCKWISE_EXE [MINUTES] [pipewire|pulseaudio]}" && pwd)
EXE=$(readlink -f "${2:?tockwise executable}")
MINUTES=${3:-65}
SERVER=${4:-pipewire}
HOLD_EVERY=${HOLD_EVERY:-20}
HOLD_MS=${HOLD_MS:-300}
RESTART_EVERY=${RESTART_EVERY:-300}
. "$HERE/rig.sh"
rig_begin soak "$SERVER"
mono() { /usr/bin/python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }
record() {  # SEGMENT SECONDS
    if [ "$SERVER" = pipewire ]; then
        "$BUILD/bench/pw_monitor_record" cap "$2" "$W/rec$1.raw" "$W/rec$1.log" --wait &
    else
        REC_CHUNK=48 /usr/bin/python3 "$HERE/picture_sound_record.py" cap.monitor "$2" "$W/rec$1.raw" "$W/rec$1.log" &
    fi
    rec=$!
}
rig_display
record 0 $((RESTART_EVERY + 30))
TICKTIME_WORK=$W bash "$HERE/ticktime_launch.sh" "$EXE" 240 0 60 60 1 0 >/dev/null 2>"$W/program.err" &
prog=$!
sleep 1.5
bash "$TT/tockwise-start.sh"
mono >"$W/started"
end=$(( $(date +%s) + MINUTES * 60 ))
next_hold=$(( $(date +%s) + HOLD_EVERY ))
next_restart=$(( $(date +%s) + RESTART_EVERY ))
segment=0
: >"$W/events"
while [ "$(date +%s)" -lt "$end" ]; do
    now=$(date +%s)
    if [ "$now" -ge "$next_restart" ]; then
        echo "restart $(mono)" >>"$W/events"
        kill $rec 2>/dev/null || true
        wait $rec 2>/dev/null || true
        "$RIG_ENV" stop "$W/server" >/dev/null 2>&1 || true
        "$RIG_ENV" start "$W/server" >/dev/null
        segment=$((segment + 1))
        record $segment $((RESTART_EVERY + 30))
        echo "back $(mono)" >>"$W/events"
        next_restart=$((now + RESTART_EVERY))
    elif [ "$now" -ge "$next_hold" ]; then
        echo "hold $(mono)" >>"$W/events"
        kill -STOP $prog
        sleep "$(echo "scale=3; $HOLD_MS / 1000" | bc)"
        kill -CONT $prog
        next_hold=$((now + HOLD_EVERY))
    fi
    sleep 0.2
done
kill $rec 2>/dev/null || true
wait $rec 2>/dev/null || true
kill -0 $prog 2>/dev/null || echo "the program had ended"
echo "what the program said:"; sed 's/^/  /' "$W/program.err" | sort | uniq -c | sort -rn | head

/usr/bin/python3 - "$W" "$segment" "$HERE" "$HOLD_MS" <<'PY'
import sys
import numpy as np
w, segments, hold = sys.argv[1], int(sys.argv[2]), float(sys.argv[4]) * 1e6
sys.path.insert(0, sys.argv[3])
from rig_recording import fit_grid, grid_phase, heard
period = 250e6
ticks = np.sort(np.concatenate([heard(w, "rec%d" % s)[0] for s in range(segments + 1)]))
started = int(open(w + "/started").read())
events = [(line.split()[0], int(line.split()[1])) for line in open(w + "/events")]
first = ticks[(ticks > started + 2e9) & (ticks < started + 60e9)]
t0 = fit_grid(first, period)
# A disturbance reaches from its start to its end (a hold-up: its length; a
# restart: until the server is back) and 1.5 s past it.
spans, start = [], None
for kind, t in events:
    if kind == "hold":
        spans.append((t, t + hold))
    elif kind == "restart":
        start = t
    elif kind == "back":
        spans.append((start, t))
near = lambda t: any(a - 0.1e9 <= t <= b + 1.5e9 for a, b in spans)
slots = t0 + period * np.arange(np.ceil((started + 2e9 - t0) / period), np.floor((ticks[-1] - t0) / period) + 1)
missing = [s for s in slots if np.min(np.abs(ticks - s)) > period / 2 and not near(s)]
# Where the recorder itself skipped graph cycles (pw_monitor_record notes
# them): a tick missing there may have played unrecorded.
gaps = []
for s in range(segments + 1):
    for line in open("%s/rec%d.log" % (w, s)):
        if line.startswith("# gap "):
            at, frames = int(line.split()[2]), int(line.split()[3])
            gaps.append((at, at + frames * 1e9 / 48000))
in_gap = lambda t: any(a - 20e6 <= t <= b + 20e6 for a, b in gaps)
off = grid_phase(ticks[ticks > started + 2e9], t0, period) / 1e6
far = [(t, o) for t, o in zip(ticks[ticks > started + 2e9], off) if abs(o) > 1.0]
minute = lambda t: (t - started) / 60e9
print("%d beats over %.1f minutes, %d hold-ups, %d restarts" % (
    len(slots), minute(slots[-1]), sum(k == "hold" for k, _ in events), sum(k == "restart" for k, _ in events)))
print("missing away from any disturbance: %d%s" % (len(missing), (" (minutes " + ", ".join(
    "%.2f" % minute(s) for s in missing[:20]) + ")") if missing else ""))
print("of those, where the recorder skipped cycles: %d (the recorder skipped %d times, %.1f ms in all)" % (
    sum(1 for s in missing if in_gap(s)), len(gaps), sum(b - a for a, b in gaps) / 1e6))
print("ticks more than 1 ms off the grid: %d%s" % (len(far), (": " + ", ".join(
    "%+.2f ms at %.2f min%s%s" % (o, minute(t), "" if near(t) else " (no disturbance near)",
                                  " (recorder gap)" if in_gap(t) else "") for t, o in far[:20]))
    if far else ""))
print("off the grid, all ticks: median %+.3f ms, p99 |x| %.3f ms" % (np.median(off), np.percentile(np.abs(off), 99)))
PY
