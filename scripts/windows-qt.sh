#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows from Debian 12's own Qt source, for the
# Windows build (scripts/windows.sh, which runs it only where no cached copy
# is found, and installs what it needs first).
usage() {
    cat <<'USAGE'
Usage: scripts/windows-qt.sh OUTDIR

Builds Qt 6.4.2 for 64-bit Windows into OUTDIR/qt-6.4.2-mingw-x86_64, and
a tarball of it beside (OUTDIR/qt-6.4.2-mingw-x86_64.tar.xz). The source is
Debian's own (qt6-base 6.4.2+dfsg-10), fetched through a private apt source
list, so the system's apt configuration is left alone; it is cross-built
with Debian's MinGW-w64 (POSIX threads) and Debian's host Qt tools:
Widgets, the Windows and offscreen platform plugins, bundled FreeType,
HarfBuzz, PNG and zlib; no SQL, network, OpenGL, D-Bus, printing, test
library or tablet support. About 1,100 build steps: over an hour on two
cores. Needs the packages of scripts/deps.sh windows; no root.
USAGE
}
set -euo pipefail
case "${1:-}" in -h|--help) usage; exit 0 ;; "") usage >&2; exit 2 ;; esac
out=$(realpath -m "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Debian's source package, through a private source list naming the same
# archive the system's own Debian entry names.
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list)
printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s bookworm main\n' "$mirror" \
    >"$work/apt/sources.list"
aptsrc=(apt-get -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=-
        -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
"${aptsrc[@]}" update -qq
(cd "$work" && "${aptsrc[@]}" source --download-only qt6-base=6.4.2+dfsg-10 >/dev/null)
tar -C "$work" -xf "$work"/qt6-base_6.4.2+dfsg.orig.tar.xz
# Qt 6.4.2's Windows plugin reads the dynamic-GL switch even with OpenGL
# off; guarded as the rest of the file is.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$work/qtbase-everywhere-src-6.4.2/src/plugins/platforms/windows/qwindowswindow.cpp"

toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake"
cmake -S "$work/qtbase-everywhere-src-6.4.2" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$out/qt-6.4.2-mingw-x86_64" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$work=." -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work=." \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_testlib=OFF -DFEATURE_xml=OFF -DFEATURE_system_zlib=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF >"$work/configure.log"
ninja -C "$work/build" -j"$(nproc)" >"$work/build.log"
ninja -C "$work/build" install >/dev/null
cp "$toolchain" "$out/qt-6.4.2-mingw-x86_64/mingw-toolchain.cmake"
tar -C "$out" -cJf "$out/qt-6.4.2-mingw-x86_64.tar.xz" qt-6.4.2-mingw-x86_64
echo "$out/qt-6.4.2-mingw-x86_64"
