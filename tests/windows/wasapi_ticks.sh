#!/usr/bin/env bash
# WASAPI through Wine into a private PulseAudio: tockwise.exe ticks at 240
# per minute for about half a minute (Wine and Qt start slowly on a busy
# machine) into the tests' null sink
# (tests/servers/pulse-server.sh), whose monitor is recorded. There must be
# ticks, and they must lie a beat (12000 frames at 48 kHz) apart, to the
# frame: the median gap exactly, and the figures (how many gaps are exact,
# the others) are printed. Under Wine the first gap or two come out up to
# about 2,500 frames off, and on a busy machine a later one now and then:
# Wine's PulseAudio bridge starting the stream, or running its own queue
# dry and inserting silence (which moves every later frame alike). Its
# queue is given 60 ms (PULSE_LATENCY_MSEC), which keeps a quiet machine
# clear of the latter. Usage: wasapi_ticks.sh BUILD_DIR. Exit 77: skipped
# (no PulseAudio could be started), with the reason.
set -euo pipefail
build=$(realpath "${1:?build folder}")
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
state=$(mktemp /tmp/tockwise-wasapi-state.XXXXXX)
work=$(mktemp -d /tmp/tockwise-wasapi.XXXXXX)
rec_pid=""
cleanup() {
    [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null && wait "$rec_pid" 2>/dev/null
    WINEPREFIX="$build/wine" /usr/lib/wine/wineserver -k 2>/dev/null || true
    bash "$here/../servers/pulse-server.sh" stop "$state" >/dev/null 2>&1 || true
    rm -rf "$work" "$state"
}
trap cleanup EXIT

bash "$here/../servers/pulse-server.sh" start "$state"
folder=$(cat "$state")
if [ -f "$folder/unavailable" ]; then
    echo "skipped: $(cat "$folder/unavailable")"
    exit 77
fi
export PULSE_SERVER="unix:$folder/native"
parec --raw --device=tockwise_test.monitor --rate=48000 --channels=1 --format=s16le >"$work/rec.raw" &
rec_pid=$!
# The recorder's first data comes at the idle sink's next wake-up (up to 2 s):
# the program starts on a sink that runs already, as it would on a desktop.
for _ in $(seq 100); do
    [ -s "$work/rec.raw" ] && break
    sleep 0.05
done
[ -s "$work/rec.raw" ] || { echo "the recorder delivers no data"; exit 1; }
sleep 0.5

# The program's own settings, tempo 240 in 4/4, in a folder of the test's.
mkdir -p "$work/config"
printf '[TockwiseSettings]\r\nCountDown=1\r\nTime44=1\r\nBeat1=1\r\nTickSound=1\r\nSignalSound=0\r\nMinutes=5\r\nTicks=240\r\n' \
    >"$work/config/Tockwise.ini"
(
    cd "$build/app"
    WINEPREFIX="$build/wine" WINEDEBUG=-all QT_QPA_PLATFORM=offscreen PULSE_LATENCY_MSEC=60 \
        XDG_CONFIG_HOME="Z:$(tr / '\\' <<<"$work/config")" \
        timeout -s KILL 30 "$wine" ./tockwise.exe --start >"$work/program.log" 2>&1 || true
)
kill "$rec_pid"; wait "$rec_pid" 2>/dev/null || true; rec_pid=""

python3 - "$work/rec.raw" <<'PY'
import array, sys
samples = array.array('h')
with open(sys.argv[1], 'rb') as f:
    samples.frombytes(f.read())
# A tick starts where the sound rises above a quarter of full scale after at
# least 50 ms of near silence.
onsets, quiet = [], 48000
for i, s in enumerate(samples):
    if abs(s) > 8192 and quiet >= 2400:
        onsets.append(i)
    quiet = 0 if abs(s) > 300 else quiet + 1
gaps = [b - a for a, b in zip(onsets, onsets[1:])]
exact = sum(1 for g in gaps if abs(g - 12000) <= 1)
others = [(i + 1, g) for i, g in enumerate(gaps) if abs(g - 12000) > 1]
print(f"{len(onsets)} ticks; {exact} of {len(gaps)} gaps exactly a beat (12000 +- 1 frames); others (which gap, frames): {others}")
if len(onsets) < 10:
    sys.exit("too few ticks: the program played no sound through WASAPI")
median = sorted(gaps)[len(gaps) // 2]
if abs(median - 12000) > 1:
    sys.exit(f"the ticks are not a beat apart: median gap {median} frames")
PY
