#!/usr/bin/env bash
# Installs the Debian packages that Tockwise needs, and only those missing.
usage() {
    cat <<'USAGE'
Usage: scripts/deps.sh [run|test|package|windows]...

Installs the missing Debian packages of each group named (default: run),
with apt-get, through sudo when not run as root. Without sudo it says which
packages to install as root, and exits 1; when none is missing it needs no
root at all.
  run      building and running the program
  test     run, plus the tests' private sound servers and GoogleTest
  package  run, plus the tools that build and check the Debian package
  windows  run, plus the cross-build for Windows and its tests under Wine
           (scripts/windows.sh)
USAGE
}
set -euo pipefail

run=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libsdl2-dev
  libpulse-dev libpipewire-0.3-dev libasound2-dev
  fonts-liberation
  # Qt's Wayland platform, for a Wayland session without XWayland
  qt6-wayland
)
test=(
  # the tests' private sound servers (tests/servers/)
  pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus
  # the session-bus tests drive the real program with gdbus (tests/app/)
  libglib2.0-bin
  libgtest-dev googletest
  # a headless Wayland compositor, for the window on Qt's Wayland platform
  weston
)
package=(
  dpkg-dev debhelper lintian git
  # validators of the desktop entry and AppStream metadata; the software
  # centre's catalog composer, and a local web server for its screenshot
  desktop-file-utils appstream appstream-compose python3
  # the package's own tests (debian/tests), run against the installed package
  autopkgtest
)
windows=(
  # MinGW-w64 with POSIX threads (std::thread), its resource compiler
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  # building Qt for Windows: Debian's own source, Debian's host Qt tools
  ninja-build qt6-base-dev-tools dpkg-dev xz-utils debian-archive-keyring
  # the Windows programs run here, GoogleTest built for them, the installer
  wine64 wine googletest nsis
  # the icon packed into a .ico for tockwise.exe, the portable archive
  icoutils zip
  # a display for the window under Wine; the sound through a private PulseAudio
  xvfb pulseaudio pulseaudio-utils
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run)
packages=("${run[@]}")
for g in "${groups[@]}"; do
  case "$g" in
    -h|--help) usage; exit 0 ;;
    run) ;;
    test) packages+=("${test[@]}") ;;
    package) packages+=("${package[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    *) echo "deps.sh: unknown group '$g'" >&2; usage >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

source "$(dirname "$0")/as-root.sh"
echo "Installing: ${missing[*]}"
instead="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
# Waits for another apt or dpkg to finish rather than failing at once.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
as_root "$instead" "${apt[@]}" update -qq
as_root "$instead" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
