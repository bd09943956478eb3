#!/usr/bin/env bash
# Builds the Debian package from the committed and changed files of this
# checkout (no build folders), with the distribution's own tools.
set -euo pipefail
usage() {
    cat <<'USAGE'
Usage: scripts/package.sh [OUTPUT-FOLDER]

Builds the Debian source and binary packages with dpkg-buildpackage
(debhelper, the CMake build) into OUTPUT-FOLDER (default: out/): the .dsc and
its tarball, tockwise_VERSION_ARCH.deb, its -dbgsym package, the .buildinfo
and the .changes. Prints their paths, the .deb last. VERSION is the project
version in CMakeLists.txt; debian/changelog's newest entry must say the same.
Installs the packaging tools when missing (scripts/deps.sh package).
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

# debian/changelog says the version too: the two must agree.
logged="$(dpkg-parsechangelog -l debian/changelog -S Version)"
[ "$logged" = "$version" ] || {
    echo "package.sh: CMakeLists.txt says version $version, debian/changelog's newest entry $logged;" >&2
    echo "add an entry for $version at the top of debian/changelog (dch -v $version)" >&2
    exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tockwise-$version"
mkdir -p "$tree"
# Only what git tracks (as it stands in the work tree): never a build folder.
git ls-files -z | tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$tree"

# Built as the distribution builds it: the source package and the binary
# ones (the program and its debugging symbols), unsigned, on every core.
(cd "$tree" && dpkg-buildpackage -us -uc -jauto >"$work/build.log" 2>&1) || {
    tail -40 "$work/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed (log above)" >&2
    exit 1
}
arch="$(dpkg --print-architecture)"
changes="tockwise_${version}_${arch}.changes"
deb="tockwise_${version}_${arch}.deb"
mkdir -p "$output"
# Everything the upload would carry: the .changes names the rest.
files=("$changes")
while read -r name; do files+=("$name"); done < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$work/$changes")
for f in "${files[@]}"; do
    cp "$work/$f" "$output/"
    [ "$f" = "$deb" ] || echo "$output/$f"
done
echo "$output/$deb"
