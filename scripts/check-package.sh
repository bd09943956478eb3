#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would meet it.
set -euo pipefail
usage() {
    cat <<'USAGE'
Usage: scripts/check-package.sh

Builds the package (scripts/package.sh) and checks it: lintian reports no
error and no warning; it installs with apt-get; tockwise --version runs from
/usr/bin; desktop-file-validate and appstreamcli validate pass on the
installed files; removing it leaves none of its files behind. Installing needs
root (sudo is used otherwise). Where a tockwise package is already installed,
the install and removal are skipped, so a user's own is left alone.
USAGE
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

fail() { echo "check-package: $*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
deb="$(scripts/package.sh "$work" | tail -n1)"
echo "built $(basename "$deb")"
version="$(dpkg-deb --field "$deb" Version)"

# Errors and warnings fail; overrides, if any, carry their reasons in debian/.
lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings"
echo "lintian: no errors, no warnings"

if dpkg-query -W -f='${Status}' tockwise 2>/dev/null | grep -q "install ok installed"; then
    echo "a tockwise package is already installed here: not installing over it"
    exit 0
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Waits for another apt or dpkg to finish rather than failing at once.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
"${apt[@]}" install -y -qq --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get could not install the package"; }
removed=false
remove() { $removed || "${apt[@]}" purge -y -qq tockwise >/dev/null 2>&1 || true; removed=true; }
trap 'remove; rm -rf "$work"' EXIT
dpkg-query -L tockwise >"$work/files"

# With no display at all: the version needs none.
said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 /usr/bin/tockwise --version)" ||
    fail "/usr/bin/tockwise --version failed"
grep -qF "$version" <<<"$said" || fail "tockwise --version said '$said', not $version"
echo "tockwise --version: $said"
desktop-file-validate /usr/share/applications/io.github.tockwise.Tockwise.desktop ||
    fail "desktop-file-validate refused the installed desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/io.github.tockwise.Tockwise.metainfo.xml ||
    fail "appstreamcli refused the installed metadata"

"${apt[@]}" purge -y -qq tockwise >/dev/null 2>&1 || fail "apt-get could not remove the package"
removed=true
left=()
while IFS= read -r f; do
    # Shared folders (/usr/bin, the icon theme's) stay; the package's own files must not.
    [ -d "$f" ] && [ ! -L "$f" ] && continue
    [ -e "$f" ] || [ -L "$f" ] && left+=("$f")
done <"$work/files"
for d in /usr/share/tockwise /usr/share/doc/tockwise; do [ -e "$d" ] && left+=("$d"); done
[ ${#left[@]} -eq 0 ] || fail "removing the package left: ${left[*]}"
echo "installed, validated and removed cleanly"
