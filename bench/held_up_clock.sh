#!/bin/bash
# held_up_clock.sh BUILD_DIR TOCKWISE_EXE [MORE_EXE...]
#
# A one-minute count-down (60 ticks a minute, ticks on, no warning) with the
# whole program stopped once (SIGSTOP) for HOLD_MS (default 3000) at AT_S
# seconds (default 20) after START: when is the finish heard, counted from
# the click on START? Its moment is 59 to 59.5 s after START (the clock's
# half-second grid is not re-phased by START) plus the output's latency,
# whatever held the program up; a clock that counts its handler's calls
# instead hears it HOLD_MS later. Each executable is measured in turn on one
# private server of the ticktime rig (../shared/ticktime, or TICKTIME_DIR;
# SERVER=pulseaudio by default, or pipewire) with its null sink "cap"
# recorded and dated frame by frame (see rig.sh); the figures are printed
# side by side. The finish is the first sound after 50 s that is off the
# ticks' grid (the ticks fall silent with it).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: held_up_clock.sh BUILD_DIR TOCKWISE_EXE [MORE_EXE...]}" && pwd)
shift
[ $# -ge 1 ] || { echo "usage: held_up_clock.sh BUILD_DIR TOCKWISE_EXE [MORE_EXE...]" >&2; exit 2; }
SERVER=${SERVER:-pulseaudio}
HOLD_MS=${HOLD_MS:-3000}
AT_S=${AT_S:-20}
. "$HERE/rig.sh"
rig_begin held-up-clock "$SERVER"
rig_display
mono() { /usr/bin/python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }

n=0
for exe in "$@"; do
    n=$((n + 1))
    EXE=$(readlink -f "$exe")
    rig_record 72
    TICKTIME_WORK=$W bash "$HERE/ticktime_launch.sh" "$EXE" 60 1 1 10 1 0 >/dev/null 2>&1 &
    prog=$!
    sleep 3
    bash "$TT/tockwise-start.sh"
    mono >"$W/start$n"
    sleep "$AT_S"
    kill -STOP $prog
    held=$prog
    sleep "$(echo "scale=3; $HOLD_MS / 1000" | bc)"
    kill -CONT $prog
    held=
    wait $rec || true
    rec=
    kill $prog 2>/dev/null || true
    wait $prog 2>/dev/null || true
    prog=
    mv "$W/rec.raw" "$W/rec$n.raw"
    mv "$W/rec.log" "$W/rec$n.log"
    echo "$EXE" >"$W/exe$n"
done

/usr/bin/python3 - "$W" "$n" "$HERE" "$HOLD_MS" "$AT_S" <<'PY'
import sys
import numpy as np
w, runs, here, hold, at = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
sys.path.insert(0, here)
from rig_recording import fit_grid, grid_phase, heard as heard_in
period = 1e9  # ns a beat at 60 a minute
print("held up %.0f ms at %.0f s after START; a one-minute count-down, 60 ticks a minute" % (hold, at))
print("%-60s %14s %18s %18s" % ("executable", "finish after START", "ticks before hold", "ticks after hold"))
for n in range(1, runs + 1):
    exe = open("%s/exe%d" % (w, n)).read().strip()
    start = int(open("%s/start%d" % (w, n)).read())
    heard, _ = heard_in(w, "rec%d" % n)
    since = (heard - start) / 1e9
    ticks = heard[(since > 2) & (since < at)]
    if len(ticks) < 3:
        print("%-60s %14s" % (exe, "no ticks heard"))
        continue
    t0 = fit_grid(ticks, period)
    late = since > 50
    off = np.abs(grid_phase(heard, t0, period)) > 8e6
    finish = since[late & off]
    after = heard[(since > at + hold / 1000 + 1) & (since < 50)]
    fin = "%.3f s" % finish[0] if len(finish) else "none by %.0f s" % since.max()
    ra = grid_phase(after, t0, period) / 1e6
    print("%-60s %14s %18d %11s" % (exe[-60:], fin, len(ticks),
                                    "%d, %+.1f..%+.1f ms" % (len(after), ra.min(), ra.max()) if len(after) else "0"))
PY
