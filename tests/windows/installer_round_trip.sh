#!/usr/bin/env bash
# The installer's round trip and the portable archive, under Wine, in a
# fresh Wine prefix of their own (BUILD_DIR/wine-install): installs
# silently, runs the installed tockwise.exe --version, checks the
# Start-menu link and the uninstall key with its values, uninstalls
# silently and checks that nothing is left: the folder, the link, the key.
# Then unpacks the zip into a folder whose name has a space and a non-ASCII
# letter and runs --version from there. Prints one line per check; exits 1
# when any failed.
# Usage: tests/windows/installer_round_trip.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup="$build/package/Tockwise-$version-setup.exe"
zipfile="$build/package/Tockwise-$version-windows-x86_64.zip"
# Wine maps non-ASCII file names through the locale's character set.
export LC_ALL=C.UTF-8
export WINEPREFIX="$build/wine-install" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap '"$wineserver" -k 2>/dev/null || true' EXIT

failed=0
pass() { echo "[       OK ] $1"; }
fail() { echo "[  FAILED  ] $1"; failed=1; }
win() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }
# A Windows folder of this prefix as a Unix path.
unix_path() { win winepath -u "$1"; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tockwise'

"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w

local_appdata=$(win cmd /c echo %LOCALAPPDATA%)
start_menu="$(win cmd /c echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs"
installed=$(unix_path "$local_appdata\\Programs\\Tockwise")
link="$(unix_path "$start_menu")/Tockwise.lnk"

# Installs; the installer's process is done when the prefix has no more.
status=0
"$wine" "$setup" /S >/dev/null 2>&1 || status=$?
"$wineserver" -w
[ "$status" = 0 ] && [ -f "$installed/tockwise.exe" ] && [ -f "$installed/platforms/qwindows.dll" ] &&
    [ -f "$installed/uninstall.exe" ] && pass "installed silently into %LOCALAPPDATA%\\Programs\\Tockwise" ||
    fail "installed silently (status $status; $installed holds: $(ls "$installed" 2>&1 | tr '\n' ' '))"

out=$(cd "$installed" && timeout 60 "$wine" ./tockwise.exe --version 2>&1 | tr -d '\r') || true
grep -qxF "tockwise $version" <<<"$out" && pass "the installed tockwise.exe --version" ||
    fail "the installed tockwise.exe --version said: $out"

[ -f "$link" ] && pass "the Start-menu link" || fail "no Start-menu link at $link"

values=$(win reg query "$key") || true
missing=()
for name in DisplayName DisplayIcon DisplayVersion Publisher UninstallString QuietUninstallString \
            InstallLocation NoModify NoRepair EstimatedSize; do
    grep -q "^ *$name " <<<"$values" || missing+=("$name")
done
if [ ${#missing[@]} = 0 ] && grep -qE "^ *DisplayVersion +REG_SZ +$version\$" <<<"$values" &&
   grep -qE '^ *QuietUninstallString +REG_SZ +".*\\uninstall\.exe" /S$' <<<"$values" &&
   grep -qE '^ *NoModify +REG_DWORD +0x1$' <<<"$values"; then
    pass "the uninstall key and its values"
else
    fail "the uninstall key (missing: ${missing[*]:-none}): $values"
fi

# Uninstalls silently; the uninstaller runs on from a copy of itself, so
# it is done when the prefix has no more processes.
"$wine" "$(win cmd /c echo %LOCALAPPDATA%)\\Programs\\Tockwise\\uninstall.exe" /S >/dev/null 2>&1 || true
"$wineserver" -w
[ ! -e "$installed" ] && pass "uninstalled: no install folder" ||
    fail "uninstalled, but left: $(find "$installed" 2>&1 | tr '\n' ' ')"
[ ! -e "$link" ] && pass "uninstalled: no Start-menu link" || fail "uninstalled, but the link is left"
if win reg query "$key" >/dev/null; then fail "uninstalled, but the uninstall key is left"; else pass "uninstalled: no uninstall key"; fi

# The portable archive, from a folder no program expects.
portable="$build/package/Mein Metronom ü"
rm -rf "$portable"
mkdir -p "$portable"
unzip -q "$zipfile" -d "$portable"
out=$(cd "$portable/Tockwise-$version" && timeout 60 "$wine" ./tockwise.exe --version 2>&1 | tr -d '\r') || true
grep -qxF "tockwise $version" <<<"$out" && pass "the zip's tockwise.exe --version from \"Mein Metronom ü\"" ||
    fail "the zip's tockwise.exe --version from \"Mein Metronom ü\" said: $out"
rm -rf "$portable"
exit $failed
