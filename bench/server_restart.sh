#!/bin/bash
# server_restart.sh BUILD_DIR [pulseaudio|pipewire] [OUTAGE_SECONDS]
#
# The sound server restarted while the window ticks at 240 per minute (BPM=n
# for another tempo): when do
# the ticks come back, and are they still on their beat? A private server of
# the ticktime rig (../shared/ticktime, or TICKTIME_DIR) with its null sink
# "cap", clocked by the system clock. A recorder of the sink's monitor notes
# when each recorded frame was rendered (on PulseAudio from the server's own
# latency reports, on PipeWire from the graph cycle that carried it:
# pw_monitor_record); it goes with the server, and a second one starts as
# soon as the restarted server answers, which is the moment the ticks are
# timed from.
# The beat grid is fitted to the ticks heard before the outage (the period is
# exactly a beat on this sink); each tick after it is reported by its
# distance from that grid.
#
# The restarted server's recorder starts as soon as the server answers; its
# first frame is the first thing the restarted sink rendered, the earliest a
# sound from any client could be heard. A freshly loaded null sink of
# PulseAudio renders two seconds ahead before any client asks for less, and a
# new stream can take back only as much of that as its own latency, so on
# PulseAudio that is about two seconds after the server answers, for every
# client. The first tick is timed from both.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: server_restart.sh BUILD_DIR [pulseaudio|pipewire] [OUTAGE_SECONDS]}" && pwd)
SERVER=${2:-pulseaudio}
OUTAGE=${3:-2}
BPM=${BPM:-240}
. "$HERE/rig.sh"
rig_begin server-restart "$SERVER"
mono() { /usr/bin/python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }
# 1 ms reads, so the sink renders in 1 ms blocks and each recording is dated
# to a fraction of a millisecond (with 10 ms blocks two recordings differ by
# up to 2 ms).
# The recorders take no shared memory from the server: a record stream that
# holds a block from it when the server dies deadlocks inside libpulse 16
# (the connection's teardown waits for the block the reader cannot give back).
{ cat "$PULSE_CLIENTCONFIG"; echo "enable-shm = no"; } >"$W/recorder-client.conf"
REC="env REC_CHUNK=48 PULSE_CLIENTCONFIG=$W/recorder-client.conf /usr/bin/python3 $HERE/picture_sound_record.py cap.monitor"
# On PipeWire, natively: a record stream through its PulseAudio server is
# dated a whole graph cycle at a time, and the graph's cycle may differ
# before and after the restart.
[ "$SERVER" = pipewire ] && REC="$BUILD/bench/pw_monitor_record cap"

$REC 60 "$W/rec1.raw" "$W/rec1.log" &
rec1=$!
SOUND_BENCH_BPM=$BPM SOUND_BENCH_WARMUP=1 SOUND_BENCH_DUES="$W/dues.txt" SOUND_BENCH_DEVICE=pulseaudio QT_QPA_PLATFORM=offscreen \
    "$BUILD/bench/sound_bench" 22 >/dev/null 2>"$W/bench.err" &
bench=$!
sleep 8
mono >"$W/stopped"
"$RIG_ENV" stop "$W/server" >/dev/null
wait $rec1 || true
sleep "$OUTAGE"
$REC 12 "$W/rec2.raw" "$W/rec2.log" --wait &
rec2=$!
"$RIG_ENV" start "$W/server" >/dev/null
wait $bench || true
wait $rec2 || true
echo "what the program said:"; sed 's/^/  /' "$W/bench.err"

/usr/bin/python3 - "$W" "$BPM" "$HERE" ${VERBOSE:+-v} <<'PY'
import sys
import numpy as np
w = sys.argv[1]
period = 60e9 / int(sys.argv[2])  # ns a beat
sys.path.insert(0, sys.argv[3])
from rig_recording import fit_grid, grid_phase, heard as heard_in
heard = lambda name: heard_in(w, name)

connected = int(open(w + "/rec2.log").readline().split()[2])
stopped = int(open(w + "/stopped").read())
(before, _), (after, rendered) = heard("rec1"), heard("rec2")
before = before[before < stopped - 300e6]  # whole ticks only
t0 = fit_grid(before, period)
rb = grid_phase(before, t0, period) / 1e6
print("before the outage: %d ticks, off the grid fitted to them %.3f..%.3f ms" % (len(before), rb.min(), rb.max()))
if "-v" in sys.argv: print("  before:", " ".join("%.2f" % r for r in rb)); print("  after:", " ".join("%.2f" % r for r in grid_phase(after, t0, period) / 1e6))
if len(after) == 0:
    print("after the restart: NO tick heard")
    sys.exit(1)
ra = grid_phase(after, t0, period) / 1e6
gap = (after[0] - connected) / 1e6
print("server answered again %.0f ms after it was stopped" % ((connected - stopped) / 1e6))
print("first tick heard %.1f ms after the server answered (a beat is %.0f ms), %+.3f ms off the grid" % (
    gap, period / 1e6, ra[0]))
print("the restarted sink first rendered anything %.1f ms after the server answered; the first tick came "
      "%.1f ms after that" % ((rendered - connected) / 1e6, (after[0] - rendered) / 1e6))
print("after the restart: %d ticks, off the grid %+.3f..%+.3f ms; spacing in beats: %s" % (
    len(after), ra.min(), ra.max(),
    ", ".join(sorted(set("%d" % round(d / period) for d in np.diff(after))))))
PY
