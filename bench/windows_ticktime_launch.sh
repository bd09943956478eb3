#!/bin/bash
# windows_ticktime_launch.sh BUILD BPM [SECONDS_TO_RUN]
# Starts the Windows build (BUILD/app/tockwise.exe) under Wine for the
# ticktime rig, ticking at BPM from its start (--start), with a private
# settings file like ticktime_launch.sh's (count-down of 5 minutes, 4/4,
# beat 1 loud) and Qt's offscreen platform. WASAPI reaches the rig's
# private PulseAudio through Wine's PulseAudio driver (PULSE_SERVER). The
# Wine prefix is BUILD/wine-rig (made first: run this once beforehand, or
# `WINEPREFIX=BUILD/wine-rig wine64 wineboot -i`). The caller's pid becomes
# the program's.
set -eu
BUILD=$(realpath "${1:?build folder}"); BPM=${2:?bpm}
H=${TICKTIME_WORK:-/tmp}/tockwise-windows-home
rm -rf "$H"; mkdir -p "$H/config"
printf '[TockwiseSettings]\r\nCountDown=1\r\nTime44=1\r\nBeat1=1\r\nBeat2=0\r\nBeat3=0\r\nBeat4=0\r\nTickSound=1\r\nSignalSound=0\r\nOnTop=0\r\nMinutes=5\r\nTicks=%s\r\nSignal=60\r\n' \
    "$BPM" >"$H/config/Tockwise.ini"
export WINEPREFIX="$BUILD/wine-rig" WINEDEBUG=-all QT_QPA_PLATFORM=offscreen
# Wine's PulseAudio bridge keeps a queue of its own below WASAPI's buffer;
# its default (about 20 ms) runs dry on a busy machine.
export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC:-60}
export XDG_CONFIG_HOME="Z:$(tr / '\\' <<<"$H/config")"
cd "$BUILD/app"
exec /usr/lib/wine/wine64 ./tockwise.exe --start
