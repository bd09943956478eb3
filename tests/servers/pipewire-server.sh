#!/usr/bin/env bash
# A private PipeWire for the tests: a session bus, pipewire with a 48 kHz
# stereo null sink "tockwise_test", WirePlumber (which links streams to the
# default output) and pipewire-pulse, everything in a fresh folder under /tmp.
#
#   pipewire-server.sh start STATE   start them; STATE (a file) then holds the folder
#   pipewire-server.sh stop STATE    stop them by the pids saved, remove the folder
#   pipewire-server.sh stop-daemons STATE / start-daemons STATE
#                                    the same, keeping the folder (a restart)
#
# Clients reach it with PIPEWIRE_RUNTIME_DIR=FOLDER/run (native) and
# PULSE_SERVER=unix:FOLDER/run/pulse/native. Start always succeeds: where the
# servers cannot be started, the folder holds "unavailable" with the reason,
# and the tests that need them skip with it. The binaries are started through
# symlinks in FOLDER/bin, so each process's argv[0] names the folder and stop
# never touches a process it did not start.
set -u
cmd=${1:?start or stop}
state=${2:?state file}
names="pipewire-pulse wireplumber pipewire dbus"

folder() { local d; d=$(cat "$state" 2>/dev/null) || return 1; case "$d" in /tmp/tockwise-pipewire-*) echo "$d" ;; *) return 1 ;; esac; }

ours() {  # folder name pid -> 0 if pid is the NAME process started for that folder
    local d=$1 n=$2 p=$3
    [ -n "$p" ] && [ -r "/proc/$p/cmdline" ] || return 1
    if [ "$n" = dbus ]; then
        tr '\0' ' ' <"/proc/$p/cmdline" | grep -q "^dbus-daemon --config-file=$d/dbus.conf "
    else
        [ "$(tr '\0' '\n' <"/proc/$p/cmdline" | head -n1)" = "$d/bin/$n" ]
    fi
}

stop_daemons() {  # folder
    local d=$1 n p
    for n in $names; do
        p=$(cat "$d/$n.pid" 2>/dev/null)
        if ours "$d" "$n" "$p"; then
            kill -TERM "$p"
            for _ in $(seq 50); do [ -e "/proc/$p" ] || break; sleep 0.1; done
            ours "$d" "$n" "$p" && kill -KILL "$p"
        fi
        rm -f "$d/$n.pid"
    done
}

write_config() {  # folder
    local d=$1
    mkdir -p "$d/home" "$d/run" "$d/state" "$d/data" "$d/bin" "$d/config/pipewire/pipewire.conf.d"
    chmod 700 "$d/run"
    ln -sfn "$(command -v pipewire)" "$d/bin/pipewire"
    ln -sfn "$(command -v pipewire-pulse)" "$d/bin/pipewire-pulse"
    ln -sfn "$(command -v wireplumber)" "$d/bin/wireplumber"
    cat >"$d/config/pipewire/pipewire.conf.d/50-tockwise-test.conf" <<CONF
context.properties = {
    default.clock.rate          = 48000
    default.clock.allowed-rates = [ 48000 ]
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = tockwise_test
            node.description = "tockwise-test"
            media.class      = Audio/Sink
            audio.format     = F32
            audio.rate       = 48000
            audio.channels   = 2
            audio.position   = [ FL FR ]
            object.linger    = true
            priority.session = 2000
        }
    }
]
CONF
    # The null sink is the only device the tests want: no monitor looks for
    # the machine's own cards or cameras. The Bluetooth monitor's seat watch
    # also needs systemd-logind; without it (a container, a minimal system)
    # WirePlumber would end at once and nothing would link streams.
    mkdir -p "$d/config/wireplumber/main.lua.d" "$d/config/wireplumber/bluetooth.lua.d"
    printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' \
        'libcamera_monitor.enabled = false' >"$d/config/wireplumber/main.lua.d/60-tockwise-test.lua"
    echo 'bluez_monitor.enabled = false' >"$d/config/wireplumber/bluetooth.lua.d/60-tockwise-test.lua"
    cat >"$d/dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$d/run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

start_daemons() {  # folder [probe] -> 0, or 1 with the reason in folder/unavailable
    local d=$1
    local envs=(env -u PIPEWIRE_REMOTE -u PIPEWIRE_DEBUG -u JOURNAL_STREAM
        HOME="$d/home" XDG_RUNTIME_DIR="$d/run" PIPEWIRE_RUNTIME_DIR="$d/run"
        XDG_CONFIG_HOME="$d/config" XDG_STATE_HOME="$d/state" XDG_DATA_HOME="$d/data"
        DBUS_SESSION_BUS_ADDRESS="unix:path=$d/run/bus" PULSE_SERVER="unix:$d/run/pulse/native")
    waitfor() {  # name command...
        local n=$1; shift
        for _ in $(seq 100); do
            "$@" >/dev/null 2>&1 && return 0
            [ -e "/proc/$(cat "$d/$n.pid")" ] || return 1
            sleep 0.1
        done
        return 1
    }
    failed() { echo "$1: $(tail -3 "$d/$2.log" 2>/dev/null | tr '\n' ' ')" >"$d/unavailable"; stop_daemons "$d"; return 1; }

    "${envs[@]}" dbus-daemon --config-file="$d/dbus.conf" --nofork --nopidfile --nosyslog </dev/null >"$d/dbus.log" 2>&1 &
    echo $! >"$d/dbus.pid"
    waitfor dbus test -S "$d/run/bus" || { failed "dbus-daemon did not start" dbus; return 1; }
    "${envs[@]}" "$d/bin/pipewire" </dev/null >"$d/pipewire.log" 2>&1 &
    echo $! >"$d/pipewire.pid"
    waitfor pipewire "${envs[@]}" pw-cli info 0 || { failed "pipewire did not start" pipewire; return 1; }
    "${envs[@]}" "$d/bin/wireplumber" </dev/null >"$d/wireplumber.log" 2>&1 &
    echo $! >"$d/wireplumber.pid"
    "${envs[@]}" "$d/bin/pipewire-pulse" </dev/null >"$d/pipewire-pulse.log" 2>&1 &
    echo $! >"$d/pipewire-pulse.pid"
    waitfor pipewire-pulse "${envs[@]}" pactl info || { failed "pipewire-pulse did not start" pipewire-pulse; return 1; }
    # WirePlumber has made the null sink the default output.
    default_is_ours() { "${envs[@]}" pactl info | grep -q '^Default Sink: tockwise_test$'; }
    waitfor wireplumber default_is_ours || { failed "WirePlumber did not choose the output" wireplumber; return 1; }
    # pipewire-pulse names a default even without a session manager, so
    # prove the one thing the tests need: every daemon is still up and a new
    # stream gets linked to the null sink. (Not on a restart, where the
    # program under test is already reconnecting and a probe would share
    # the sink with it.)
    [ "${2:-}" = probe ] || { rm -f "$d/unavailable"; return 0; }
    local n
    for n in $names; do
        ours "$d" "$n" "$(cat "$d/$n.pid" 2>/dev/null)" || { failed "$n ended after starting" "$n"; return 1; }
    done
    # 10 s of silence at most; killed as soon as it is linked.
    head -c 1920000 /dev/zero | "${envs[@]}" pw-cat --playback --format s16 --rate 48000 --channels 2 - >/dev/null 2>&1 &
    local probe=$!
    probe_linked() { "${envs[@]}" pw-link -l | grep -q '|<- pw-cat:output_FL'; }
    waitfor wireplumber probe_linked
    local linked=$?
    kill "$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    [ $linked -eq 0 ] || { failed "WirePlumber did not link a stream to the null sink" wireplumber; return 1; }
    rm -f "$d/unavailable"
}

case "$cmd" in
start)
    d=$(mktemp -d /tmp/tockwise-pipewire-XXXXXX) || exit 1
    echo "$d" >"$state"
    for tool in pipewire pipewire-pulse wireplumber dbus-daemon pw-cli pw-cat pw-link pactl; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is not installed (scripts/deps.sh installs it)" >"$d/unavailable"
            break
        fi
    done
    [ -e "$d/unavailable" ] || { write_config "$d"; start_daemons "$d" probe; }
    [ -e "$d/unavailable" ] && echo "pipewire-server.sh: $(cat "$d/unavailable")" >&2
    exit 0
    ;;
start-daemons) d=$(folder) && start_daemons "$d" ;;
stop-daemons) d=$(folder) && stop_daemons "$d" ;;
stop)
    d=$(folder) || exit 0
    stop_daemons "$d"
    rm -rf "$d" "$state"
    ;;
*) echo "usage: $0 start|stop|start-daemons|stop-daemons STATE" >&2; exit 2 ;;
esac
