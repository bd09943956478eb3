#!/usr/bin/env bash
# A private PulseAudio for the tests, with a 48 kHz stereo null sink "tockwise_test"
# as its default output, everything in a fresh folder under /tmp.
#
#   pulse-server.sh start STATE   start it; STATE (a file) then holds the folder
#   pulse-server.sh stop STATE    stop it by the pid it saved, remove the folder
#   pulse-server.sh stop-daemons STATE / start-daemons STATE
#                                 the same, keeping the folder (a restart)
#
# Start always succeeds: where the server cannot be started, the folder holds
# "unavailable" with the reason, and the tests that need it skip with it.
# Runs as root too (as CI does): the daemon then runs in user mode.
set -u
cmd=${1:?start or stop}
state=${2:?state file}

ours() {  # pid folder -> 0 if pid is the daemon started for that folder
    [ -n "$1" ] && [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -q "pulseaudio .*$2/native"
}

folder() { local d; d=$(cat "$state" 2>/dev/null) || return 1; case "$d" in /tmp/tockwise-pulse-*) echo "$d" ;; *) return 1 ;; esac; }

start_daemon() {  # folder -> 0, or 1 with the reason in folder/unavailable
    local d=$1
    # HOME and XDG_* inside the folder: nothing of a real session is read or written.
    env HOME="$d/home" XDG_RUNTIME_DIR="$d/run" XDG_CONFIG_HOME="$d/config" XDG_STATE_HOME="$d/state" \
        PULSE_RUNTIME_PATH="$d/run/pulse" PULSE_STATE_PATH="$d/state/pulse" PULSE_CONFIG="$d/config/pulse/daemon.conf" \
        pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
        --fail=yes --log-target=file:"$d/pulse.log" --log-level=info \
        -L "module-null-sink sink_name=tockwise_test rate=48000 channels=2" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$d/native" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$d/pulse.pid"
    for _ in $(seq 100); do
        if PULSE_SERVER="unix:$d/native" pactl info >/dev/null 2>&1; then rm -f "$d/unavailable"; return 0; fi
        [ -e "/proc/$(cat "$d/pulse.pid")" ] || break
        sleep 0.1
    done
    echo "PulseAudio did not start: $(tail -3 "$d/pulse.log" 2>/dev/null | tr '\n' ' ')" >"$d/unavailable"
    return 1
}

stop_daemon() {  # folder
    local d=$1 p
    p=$(cat "$d/pulse.pid" 2>/dev/null)
    if ours "$p" "$d"; then
        kill -TERM "$p"
        for _ in $(seq 50); do [ -e "/proc/$p" ] || break; sleep 0.1; done
        ours "$p" "$d" && kill -KILL "$p"
    fi
    rm -f "$d/pulse.pid"
}

case "$cmd" in
start)
    d=$(mktemp -d /tmp/tockwise-pulse-XXXXXX) || exit 1
    echo "$d" >"$state"
    if ! command -v pulseaudio >/dev/null; then
        echo "pulseaudio is not installed (scripts/deps.sh installs it)" >"$d/unavailable"
    elif ! command -v pactl >/dev/null; then
        echo "pactl is not installed (package pulseaudio-utils)" >"$d/unavailable"
    else
        mkdir -p "$d/home" "$d/run" "$d/config/pulse" "$d/state"
        chmod 700 "$d/run"
        printf 'default-sample-rate = 48000\ndefault-sample-channels = 2\nexit-idle-time = -1\n' >"$d/config/pulse/daemon.conf"
        start_daemon "$d"
    fi
    [ -e "$d/unavailable" ] && echo "pulse-server.sh: $(cat "$d/unavailable")" >&2
    exit 0
    ;;
start-daemons) d=$(folder) && start_daemon "$d" ;;
stop-daemons) d=$(folder) && stop_daemon "$d" ;;
stop)
    d=$(folder) || exit 0
    stop_daemon "$d"
    rm -rf "$d" "$state"
    ;;
*) echo "usage: $0 start|stop|start-daemons|stop-daemons STATE" >&2; exit 2 ;;
esac
