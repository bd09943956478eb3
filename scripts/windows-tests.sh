#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (scripts/windows.sh test builds
# them first).
usage() {
    cat <<'USAGE'
Usage: scripts/windows-tests.sh [BUILD_DIR]

Runs the test programs cross-built into BUILD_DIR/tests (default
build/windows; the list is BUILD_DIR/tests/windows-tests.txt) under Wine
(wine64, WINEDEBUG=-all) with Qt's offscreen platform, no display and no
sound device, in a Wine prefix of its own (BUILD_DIR/wine, made at the first
run: about 15 s). Then checks tockwise.exe's command line: --version,
--help and a refused option; a second copy handing --tempo 150 to the
first on a private X display (tests/windows/handover_two_programs.sh); the
installer's round trip and the zip, in a fresh prefix of their own
(tests/windows/installer_round_trip.sh, when scripts/windows.sh package or
test made them); and its sound: ticks through WASAPI into a private
PulseAudio (tests/windows/wasapi_ticks.sh). GTEST_FILTER narrows the tests
as usual; the few tests not yet run under Wine are listed in this script,
with why.
Exits 1 when any failed.
USAGE
}
set -euo pipefail
case "${1:-}" in -h|--help) usage; exit 0 ;; esac
build=$(realpath "${1:-build/windows}")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || { echo "windows-tests.sh: no $wine (scripts/deps.sh windows installs it)" >&2; exit 1; }
export WINEPREFIX="$build/wine" WINEDEBUG=-all QT_QPA_PLATFORM=offscreen WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
started=$(date +%s)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== a Wine prefix of the tests' own: $WINEPREFIX =="
    "$wine" wineboot -i >/dev/null 2>&1
fi
# The prefix's server goes with the tests.
trap '"$wineserver" -k 2>/dev/null || true' EXIT

# Not yet under Wine, each for a reason of the Windows build still open:
not_yet=(
  # Qt's offscreen platform on Windows finds no fonts under Wine, so text is
  # measured in no font at all: the window's fonts wait for a run on Qt's
  # Windows platform under Xvfb.
  WindowTest.FontsAreTheDescribedOnesOrTheirStandIns
  WindowTest.CaptionsFitTheirBoxes
  WindowTest.CreditsAreOneGrayLineNamingTheProgram
  # There a widget's repaint() paints from the event loop, not at once.
  Wiring/HandlerReachedTest.FromItsControl/Timer1Timer
  Wiring/HandlerReachedTest.FromItsControl/FormPaint
)
skip=$(IFS=:; echo "${not_yet[*]}")
if [ -n "${GTEST_FILTER:-}" ]; then
    [[ "$GTEST_FILTER" == *-* ]] && export GTEST_FILTER="$GTEST_FILTER:$skip" || export GTEST_FILTER="$GTEST_FILTER-$skip"
else
    export GTEST_FILTER="-$skip"
fi

failed=()
while read -r name; do
    [ -n "$name" ] || continue
    echo "== $name =="
    if ! (cd "$build/tests" && timeout 600 "$wine" "./$name.exe" --gtest_brief=1 2>&1 | tr -d '\r'); then
        failed+=("$name")
    fi
done <"$build/tests/windows-tests.txt"

# The program's command line, as a console starts it: answered with no
# window, the usage and version on standard output, a refusal on standard
# error with status 2.
echo "== tockwise.exe's command line =="
exe="$build/app/tockwise.exe"
check() {
    local what=$1 expected_status=$2 expected_text=$3 status=0 out
    shift 3
    out=$(cd "$build/app" && timeout 60 "$wine" "$exe" "$@" 2>&1) || status=$?
    out=${out//$'\r'/}
    if [ "$status" = "$expected_status" ] && grep -qF -- "$expected_text" <<<"$out"; then
        echo "[       OK ] $what"
    else
        echo "[  FAILED  ] $what: status $status, said: $out"
        failed+=("command line: $what")
    fi
}
version=$(sed -n 's/^project(Tockwise VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
check "--version" 0 "tockwise $version" --version
check "--help" 0 "Usage: tockwise" --help
check "a tempo out of range is refused" 2 "--tempo takes a whole number" --tempo 999

# A test script of tests/windows/: 0 passed, 77 skipped (what it lacks), else failed.
run_script() {  # SCRIPT WHAT PASSED LACKING
    local status=0
    bash "$(dirname "$0")/../tests/windows/$1" "$build" || status=$?
    case $status in
      0) echo "[       OK ] $3" ;;
      77) echo "[  SKIPPED ] $4" ;;
      *) echo "[  FAILED  ] $2"; failed+=("$2") ;;
    esac
}

# One window per settings file, between two copies of the program.
echo "== a second tockwise.exe hands its options to the first =="
run_script handover_two_programs.sh "the hand-over between two copies" \
    "the second ended with 0, the first took --tempo 150" "no Xvfb"

# The installer and the zip (scripts/windows.sh package or test makes them).
echo "== the installer's round trip and the zip =="
if compgen -G "$build/package/Tockwise-*-setup.exe" >/dev/null; then
    bash "$(dirname "$0")/../tests/windows/installer_round_trip.sh" "$build" || failed+=("the installer and the zip")
else
    echo "[  SKIPPED ] no installer in $build/package (scripts/windows.sh package makes it)"
fi

# WASAPI through Wine's PulseAudio bridge into a private PulseAudio.
echo "== tockwise.exe's sound through WASAPI =="
run_script wasapi_ticks.sh "sound through WASAPI" "the ticks a beat apart, to the frame" "no private PulseAudio"

echo "== $(( $(date +%s) - started )) s under Wine =="
if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
fi
echo "All passed."
