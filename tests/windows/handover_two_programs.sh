#!/usr/bin/env bash
# One window per settings file, between two copies of the real program
# under Wine on a private X display (Qt's Windows platform): the first
# tockwise.exe shows its window; a second one started with --tempo 150
# ends with 0 and opens no window; the first, closed, has saved the tempo
# it took over. Usage: tests/windows/handover_two_programs.sh BUILD_DIR
# Exits 0 when it held, 1 when not, 77 when there is no Xvfb.
set -euo pipefail
build=$(realpath "$1")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
command -v Xvfb >/dev/null || exit 77
work=$(mktemp -d)
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# The settings in a folder of the test's own.
mkdir -p "$work/config"
printf '[TockwiseSettings]\r\nTicks=100\r\n' >"$work/config/Tockwise.ini"
export XDG_CONFIG_HOME="Z:$(tr / '\\' <<<"$work/config")"

# A display of its own, and a Wine server that starts with it.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
display=
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
done
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
first=
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

windows() { xdotool search --name '^Tockwise$' 2>/dev/null | wc -l; }
(cd "$build/app" && exec "$wine" ./tockwise.exe) >/dev/null 2>&1 &
first=$!
# The first has its window once the session is claimed: up to a minute on
# a busy machine.
for _ in $(seq 600); do [ "$(windows)" -ge 1 ] && break; sleep 0.1; done
[ "$(windows)" = 1 ] || { echo "the first copy showed no window"; exit 1; }

status=0
(cd "$build/app" && timeout 60 "$wine" ./tockwise.exe --tempo 150) >/dev/null 2>&1 || status=$?
[ "$status" = 0 ] || { echo "the second copy ended with $status"; exit 1; }
[ "$(windows)" = 1 ] || { echo "the second copy opened a window of its own"; exit 1; }

# Closed as its close box closes it, the first saves what it runs.
"$wine" taskkill /im tockwise.exe >/dev/null 2>&1 || true
for _ in $(seq 300); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && { echo "the first copy did not close"; exit 1; }
first=
grep -q '^Ticks=150' "$work/config/Tockwise.ini" ||
    { echo "the first copy did not take the tempo: $(tr -d '\r' <"$work/config/Tockwise.ini" | tr '\n' ' ')"; exit 1; }
exit 0
