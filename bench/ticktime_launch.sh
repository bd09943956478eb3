#!/bin/bash
# ticktime_launch.sh EXE BPM COUNTDOWN MINUTES SIGNAL TICKS SIGNALSOUND
# Starts Tockwise for the ticktime rig with a private settings folder whose
# Tockwise.ini holds these settings (beat 1 loud, the others soft, 4/4).
# The caller's pid becomes the program's.
set -eu
EXE=${1:?exe}; BPM=${2:?bpm}; COUNTDOWN=${3:?countdown 0/1}; MINUTES=${4:?minutes}
SIGNAL=${5:?signal seconds}; TICKS=${6:?ticks 0/1}; SIGNALSOUND=${7:?signal sound 0/1}
H=${TICKTIME_WORK:-/tmp}/tockwise-home
rm -rf "$H"; mkdir -p "$H/config"
cat >"$H/config/Tockwise.ini" <<INI
[TockwiseSettings]
CountDown=$COUNTDOWN
Time44=1
Beat1=1
Beat2=0
Beat3=0
Beat4=0
TickSound=$TICKS
SignalSound=$SIGNALSOUND
OnTop=0
Minutes=$MINUTES
Ticks=$BPM
Signal=$SIGNAL
INI
export HOME=$H XDG_CONFIG_HOME=$H/config SDL_AUDIODRIVER=${SDL_AUDIODRIVER-pulseaudio}
cd "$H"
exec "$EXE"
