#!/usr/bin/env bash
# The real program as a native Wayland client where a Wayland display is the
# only one: a headless weston, no X display, QT_QPA_PLATFORM=wayland. The
# window must reach the compositor as a toplevel named Tockwise, and a
# SIGTERM must close it with the settings saved.
#
#   wayland_window.sh PROGRAM      exit 0 passed, 1 failed, 77 skipped
set -u
program=$(realpath "${1:?program}")
command -v weston >/dev/null || { echo "weston is not installed (scripts/deps.sh test installs it)"; exit 77; }
backend=$(ls /usr/lib/*/libweston-*/headless-backend.so 2>/dev/null | head -n1)
[ -n "$backend" ] || { echo "weston has no headless backend"; exit 77; }

dir=$(mktemp -d /tmp/tockwise-wayland-XXXXXX)
chmod 700 "$dir"
mkdir "$dir/config"
compositor=""
app=""
cleanup() {
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
    [ -n "$compositor" ] && kill -TERM "$compositor" 2>/dev/null && wait "$compositor" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; echo "--- the program said:"; grep -v '^\[' "$dir/program.log" | tail -20; exit 1; }

XDG_RUNTIME_DIR="$dir" weston --backend="$backend" --socket=wayland-test --idle-time=0 \
    >"$dir/weston.log" 2>&1 &
compositor=$!
for _ in $(seq 100); do [ -S "$dir/wayland-test" ] && break; sleep 0.1; done
[ -S "$dir/wayland-test" ] || { echo "weston did not start: $(tail -3 "$dir/weston.log")"; exit 77; }

# WAYLAND_DEBUG prints the client's requests, among them the toplevel's title.
(cd "$dir" && exec env -u DISPLAY -u QT_QPA_PLATFORMTHEME WAYLAND_DEBUG=client XDG_RUNTIME_DIR="$dir" \
    WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$dir/config" \
    "$program" 2>"$dir/program.log") &
app=$!
shown=false
for _ in $(seq 300); do
    grep -q 'xdg_toplevel@[0-9]*\.set_title("Tockwise")' "$dir/program.log" 2>/dev/null &&
        grep -q 'xdg_surface@[0-9]*\.ack_configure' "$dir/program.log" && { shown=true; break; }
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
$shown || fail "no Tockwise toplevel reached the compositor"

kill -TERM "$app"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"
grep -q '^Ticks=60$' "$dir/config/Tockwise.ini" 2>/dev/null || fail "the settings were not saved at the close"
echo "a native Wayland window, closed with its settings saved"
