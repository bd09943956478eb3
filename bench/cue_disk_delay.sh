#!/bin/bash
# cue_disk_delay.sh TOCKWISE_EXE [SECONDS] [DELAY_MS]
#
# The real program on a slow disk: every look at its cue files (stat,
# newfstatat, statx, openat on the four files in its working folder) held
# up DELAY_MS (default 300) by strace, while it ticks at 240 a minute for
# SECONDS (default 12) on a private PulseAudio (the ticktime rig's
# pulse-env.sh, ../shared/ticktime or TICKTIME_DIR) and a private session
# bus. Then, without strace, a 200 MB soft.wav put in place during a run.
# Prints for each:
#   ticks     heard on the null sink's monitor, and those lost (gaps in the
#             beat) after the first;
#   window    the longest round trip of a D-Bus call to the window (the
#             media player's PlaybackStatus) against one to the bus itself,
#             every 100 ms: how long the window's thread went unanswering;
#   close     from SIGTERM to the program's end, and whether it saved.
set -eu
EXE=$(readlink -f "${1:?usage: cue_disk_delay.sh TOCKWISE_EXE [SECONDS] [DELAY_MS]}")
SECONDS_RUN=${2:-12}
DELAY_MS=${3:-300}
HERE=$(cd "$(dirname "$0")" && pwd)
TT=${TICKTIME_DIR:-$(cd "$HERE/../../shared/ticktime" && pwd)}
W=$(mktemp -d /tmp/cue-disk-delay.XXXXXX)
eval "$("$TT/pulse-env.sh" start "$W/server")" >/dev/null
prog= rec=
cleanup() {
    kill $prog $rec 2>/dev/null || true
    "$TT/pulse-env.sh" stop "$W/server" >/dev/null 2>&1 || true
    rm -rf "$W"
}
trap cleanup EXIT
DATA=$(dirname "$EXE")  # the build puts the cue files beside the program

run() {  # NAME STRACE(0/1) BIG(0/1)
    local name=$1 traced=$2 big=$3 cwd="$W/$1"
    mkdir -p "$cwd/config"
    cp "$DATA"/*.wav "$cwd/"
    parec -d cap.monitor --format=s16le --rate=48000 --channels=1 --raw >"$W/$name.raw" &
    rec=$!
    sleep 0.5
    local launch=("$EXE" --tempo 240 --start)
    if [ "$traced" = 1 ]; then
        local paths=()
        for f in soft loud mark fin; do paths+=(-P "$cwd/$f.wav"); done
        launch=(strace -f -qq -o /dev/null --seccomp-bpf -e trace=stat,newfstatat,statx,openat
                -e inject=stat,newfstatat,statx,openat:delay_enter=$((DELAY_MS * 1000)) "${paths[@]}" "${launch[@]}")
    fi
    (cd "$cwd" && exec env XDG_CONFIG_HOME="$cwd/config" HOME="$cwd" QT_QPA_PLATFORM=offscreen \
        SDL_AUDIODRIVER=pulseaudio "${launch[@]}" 2>"$W/$name.err") &
    prog=$!
    python3 - "$SECONDS_RUN" "$big" "$cwd" >"$W/$name.window" <<'PY'
import os, subprocess, sys, time
seconds, big, cwd = float(sys.argv[1]), sys.argv[2] == "1", sys.argv[3]
def call(dest, path, iface_method, *args):
    t = time.monotonic()
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=10000", "--dest=" + dest, path,
                        iface_method, *args], capture_output=True)
    return (time.monotonic() - t) * 1000, r.returncode == 0
end = time.monotonic() + seconds + 2
ours, bus, answered, swapped = [], [], False, False
start = time.monotonic()
while time.monotonic() < end:
    ms, ok = call("org.mpris.MediaPlayer2.tockwise", "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                  "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus")
    if ok:
        answered = True
        ours.append(ms)
        bus.append(call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId")[0])
    if big and not swapped and time.monotonic() - start > seconds / 2:
        # 200 MB of 16-bit sound at 48 kHz: a click, then silence.
        with open(cwd + "/big.part", "wb") as f:
            n = 200 << 20
            f.write(b"RIFF" + (36 + n).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little") +
                    bytes([1, 0, 1, 0]) + (48000).to_bytes(4, "little") + (96000).to_bytes(4, "little") +
                    bytes([2, 0, 16, 0]) + b"data" + n.to_bytes(4, "little"))
            f.write(b"\xff\x3f" * 480)
            f.truncate(44 + n)
        os.rename(cwd + "/big.part", cwd + "/soft.wav")
        swapped = True
    time.sleep(0.1)
print("%.1f %.1f %d" % (max(ours) if ours else -1, max(bus) if bus else -1, len(ours)))
PY
    local t0 t1
    t0=$(date +%s%N)
    # Under strace, the program is strace's child: the close is its own.
    local target=$prog
    [ "$traced" = 1 ] && target=$(pgrep -P $prog -n || echo $prog)
    kill -TERM $target
    wait $prog 2>/dev/null || echo "    (ended with status $?)"
    t1=$(date +%s%N)
    prog=
    sleep 0.3
    kill $rec; wait $rec 2>/dev/null || true
    rec=
    local saved=no
    grep -q '^Ticks=240' "$cwd/config/Tockwise.ini" 2>/dev/null && saved=yes
    python3 - "$W/$name.raw" "$name" "$(cat "$W/$name.window")" "$(( (t1 - t0) / 1000000 ))" "$saved" <<'PY'
import array, sys
raw, name, window, close_ms, saved = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4], sys.argv[5]
a = array.array("h"); a.frombytes(open(raw, "rb").read()[: (len(open(raw, "rb").read()) // 2) * 2])
onsets, last_loud = [], -10**9
for i, v in enumerate(a):
    if abs(v) > 1600:  # 0.05 of full scale
        if i - last_loud > 960:  # after 20 ms below it
            onsets.append(i)
        last_loud = i
beat = 12000
# The beats from the first tick heard to the close (the recording ends about
# 300 ms after the program), against those heard: a tick missing, or one
# beyond the first that never came.
closed = len(a) - (int(close_ms) + 300) * 48
due = 1 + max(0, (closed - onsets[0]) // beat) if onsets else 0
gaps = sum(max(0, round((b - a_) / beat) - 1) for a_, b in zip(onsets, onsets[1:]))
print("%-22s ticks heard %3d of about %3d due after the first, %2d missing between them | window: slowest answer"
      " %6.1f ms (bus itself %5.1f ms, %s calls) | close %5s ms, saved %s"
      % (name, len(onsets), due, gaps, float(window[0]), float(window[1]), window[2], close_ms, saved))
PY
    grep -v "^$" "$W/$name.err" | sed 's/^/    stderr: /' | head -5
}

run "slow-disk-${DELAY_MS}ms" 1 0
run "200MB-soft.wav" 0 1
