#!/usr/bin/env bash
# The Windows build, cross-built on Debian 12: installs what it needs, makes
# or reuses Qt for Windows, builds tockwise.exe and, with `test`, runs the
# portable tests under Wine.
usage() {
    cat <<'USAGE'
Usage: scripts/windows.sh [build|package|test|ci|qt]

  build  (the default) installs the missing Debian packages (scripts/deps.sh
         windows), finds or builds Qt for Windows, and cross-builds
         tockwise.exe (64-bit, a GUI program) into build/windows/app, with
         Qt's DLLs, the MinGW runtime's and platforms\qwindows.dll beside it.
  package  the same, then the installer and the portable archive in
         build/windows/package: Tockwise-VERSION-setup.exe (NSIS: for the
         user, no administrator rights, /S silent) and
         Tockwise-VERSION-windows-x86_64.zip (runs from any folder).
  test   the same as package, with the portable tests (run logic, clock, glyphs, layout,
         settings file, text conversion, mixer and placement arithmetic,
         command line) built as Windows programs, run under Wine with Qt's
         offscreen platform, in a Wine prefix of their own under the build
         folder, and the installer's round trip in a Wine prefix of its own.
  ci     test, where a Qt for Windows is found without building it (the
         continuous integration's Windows stage); where none is, says so in
         one line and ends with success.
  qt     only finds or builds Qt for Windows, and says where it is.

Qt for Windows is looked for, in this order, in the cache folder
($TOCKWISE_WINDOWS_CACHE, else $XDG_CACHE_HOME/tockwise-windows, else
~/.cache/tockwise-windows) and in ../shared/windows/ beside the checkout: a
folder qt-6.4.2-mingw-x86_64 (or its .tar.xz) with a recipe.sha256 naming
the recipe that built it. Only a copy built by scripts/windows-qt.sh (or
the recipe it was taken from) is used. Where none is found, windows-qt.sh
builds it into the cache folder: over an hour on two cores, once.
Environment: BUILD_DIR (default build/windows), JOBS (default 2).
USAGE
}
set -euo pipefail
command=${1:-build}
case "$command" in
  -h|--help) usage; exit 0 ;;
  build|package|test|ci|qt) ;;
  *) echo "windows.sh: unknown command '$command' (try --help)" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

qt_version=6.4.2
qt_name="qt-$qt_version-mingw-x86_64"
cache="${TOCKWISE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tockwise-windows}"
build="${BUILD_DIR:-build/windows}"
jobs="${JOBS:-2}"
mingw_dlls=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
            /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
            /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

# The recipes whose Qt is ours: this checkout's, and the one it was taken
# from (../shared/windows/build-qt.sh), which configures the same Qt.
recipe_hash=$(sha256sum scripts/windows-qt.sh | cut -d' ' -f1)
accepted=("$recipe_hash" a8fba9421b59bbf3bff962e6faba8f04745a5c212c291c05192cb369f2c19e72)

# The hash that a folder says built its Qt: its recipe.sha256, or the
# recipe itself kept beside it.
built_by() {
    if [ -f "$1/recipe.sha256" ]; then
        cut -d' ' -f1 <"$1/recipe.sha256"
    elif [ -f "$1/build-qt.sh" ]; then
        sha256sum "$1/build-qt.sh" | cut -d' ' -f1
    fi
}

# Prints the Qt folder found in $1, unpacking a tarball into the cache.
qt_in() {
    local dir=$1 hash
    hash=$(built_by "$dir")
    [ -n "$hash" ] && [[ " ${accepted[*]} " == *" $hash "* ]] || return 1
    if [ -x "$dir/$qt_name/bin/qt-cmake" ] && [ -f "$dir/$qt_name/plugins/platforms/qwindows.dll" ]; then
        echo "$dir/$qt_name"
        return 0
    fi
    [ -f "$dir/$qt_name.tar.xz" ] || return 1
    mkdir -p "$cache"
    tar -C "$cache" -xJf "$dir/$qt_name.tar.xz"
    echo "$hash" >"$cache/recipe.sha256"
    echo "$cache/$qt_name"
}

shared="$(realpath -m "$root/../shared/windows")"
# Without building: the cache folder, then the shared copy.
find_cached_qt() {
    qt_in "$cache" && return 0
    [ -d "$shared" ] && qt_in "$shared" && return 0
    return 1
}

find_qt() {
    find_cached_qt && return 0
    echo "windows.sh: no Qt for Windows cached; building it into $cache (over an hour)" >&2
    mkdir -p "$cache"
    rm -rf "${cache:?}/$qt_name" "$cache/recipe.sha256"
    scripts/windows-qt.sh "$cache" >&2
    echo "$recipe_hash" >"$cache/recipe.sha256"
    echo "$cache/$qt_name"
}

if [ "$command" = ci ]; then
    if ! qt=$(find_cached_qt); then
        echo "Windows stage skipped: no Qt for Windows in $cache or $shared; build it with scripts/windows.sh qt"
        exit 0
    fi
    command=test
fi
scripts/deps.sh windows
[ -n "${qt:-}" ] || qt=$(find_qt)
echo "Qt for Windows: $qt"
[ "$command" = qt ] && exit 0

tests=OFF
[ "$command" = test ] && tests=ON
export CCACHE_BASEDIR="$root"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTOCKWISE_TESTS=$tests -DTOCKWISE_BENCH=OFF "${launcher[@]}" >/dev/null
nice -n 10 cmake --build "$build" -j"$jobs"

# What the programs load: Qt's DLLs, the MinGW runtime that Qt's DLLs link,
# the platform plugins (offscreen serves the tests).
deploy() {
    local dir=$1
    mkdir -p "$dir/platforms"
    cp -u "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "${mingw_dlls[@]}" "$dir/"
    cp -u "$qt"/plugins/platforms/qwindows.dll "$qt"/plugins/platforms/qoffscreen.dll "$dir/platforms/"
}
deploy "$build/app"
echo "Built $build/app/tockwise.exe"
[ "$command" = build ] && exit 0
scripts/windows-package.sh "$build" "$qt"
[ "$command" = test ] || exit 0

deploy "$build/tests"
exec "$root/scripts/windows-tests.sh" "$build"
