#!/bin/bash
# picture_sound_offset.sh BUILD_DIR [SECONDS]
#
# How far the clock picture and the sound it belongs to are apart. The real
# window and sound service tick at 240 per minute through the backend the
# program chooses into a private PulseAudio null sink (the ticktime rig's,
# clocked by the system clock; TICKTIME_SERVER=pipewire: PipeWire's); a
# recorder of its monitor notes when each frame was
# rendered, from the server's own latency reports. Each tick's onset is
# matched to the beat event whose picture was shown nearest to it (so the
# offset must be under half a beat, 125 ms): the sound is heard D after the
# event was due; each paint of the clock picture on screen is matched to the clock
# step that painted it: the picture is shown P after its event was due. The
# offset is P - D, picture minus sound (positive: the picture comes later).
# The monitor has each frame when the sink renders it: a listener hears it
# the sink's own latency later, which makes the offset as heard that much
# smaller.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: picture_sound_offset.sh BUILD_DIR [SECONDS]}" && pwd)
SECS=${2:-20}
. "$HERE/rig.sh"
rig_begin picture-sound "${TICKTIME_SERVER:-pulseaudio}"
/usr/bin/python3 "$HERE/picture_sound_record.py" cap.monitor $((SECS + 12)) "$W/rec.raw" "$W/rec.log" &
rec=$!
SOUND_BENCH_WARMUP=5 SOUND_BENCH_DUES="$W/dues.txt" SOUND_BENCH_PAINTS="$W/paints.txt" SOUND_BENCH_DEVICE=pulseaudio PULSE_SINK=cap \
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/sound_bench" "$SECS" >/dev/null 2>&1
wait $rec
/usr/bin/python3 - "$W" "$HERE" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from rig_recording import RATE as rate, load, onsets
paints = np.loadtxt(w + "/paints.txt", dtype=np.int64).reshape(-1, 2)
shown = (paints[:, 0] - paints[:, 1]) / 1e6
shown = shown[shown < 1000]  # not a repaint long after its step
shown_after_ms = float(np.median(shown))
rec, c, log = load(w)
spread = np.percentile(log[:, 1] - log[:, 2] * 1000 - log[:, 0] * 1e9 / rate - c, [5, 95]) / 1e6
dues = np.loadtxt(w + "/dues.txt", dtype=np.int64)
delays = []
for k in onsets(rec):
    heard = c + k * 1e9 / rate
    # Each onset belongs to the beat whose picture was shown nearest to it
    # (a sound server's latency may be longer than half a beat, so "the
    # nearest due time" alone would pick the beat after).
    due = dues[np.argmin(np.abs(dues + shown_after_ms * 1e6 - heard))]
    delays.append((heard - due) / 1e6)
d = np.array(delays)
off = shown_after_ms - d
print("ticks %d; the recorder's timing scatters %.2f..%.2f ms" % (len(d), spread[0], spread[1]))
print("sound heard after its event was due: median %.1f ms (min %.1f, max %.1f)" % (np.median(d), d.min(), d.max()))
print("picture shown after its event was due: median %.1f ms (min %.1f, max %.1f, %d paints)"
      % (shown_after_ms, shown.min(), shown.max(), len(shown)))
print("picture minus sound: median %+.1f ms (from %+.1f to %+.1f)" % (np.median(off), off.min(), off.max()))
PY
