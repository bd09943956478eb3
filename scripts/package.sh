#!/usr/bin/env bash
# Builds the Debian package from the committed and changed files of this
# checkout (no build folders), with the distribution's own tools.
set -euo pipefail
usage() {
    cat <<'USAGE'
Usage: scripts/package.sh [OUTPUT-FOLDER]

Builds tockwise_VERSION_ARCH.deb with dpkg-buildpackage (debhelper, the CMake
build) into OUTPUT-FOLDER (default: out/) and prints its path. VERSION is the
project version in CMakeLists.txt. Installs the packaging tools when missing
(scripts/deps.sh package).
USAGE
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }
cd "$(dirname "$0")/.."
output="$(realpath -m "${1:-out}")"

scripts/deps.sh package

# The version lives in one place: the project's own.
version="$(sed -n 's/^project(Tockwise VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tockwise-$version"
mkdir -p "$tree"
# Only what git tracks (as it stands in the work tree): never a build folder.
git ls-files -z | tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$tree"

# The changelog is made here so the version is written nowhere else; its date
# is the last commit's, so the same commit gives the same package.
when="$(date -R -d "@$(git log -1 --format=%ct 2>/dev/null || date +%s)")"
maintainer="$(sed -n 's/^Maintainer: //p' debian/control)"
cat >"$tree/debian/changelog" <<CHANGES
tockwise ($version) unstable; urgency=medium

  * Tockwise $version.

 -- $maintainer  $when
CHANGES

(cd "$tree" && dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
    tail -40 "$work/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed (log above)" >&2
    exit 1
}
arch="$(dpkg --print-architecture)"
deb="tockwise_${version}_${arch}.deb"
mkdir -p "$output"
cp "$work/$deb" "$output/"
echo "$output/$deb"
