#!/bin/bash
# default_moved.sh BUILD_DIR TOCKWISE_EXE [pipewire|pulseaudio]
#
# The default output changed while Tockwise ticks at 240 per minute, as a
# user plugging in headphones would: the stream follows it, and the ticks on
# the new output must stay on the beat they kept on the old one. A private
# server of the ticktime rig (../shared/ticktime, or TICKTIME_DIR) with its
# null sink "cap" and a second one, "cap2"; both monitors recorded and dated
# frame by frame on the monotonic clock (as held_up.sh does), so the ticks
# heard on cap2 are compared with the grid fitted to those heard on cap.
# The program is started without the rig's PULSE_SINK, which would pin its
# stream to cap as a user's choice does.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: default_moved.sh BUILD_DIR TOCKWISE_EXE [pipewire|pulseaudio]}" && pwd)
EXE=$(readlink -f "${2:?tockwise executable}")
SERVER=${3:-pipewire}
. "$HERE/rig.sh"
rig_begin default-moved "$SERVER"
LC_ALL=C pactl load-module module-null-sink rate=48000 channels=2 sink_name=cap2 >/dev/null
# A default source left to follow the default sink takes the recorders of
# the old sink's monitor with it to the new one's.
LC_ALL=C pactl set-default-source cap.monitor
# PipeWire's PulseAudio server answers before the graph has the node.
for _ in $(seq 50); do LC_ALL=C pactl list short sinks | grep -qw cap2 && break; sleep 0.1; done
rig_record 20
if [ "$RIG_SERVER" = pipewire ]; then
    "$BUILD/bench/pw_monitor_record" cap2 20 "$W/rec2.raw" "$W/rec2.log" &
else
    REC_CHUNK=48 /usr/bin/python3 "$HERE/picture_sound_record.py" cap2.monitor 20 "$W/rec2.raw" "$W/rec2.log" &
fi
rec="$rec $!"
rig_display
(unset PULSE_SINK; TICKTIME_WORK=$W exec bash "$HERE/ticktime_launch.sh" "$EXE" 240 1 60 60 1 0) \
    >/dev/null 2>"$W/program.err" &
prog=$!
sleep 1.5
bash "$TT/tockwise-start.sh"
sleep 8
/usr/bin/python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))' >"$W/moved"
LC_ALL=C pactl set-default-sink cap2
sleep 2
LC_ALL=C pactl list short sink-outputs >"$W/inputs" 2>/dev/null || true
LC_ALL=C pactl list short sink-inputs >>"$W/inputs"; LC_ALL=C pactl list short source-outputs >>"$W/inputs"
for r in $rec; do wait "$r" || true; done

/usr/bin/python3 - "$W" "$HERE" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from rig_recording import fit_grid, grid_phase, heard as heard_in
period = 250e6  # ns a beat
first, _ = heard_in(w, "rec")
second, _ = heard_in(w, "rec2")
moved = int(open(w + "/moved").read())
before = first[first < moved]
t0 = fit_grid(before, period)
stray = first[first >= moved]
# The move takes the server a moment, and through PipeWire's PulseAudio
# server the frames it dropped are put right within about a second: the
# ticks of the first 1.5 s after it show how the stream crossed over.
crossing = second[second < moved + 1500e6]
after = second[second >= moved + 1500e6]
rb = grid_phase(before, t0, period) / 1e6
print("before the move: %d ticks on cap, off the grid fitted to them %.3f..%.3f ms" % (len(before), rb.min(), rb.max()))
print("on cap after the move: %d ticks" % len(stray))
print("on cap2 within 1.5 s of it: %d ticks, off that grid %s ms" % (
    len(crossing), ", ".join("%+.3f" % x for x in grid_phase(crossing, t0, period) / 1e6) or "-"))
# From when every tick on the new sink is back within 2 ms of the old grid.
ph = grid_phase(second, t0, period) / 1e6
off = np.flatnonzero(np.abs(ph) > 2.0)
back = second[off[-1] + 1] if len(off) and off[-1] + 1 < len(second) else (second[0] if not len(off) else None)
print("every tick within 2 ms of the old grid from %s after the move" % (
    "%.2f s" % ((back - moved) / 1e9) if back is not None else "never"))
if len(after):
    ra = grid_phase(after, t0, period) / 1e6
    slots = t0 + period * np.arange(np.ceil((moved + 1500e6 - t0) / period), np.floor((after[-1] - t0) / period) + 1)
    missing = sum(1 for s in slots if np.min(np.abs(after - s)) > period / 2)
    print("on cap2 after that: %d ticks, off that grid %+.3f..%+.3f ms; missing: %d of %d beats" % (
        len(after), ra.min(), ra.max(), missing, len(slots)))
else:
    print("on cap2 after that: no ticks: the stream did not follow")
PY
