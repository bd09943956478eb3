#!/usr/bin/env bash
# Runs scripts/deps.sh (or scripts/run.sh) with stand-ins for id, sudo,
# dpkg-query, apt-get and cmake on a PATH of their own, so it installs and
# builds nothing whatever it does, and checks what it ran and said.
#
#   deps_test.sh SOURCE-DIR CASE
set -euo pipefail
source_dir="$1"
case_name="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir "$bin"
# The few real tools the scripts use; sudo is left out unless a case adds it.
for tool in bash env grep dirname cat nproc; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
ran="$work/ran"
: >"$ran"
# id: the user the case plays.
cat >"$bin/id" <<'STUB'
#!/bin/sh
case "$1" in -u) echo "$FAKE_UID" ;; -un) echo tester ;; *) echo "uid=$FAKE_UID(tester)" ;; esac
STUB
# dpkg-query: every package is installed except those named in $FAKE_MISSING.
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/sh
for p in $FAKE_MISSING; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
STUB
# apt-get and cmake only note that they ran.
for tool in apt-get cmake; do
    printf '#!/bin/sh\necho "%s $*" >>"$FAKE_RAN"\n' "$tool" >"$bin/$tool"
done
sudo_stub='#!/bin/sh
echo "sudo $*" >>"$FAKE_RAN"
exec "$@"'
chmod +x "$bin"/*

fail() { echo "FAIL ($case_name): $*" >&2; echo "--- ran:" >&2; cat "$ran" >&2; exit 1; }
run() {  # SCRIPT ARGS...: runs it on the stand-ins' PATH, noting status and output
    status=0
    env -i PATH="$bin" FAKE_UID="$uid" FAKE_MISSING="$missing" FAKE_RAN="$ran" \
        "$source_dir/scripts/$1" "${@:2}" >"$work/out" 2>"$work/err" || status=$?
}
said() { cat "$work/out" "$work/err"; }

uid=1000
missing="cmake libsdl2-dev"
case "$case_name" in
  DepsWithoutSudoSaysWhatToRunAsRoot)
    run deps.sh run
    [ "$status" -eq 1 ] || fail "exit status $status, not 1"
    grep -q "sudo is not installed" "$work/err" || fail "no word of the missing sudo: $(said)"
    grep -qF "su -c 'apt-get update && apt-get install --no-install-recommends cmake libsdl2-dev'" "$work/err" ||
        fail "no command to run as root for the missing packages: $(said)"
    grep -qF "adduser tester sudo" "$work/err" || fail "no word of how to get sudo: $(said)"
    [ ! -s "$ran" ] || fail "apt-get ran without root"
    ;;
  RunWithoutSudoStopsBeforeBuilding)
    run run.sh
    [ "$status" -eq 1 ] || fail "exit status $status, not 1"
    grep -q "sudo is not installed" "$work/err" || fail "no word of the missing sudo: $(said)"
    [ ! -s "$ran" ] || fail "went on after deps.sh failed"
    ;;
  DepsInstallsThroughSudo)
    printf '%s\n' "$sudo_stub" >"$bin/sudo"
    chmod +x "$bin/sudo"
    run deps.sh run
    [ "$status" -eq 0 ] || fail "exit status $status: $(said)"
    grep -q "^sudo env DEBIAN_FRONTEND=noninteractive apt-get .* install .*cmake libsdl2-dev$" "$ran" ||
        fail "did not install the missing packages through sudo"
    ;;
  DepsInstallsItselfAsRoot)
    uid=0
    run deps.sh run
    [ "$status" -eq 0 ] || fail "exit status $status: $(said)"
    grep -q "^apt-get .* install .*cmake libsdl2-dev$" "$ran" || fail "did not install the missing packages"
    ;;
  DepsNeedsNoRootWhenNothingIsMissing)
    missing=""
    run deps.sh run test package
    [ "$status" -eq 0 ] || fail "exit status $status: $(said)"
    [ -z "$(said)" ] || fail "said something: $(said)"
    [ ! -s "$ran" ] || fail "ran apt-get with nothing missing"
    ;;
  *) echo "no case $case_name" >&2; exit 2 ;;
esac
echo "ok: $case_name"
