#!/bin/bash
# neighbour_cpu.sh TOCKWISE_EXE [OUTDIR] [SECONDS]
#
# The sound server's work for our stream while another program holds the
# sink at a short latency (a call, a DAW: `parec --latency-msec=20` on the
# sink's monitor), Tockwise and GTick side by side at 240 per minute, through
# the ticktime rig (../shared/ticktime, or TICKTIME_DIR). The neighbour starts
# with the START press, so it runs for the whole CPU window. Prints, per
# program, the server's and the program's CPU (% of one core) and the jitter,
# each run and the medians. RUNS="pulseaudio pipewire" (default pulseaudio),
# REPEAT=n (default 3, GTick first every other time), NEIGHBOUR_MS (20).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
TT=${TICKTIME_DIR:-$(cd "$HERE/../../shared/ticktime" 2>/dev/null && pwd)}
EXE=$(readlink -f "${1:?usage: neighbour_cpu.sh TOCKWISE_EXE [OUTDIR] [SECONDS]}")
OUT=$(mkdir -p "${2:-/tmp/tockwise-neighbour}" && cd "${2:-/tmp/tockwise-neighbour}" && pwd)
SECS=${3:-30}
REPEAT=${REPEAT:-3}
[ -x "$TT/measure.sh" ] || { echo "no ticktime rig at '$TT' (set TICKTIME_DIR)" >&2; exit 1; }
NEIGHBOUR="parec --latency-msec=${NEIGHBOUR_MS:-20} --device=cap.monitor >/dev/null 2>&1 &"
LINES="$OUT/lines.txt"
: >"$LINES"

run() {  # server label rep command action
    local out="$OUT/$2-$1-r$3"
    local line
    line=$(env TICKTIME_SERVER="$1" SDL_AUDIODRIVER=pulseaudio "$TT/measure.sh" "$4" 240 "$SECS" "$out" "$5" | tail -1)
    echo "$1 $2 $line" | tee -a "$LINES"
}

for server in ${RUNS:-pulseaudio}; do
    for rep in $(seq "$REPEAT"); do
        order="tockwise gtick"
        [ $((rep % 2)) -eq 0 ] && order="gtick tockwise"
        for p in $order; do
            if [ "$p" = tockwise ]; then
                run "$server" tockwise "$rep" "$TT/tockwise-launch.sh $EXE 240" "$NEIGHBOUR bash $TT/tockwise-start.sh"
            else
                run "$server" gtick "$rep" "$TT/gtick-launch.sh 240" \
                    "$NEIGHBOUR xdotool windowfocus --sync \$WID; xdotool key --clearmodifiers ctrl+s"
            fi
        done
    done
done

/usr/bin/python3 - "$LINES" <<'PY'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    server, prog = line.split()[:2]
    get = lambda k: float(m.group(1)) if (m := re.search(k + r"=([-\d.]+)", line)) else float("nan")
    server_cpu = get(r"(?:server|pulse)_cpu_pct")
    rows.setdefault((server, prog), []).append((server_cpu, get(r" cpu_pct"), get("jitter_p99_ms")))
print("medians: server program  server CPU %  program CPU %  jitter p99 ms  (runs)")
for (server, prog), r in sorted(rows.items()):
    med = [statistics.median(x[i] for x in r) for i in range(3)]
    print(f"  {server:10} {prog:8} {med[0]:6.2f} {med[1]:12.2f} {med[2]:13.3f}   ({len(r)})")
PY
