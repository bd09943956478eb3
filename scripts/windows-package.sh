#!/usr/bin/env bash
# The Windows installer and portable archive (scripts/windows.sh package
# builds first, then calls this).
usage() {
    cat <<'USAGE'
Usage: scripts/windows-package.sh BUILD_DIR QT_DIR

From the Windows build in BUILD_DIR (BUILD_DIR/app, as scripts/windows.sh
leaves it), stages in BUILD_DIR/package/Tockwise exactly what the program
needs: tockwise.exe, Qt's three DLLs, the MinGW runtime's three that they
link, platforms\qwindows.dll, the four cues, the program's licence
(LICENSE.txt) and Qt's (Qt-LGPL-3.txt). From it makes
  BUILD_DIR/package/Tockwise-VERSION-setup.exe   (NSIS, packaging/windows/tockwise.nsi)
  BUILD_DIR/package/Tockwise-VERSION-windows-x86_64.zip   (one folder, Tockwise-VERSION)
VERSION is the project's, as CMake read it into BUILD_DIR.
USAGE
}
set -euo pipefail
case "${1:-}" in -h|--help) usage; exit 0 ;; esac
[ $# = 2 ] || { usage >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath "$1")
qt=$(realpath "$2")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
out="$build/package"
stage="$out/Tockwise"
rm -rf "$out"
mkdir -p "$stage/platforms"

app="$build/app"
cp "$app/tockwise.exe" "$app"/Qt6Core.dll "$app"/Qt6Gui.dll "$app"/Qt6Widgets.dll \
   "$app"/libstdc++-6.dll "$app"/libgcc_s_seh-1.dll "$app"/libwinpthread-1.dll \
   "$app"/soft.wav "$app"/loud.wav "$app"/mark.wav "$app"/fin.wav "$stage/"
cp "$app/platforms/qwindows.dll" "$stage/platforms/"
# Without their symbols: a third of the size (the symbols serve a debugger,
# which has the build folder).
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/platforms/*.dll
# Plain text with Windows line ends, for Notepad.
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
{
    printf '%s\n' \
        "Qt 6.4.2 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll)" \
        "Copyright (C) The Qt Company Ltd. and other contributors." \
        "Built unchanged but for its configuration from Debian's qt6-base 6.4.2" \
        "source package (the Tockwise sources' scripts/windows-qt.sh says how)," \
        "and used under the GNU Lesser General Public License, version 3, below" \
        "(which adds to the GNU General Public License in LICENSE.txt)." \
        ""
    cat /usr/share/common-licenses/LGPL-3
} | sed 's/$/\r/' >"$stage/Qt-LGPL-3.txt"

# The uninstaller removes what was installed, one by one, deepest first.
files="$out/uninstall-files.nsh"
(cd "$stage" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
 cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') >"$files"

setup="$out/Tockwise-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$app/tockwise.ico" -DFILES="$files" \
    -DOUTFILE="$setup" "$root/packaging/windows/tockwise.nsi"

zipfile="$out/Tockwise-$version-windows-x86_64.zip"
ln -s Tockwise "$out/Tockwise-$version"
(cd "$out" && zip -q -r -X "$zipfile" "Tockwise-$version/")
rm "$out/Tockwise-$version"
echo "Made $setup"
echo "Made $zipfile"
