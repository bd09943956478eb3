# Sourced by the bench scripts that measure on the ticktime rig
# (../shared/ticktime from the project root, or TICKTIME_DIR): what each of
# them needs before it starts measuring.
#
#   rig_begin NAME SERVER   TT (the rig), W (a fresh folder /tmp/NAME.XXXXXX)
#                           and a private SERVER (pulseaudio or pipewire) in
#                           W/server with its null sink "cap", its client
#                           settings exported; RIG_ENV is the server's script.
#                           On exit every process named in prog, xvfb and rec
#                           is stopped (a held one, or held, let go first), then the
#                           server, and W removed (kept with RIG_KEEP=1).
#   rig_record SECONDS      records cap's monitor for SECONDS into W/rec.raw,
#                           each frame dated in W/rec.log (on PipeWire by
#                           pw_monitor_record from BUILD, natively, so that the
#                           recorder's own graph cycles cannot shift the
#                           recording; on PulseAudio from the server's latency
#                           reports, read a millisecond at a time); sets rec.
#   rig_display             starts Xvfb and exports its DISPLAY; sets xvfb.
# rig_recording.py reads what rig_record wrote.

rig_begin() {
    local name=$1
    RIG_SERVER=$2
    TT=${TICKTIME_DIR:-$(cd "$HERE/../../shared/ticktime" && pwd)}
    W=$(mktemp -d "/tmp/$name.XXXXXX")
    RIG_ENV="$TT/pulse-env.sh"
    [ "$RIG_SERVER" = pipewire ] && RIG_ENV="$TT/pipewire-env.sh"
    eval "$("$RIG_ENV" start "$W/server")" >/dev/null
    prog= xvfb= rec=
    trap rig_end EXIT
}

rig_end() {
    [ -n "$prog" ] && kill -CONT $prog 2>/dev/null
    [ -n "${held:-}" ] && kill -CONT $held 2>/dev/null
    kill $prog $xvfb $rec 2>/dev/null || true
    "$RIG_ENV" stop "$W/server" >/dev/null 2>&1 || true
    if [ -n "${RIG_KEEP:-}" ]; then echo "kept $W" >&2; else rm -rf "$W"; fi
}

rig_record() {
    if [ "$RIG_SERVER" = pipewire ]; then
        "$BUILD/bench/pw_monitor_record" cap "$1" "$W/rec.raw" "$W/rec.log" &
    else
        REC_CHUNK=48 /usr/bin/python3 "$HERE/picture_sound_record.py" cap.monitor "$1" "$W/rec.raw" "$W/rec.log" &
    fi
    rec=$!
}

rig_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$W/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$W/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$W/display")"
}
