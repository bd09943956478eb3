#!/usr/bin/env bash
# Takes a screenshot of the real window, frame included, on a virtual X
# display with a window manager, and writes it to docs/screenshot.png (or the
# file given as the second argument).
#
#   scripts/screenshot.sh [build-dir [output.png]]
#
# Without a build directory it builds Tockwise in Release first, where
# scripts/run.sh does. The program runs with a private settings folder, so it
# shows the first-start state.
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
cd "$(dirname "$0")/.."
root="$PWD"

build="${1:-}"
output="$(realpath -m "${2:-docs/screenshot.png}")"

packages=(xvfb xauth xdotool x11-utils imagemagick openbox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  source scripts/as-root.sh
  echo "Installing: ${missing[*]}"
  instead="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
  as_root "$instead" "${apt[@]}" update -qq
  as_root "$instead" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -z "$build" ]; then
  scripts/deps.sh
  build="build/release"  # the one scripts/run.sh builds
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOCKWISE_TESTS=OFF -DTOCKWISE_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target tockwise
fi
program="$(realpath "$build/app/tockwise")"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$(dirname "$output")"

# Runs inside the virtual display.
cat >"$work/shoot.sh" <<'EOS'
#!/usr/bin/env bash
set -euo pipefail
program="$1" output="$2"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$program" >/dev/null 2>&1 &
app=$!
cleanup() { kill "$app" "$wm" 2>/dev/null || true; }
trap cleanup EXIT

window=""
for _ in $(seq 100); do
  window="$(xdotool search --onlyvisible --name '^Tockwise$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
# Let the first clock step draw the clock.
sleep 2

# The client area's place on the screen, widened by the frame's extents.
info="$(xwininfo -id "$window")"
x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
width="$(sed -n 's/^ *Width: *//p' <<<"$info")"
height="$(sed -n 's/^ *Height: *//p' <<<"$info")"
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
import -window root -crop "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))" \
  +repage "$output"
EOS
chmod +x "$work/shoot.sh"

XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 640x400x24" "$work/shoot.sh" "$program" "$output"
echo "Wrote ${output#"$root"/}"
