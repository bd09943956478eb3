#!/usr/bin/env bash
# Builds the Debian packages and checks them as a distribution and a user
# would meet them.
set -euo pipefail
usage() {
    cat <<'USAGE'
Usage: scripts/check-package.sh [BUILT-FOLDER]

Builds the packages (scripts/package.sh), or takes those it built before
into BUILT-FOLDER, and checks them:
  - lintian reports no error and no warning on the source and binary
    packages (the info and pedantic tags it shows are listed);
  - the program carries no RPATH or RUNPATH;
  - desktop-file-validate and appstreamcli validate --pedantic find nothing
    amiss in the desktop entry and AppStream metadata (pedantic and info
    notes of appstreamcli are shown, not failed);
  - appstreamcli compose lists the screenshot, and fetches it (from this
    checkout, served on 127.0.0.1 in place of its web address) into its media;
  - it installs with apt-get; tockwise --version runs from /usr/bin; the
    autopkgtest (debian/tests) passes against the installed package;
    removing it leaves none of its files behind.
Installing needs root (sudo is used otherwise). Where a tockwise package is
already installed, the install, autopkgtest and removal are skipped, so a
user's own is left alone.
USAGE
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }
built_folder="${1:+$(realpath "$1")}"
cd "$(dirname "$0")/.."
source scripts/as-root.sh

fail() { echo "check-package: $*" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() { rm -rf "$work"; }
trap 'cleanup' EXIT
if [ -n "$built_folder" ]; then
    # The .changes names the rest; the program's package comes last, as
    # package.sh prints it.
    changes="$(ls "$built_folder"/tockwise_*.changes)"
    {
        echo "$changes"
        sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes" |
            grep -v '^tockwise_[^_]*_[^_]*\.deb$' | sed "s#^#$built_folder/#"
        echo "${changes%.changes}.deb"
    } >"$work/built"
else
    scripts/package.sh "$work/out" >"$work/built"
fi
mapfile -t built <"$work/built"
deb="${built[-1]}"
changes="$(printf '%s\n' "${built[@]}" | grep '\.changes$')"
dsc="$(printf '%s\n' "${built[@]}" | grep '\.dsc$')"
echo "built: $(printf '%s ' "${built[@]##*/}")"
version="$(dpkg-deb --field "$deb" Version)"

# Errors and warnings fail; overrides, if any, carry their reasons in debian/.
# The .changes brings in the source package and both binary packages.
lintian --fail-on error,warning --display-info --pedantic "$changes" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian found errors or warnings"; }
# What is left are the info and pedantic tags, if any.
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" >"$work/tags" || true
echo "lintian: no errors, no warnings; $(wc -l <"$work/tags") info or pedantic tags"
sed 's/^/  /' "$work/tags"

# The files as the package holds them.
root="$work/root"
dpkg-deb -x "$deb" "$root"

# The program links no library of its own: a search path would only let a
# stray library be loaded in place of the system's.
readelf -d "$root/usr/bin/tockwise" >"$work/dynamic"
! grep -E '\((RPATH|RUNPATH)\)' "$work/dynamic" || fail "the program carries a library search path"
echo "readelf: no RPATH, no RUNPATH"

desktop="$root/usr/share/applications/io.github.tockwise.Tockwise.desktop"
said="$(desktop-file-validate "$desktop" 2>&1)" || true
if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' desktop-file-utils)" lt 0.27; then
    # Debian 12's validator predates the desktop entry format 1.5 and so its
    # key SingleMainWindow (which the desktops read); a later one knows it.
    said="$(grep -vF 'file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' <<<"$said" || true)"
fi
[ -z "$said" ] || { echo "$said" >&2; fail "desktop-file-validate refused the desktop entry"; }
echo "desktop-file-validate: clean"

metainfo="$root/usr/share/metainfo/io.github.tockwise.Tockwise.metainfo.xml"
said="$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1)" ||
    { echo "$said" >&2; fail "appstreamcli refused the metadata"; }
! grep -E '^[EW]: ' <<<"$said" >&2 || fail "appstreamcli warned about the metadata"
echo "appstreamcli validate --pedantic:"
sed 's/^/  /' <<<"$said"

# A software centre's catalog, as the distribution's archive makes it.
compose() {  # RESULT-FOLDER EXTRA-OPTION...: composes the package's files
    appstreamcli compose --no-color --print-report=full --origin=tockwise --result-root="$1" "${@:2}" \
        "$root" >"$1.log" 2>&1 || { cat "$1.log" >&2; fail "appstreamcli compose failed"; }
    ! grep -E '^ *[EW]: ' "$1.log" >&2 || { cat "$1.log" >&2; fail "appstreamcli compose warned"; }
    zcat "$1/usr/share/swcatalog/xml/tockwise.xml.gz"
}
shot_url="$(sed -n 's:.*<image type="source"[^>]*>\(.*\)</image>.*:\1:p' "$metainfo")"
[ -n "$shot_url" ] || fail "the metadata names no screenshot"
compose "$work/compose" --no-net >"$work/catalog.xml"
grep -qF "$shot_url" "$work/catalog.xml" || fail "the composed catalog lists no screenshot $shot_url"
echo "appstreamcli compose: lists the screenshot $shot_url"

# The address is where the repository's own file is published: serve this
# checkout in its place, and compose fetches it and makes its thumbnail.
published="https://raw.githubusercontent.com/tockwise/tockwise/main/"
shot_file="${shot_url#"$published"}"
[ "$shot_file" != "$shot_url" ] && git ls-files --error-unmatch "$shot_file" >/dev/null 2>&1 ||
    fail "the screenshot $shot_url is not a file of this repository published under $published"
python3 -c '
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.serve_forever()' "$PWD" >"$work/port" &
server=$!
cleanup() { kill "$server" 2>/dev/null || true; rm -rf "$work"; }
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the local web server did not start"
sed -i "s#$published#http://127.0.0.1:$(cat "$work/port")/#" "$metainfo"
compose "$work/served" --media-dir="$work/media" --media-baseurl=https://example.invalid/media >"$work/served.xml"
kill "$server"
size() { python3 -c 'import struct, sys; print(*struct.unpack(">II", open(sys.argv[1], "rb").read(24)[16:]))' "$1"; }
fetched="$(find "$work/media" -path '*/screenshots/image-1_orig.png')"
# compose stores the image anew, so it is known by its size.
[ -n "$fetched" ] && [ "$(size "$fetched")" = "$(size "$shot_file")" ] ||
    fail "appstreamcli compose did not fetch the screenshot"
grep -q '<image type="thumbnail"' "$work/served.xml" || fail "appstreamcli compose made no thumbnail of the screenshot"
echo "appstreamcli compose: fetches the screenshot ($shot_file) and makes its thumbnail"

if dpkg-query -W -f='${Status}' tockwise 2>/dev/null | grep -q "install ok installed"; then
    echo "a tockwise package is already installed here: not installing over it"
    exit 0
fi
instead="apt-get install $deb"
# Waits for another apt or dpkg to finish rather than failing at once.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
as_root "$instead" "${apt[@]}" install -y -qq --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get could not install the package"; }
removed=false
remove() { $removed || as_root "$instead" "${apt[@]}" purge -y -qq tockwise >/dev/null 2>&1 || true; removed=true; }
cleanup() { remove; rm -rf "$work"; }
dpkg-query -L tockwise >"$work/files"

# With no display at all: the version needs none.
said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 /usr/bin/tockwise --version)" ||
    fail "/usr/bin/tockwise --version failed"
grep -qF "$version" <<<"$said" || fail "tockwise --version said '$said', not $version"
echo "tockwise --version: $said"

# The package's own tests, against the package installed (their Depends are
# installed by autopkgtest as needed).
as_root "$instead" autopkgtest --no-built-binaries --output-dir="$work/autopkgtest" "$dsc" -- null \
    >"$work/autopkgtest.log" 2>&1 || { cat "$work/autopkgtest.log" >&2; fail "the autopkgtest failed"; }
echo "autopkgtest:"
sed 's/^/  /' "$work/autopkgtest/summary"

as_root "$instead" "${apt[@]}" purge -y -qq tockwise >/dev/null 2>&1 || fail "apt-get could not remove the package"
removed=true
left=()
while IFS= read -r f; do
    # Shared folders (/usr/bin, the icon theme's) stay; the package's own files must not.
    [ -d "$f" ] && [ ! -L "$f" ] && continue
    [ -e "$f" ] || [ -L "$f" ] && left+=("$f")
done <"$work/files"
for d in /usr/share/tockwise /usr/share/doc/tockwise; do [ -e "$d" ] && left+=("$d"); done
[ ${#left[@]} -eq 0 ] || fail "removing the package left: ${left[*]}"
echo "installed, tested and removed cleanly"
