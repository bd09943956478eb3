#!/bin/bash
# ticktime_table.sh TOCKWISE_EXE [OUTDIR] [SECONDS]
#
# What a listener hears, recorded sample-exactly through the ticktime rig
# (../shared/ticktime from the project root, or TICKTIME_DIR): a private
# sound server with a 48 kHz null sink clocked by the system clock, so a
# metronome that counts its frames shows no jitter and no tempo error there.
#
# On PulseAudio and on PipeWire (each through the backend Tockwise chooses
# there: libpulse, native PipeWire; TW_SDL_DRIVER=alsa would force SDL's), in
# one go:
#   - Tockwise and GTick beside it, at 240 and 137 per minute, idle and with
#     two busy loops: jitter p99, tempo error, CPU of the program and the server;
#   - the count-down warning and finish cue, due 10 s apart (a 1-minute
#     count-down, warning at 10 s, ticks off): their distance in frames;
#   - count-up signals every 5 s with ticks off: their distances in frames.
# Writes OUTDIR/table.md and every recording's report beside it. About
# 20 minutes with 30 s runs. RUNS="pulseaudio pipewire" and BPMS="240 137"
# and LOADS="0 2" narrow it down; SIGNALS=0 leaves the signal runs out.
# REPEAT=N runs each pair N times (GTick first every other time) and adds
# a table of the medians: one run's CPU figures swing by a third from run to
# run on a small VM. NEIGHBOUR_MS=20 has another program hold the sink at
# that latency while each program ticks (`parec` on the sink's monitor,
# started with the START press), as a call or a DAW would.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
TT=${TICKTIME_DIR:-$(cd "$HERE/../../shared/ticktime" 2>/dev/null && pwd)}
EXE=$(readlink -f "${1:?usage: ticktime_table.sh TOCKWISE_EXE [OUTDIR] [SECONDS]}")
OUT=$(mkdir -p "${2:-/tmp/tockwise-ticktime}" && cd "${2:-/tmp/tockwise-ticktime}" && pwd)
SECS=${3:-30}
[ -x "$TT/measure.sh" ] || { echo "no ticktime rig at '$TT' (set TICKTIME_DIR)" >&2; exit 1; }
LINES="$OUT/lines.txt"
: >"$LINES"
START="bash $TT/tockwise-start.sh"
GTICK_START=key:ctrl+s
if [ -n "${NEIGHBOUR_MS:-}" ]; then
    NEIGHBOUR="parec --latency-msec=$NEIGHBOUR_MS --device=cap.monitor >/dev/null 2>&1 &"
    START="$NEIGHBOUR $START"
    # capture.sh's key: START, with the neighbour first.
    GTICK_START="$NEIGHBOUR xdotool windowfocus --sync \$WID; xdotool mousemove --window \$WID 5 5; xdotool key --clearmodifiers ctrl+s"
fi

run() {  # server kind label bpm load seconds command action
    local server=$1 kind=$2 label=$3 bpm=$4 load=$5 secs=$6 cmd=$7 act=$8
    local out="$OUT/$label-$server-${bpm}-load$load${rep:+-r$rep}"
    echo "--- $(date +%T) $label $server $bpm/min load $load" >&2
    local line
    line=$(env TICKTIME_SERVER="$server" TICKTIME_LOAD="$load" SDL_AUDIODRIVER="${TW_SDL_DRIVER:-pulseaudio}" \
        "$TT/measure.sh" "$cmd" "$bpm" "$secs" "$out" "$act" | tail -1)
    echo "$kind $label $server $out $line" | tee -a "$LINES" >&2
}

for server in ${RUNS:-pulseaudio pipewire}; do
    for bpm in ${BPMS:-240 137}; do
        for load in ${LOADS:-0 2}; do
            for rep in $(seq "${REPEAT:-1}"); do
                [ "${REPEAT:-1}" -gt 1 ] || rep=
                if [ $((${rep:-1} % 2)) = 1 ]; then
                    run "$server" ticks tockwise "$bpm" "$load" "$SECS" "$HERE/ticktime_launch.sh $EXE $bpm 1 60 60 1 0" "$START"
                    run "$server" ticks gtick "$bpm" "$load" "$SECS" "$TT/gtick-launch.sh $bpm" "$GTICK_START"
                else
                    run "$server" ticks gtick "$bpm" "$load" "$SECS" "$TT/gtick-launch.sh $bpm" "$GTICK_START"
                    run "$server" ticks tockwise "$bpm" "$load" "$SECS" "$HERE/ticktime_launch.sh $EXE $bpm 1 60 60 1 0" "$START"
                fi
            done
            rep=
        done
    done
    if [ "${SIGNALS:-1}" != 0 ]; then
        # 1 minute down, warning at 10 s: the warning 50 s after START, the finish 60 s.
        run "$server" countdown tockwise-countdown 6 0 64 "$HERE/ticktime_launch.sh $EXE 60 1 1 10 0 1" "$START"
        run "$server" countup tockwise-countup 12 0 "$SECS" "$HERE/ticktime_launch.sh $EXE 60 0 5 5 0 1" "$START"
    fi
done

/usr/bin/python3 - "$LINES" "$OUT/table.md" "$HERE/../resources/cues" <<'PY'
import re, sys, wave
import numpy as np
lines, table, cuedir = sys.argv[1], sys.argv[2], sys.argv[3]

def first_channel(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2, path
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
    return data[:, 0].astype(np.float64) / 32768

# The cues differ in their attacks, so an onset threshold finds each at a
# different sample of its own sound: instead, each cue's first sample is found
# where its first 50 ms match the recording (normalised correlation).
def cue_starts(recording, names):
    rec = first_channel(recording)
    starts = []
    for name in names:
        cue = first_channel("%s/%s" % (cuedir, name))[:2400]
        n = 1 << int(np.ceil(np.log2(len(rec) + len(cue))))
        corr = np.fft.irfft(np.fft.rfft(rec, n) * np.conj(np.fft.rfft(cue, n)), n)[:len(rec) - len(cue)]
        energy = np.concatenate(([0.0], np.cumsum(rec * rec)))
        window = energy[len(cue):len(cue) + len(corr)] - energy[:len(corr)]
        ncc = corr / (np.sqrt(np.maximum(window, 1e-12)) * np.linalg.norm(cue))
        hits = np.flatnonzero(ncc > 0.999)
        for h in hits:
            if starts and abs(starts[-1][0] - h) < 2400:
                if ncc[h] > starts[-1][1]:
                    starts[-1] = (int(h), float(ncc[h]), name)
                continue
            starts.append((int(h), float(ncc[h]), name))
        starts.sort()
    return starts

rows, signals = [], []
cpu = {}  # (server, bpm, load) -> label -> [(program CPU, server CPU)]
def field(line, name):
    m = re.search(r"\b%s=(\S+)" % name, line)
    return m.group(1) if m else "?"
for raw in open(lines):
    kind, label, server, out, line = raw.split(" ", 4)
    if kind == "ticks":
        p99 = field(line, "jitter_p99_ms")
        try:
            smp = "%.1f" % (float(p99) * 48)
        except ValueError:
            smp = "?"
        srv = field(line, "pulse_cpu_pct") if server == "pulseaudio" else field(line, "server_cpu_pct")
        try:
            key = (server, field(line, "bpm"), field(line, "load"))
            cpu.setdefault(key, {}).setdefault(label, []).append((float(field(line, "cpu_pct")), float(srv)))
        except ValueError:
            pass
        rows.append("| %s | %s | %s | %s | %s | %s (%s) | %s | %s | %s |" % (
            label, server, field(line, "bpm"), field(line, "load"), field(line, "clicks"), p99, smp,
            field(line, "tempo_err_pct"), field(line, "cpu_pct"), srv))
    else:
        expected = {"countdown": 480000, "countup": 240000}[kind]
        names = ["mark.wav", "fin.wav"] if kind == "countdown" else ["mark.wav"]
        onsets = [s for s, _, _ in cue_starts(out + ".wav", names)]
        gaps = [b - a for a, b in zip(onsets, onsets[1:])]
        off = [g - expected for g in gaps]
        ok = bool(gaps) and all(abs(o) <= 1 for o in off)
        signals.append("| %s | %s | %d | %s | %s |" % (
            label, server, len(onsets), ", ".join(str(g) for g in gaps) or "-",
            ("yes" if ok else "NO") + (" (off by %s)" % ", ".join("%+d" % o for o in off) if gaps else "")))
with open(table, "w") as f:
    f.write("| program | server | per min | load | clicks | jitter p99 ms (samples) | tempo error % | program CPU % | server CPU % |\n")
    f.write("|---|---|---|---|---|---|---|---|---|\n")
    f.write("\n".join(rows) + "\n\n")
    if any(len(runs) > 1 for by in cpu.values() for runs in by.values()):
        f.write("Medians over the repeats, program / server CPU in % of a core:\n\n")
        f.write("| server | per min | load | runs | Tockwise | GTick |\n|---|---|---|---|---|---|\n")
        for (server, bpm, load), by in cpu.items():
            med = lambda label, i: ("%.2f" % np.median([r[i] for r in by[label]])) if label in by else "-"
            f.write("| %s | %s | %s | %d | %s / %s | %s / %s |\n" % (
                server, bpm, load, len(by.get("tockwise", [])), med("tockwise", 0), med("tockwise", 1),
                med("gtick", 0), med("gtick", 1)))
        f.write("\n")
    if signals:
        f.write("| signals | server | cues | spacing in frames | exact (±1)? |\n|---|---|---|---|---|\n")
        f.write("\n".join(signals) + "\n")
print(open(table).read())
PY
