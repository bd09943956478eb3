#!/bin/bash
# server_restarts.sh BUILD_DIR
#
# Twenty restarts of the sound server in a row during one run, on PulseAudio
# and on PipeWire (the tests' private servers): after each, how long until
# the ticks are counted in the new stream, and how far from the grid the
# timer kept (on the mapping; bench/server_restart.sh measures one restart
# as heard). Runs the server tests' long case, which CI leaves out.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: server_restarts.sh BUILD_DIR}" && pwd)
. "$HERE/test_servers.sh"
test_servers_begin server-restarts
"$BUILD/tests/test_servers" --gtest_also_run_disabled_tests --gtest_filter='Servers/ServerRestart.DISABLED_TwentyRestartsInARow/*' \
    >"$W/out.txt" 2>&1 || echo "some restarts failed:"
grep -E 'Failure|restart [0-9]+:|\[ +(OK|FAILED) +\]' "$W/out.txt" | grep -v '^\[  FAILED  \] [0-9]' || true
python3 - "$W/out.txt" <<'PY'
import re, statistics, sys
case, rows = None, {}
for line in open(sys.argv[1], errors="replace"):
    if m := re.match(r"\[ RUN +\] \S+/(\w+)$", line.strip()):
        case = m.group(1)
    if m := re.search(r"counted again (\d+) ms after the server was back, ([-\d.e]+) ms off the beat", line):
        rows.setdefault(case, []).append((float(m.group(1)), float(m.group(2))))
for case, r in rows.items():
    back = [a for a, _ in r]; off = [abs(o) for _, o in r]
    print(f"{case}: {len(r)} of 20 back; counted again after median {statistics.median(back):.0f} ms, "
          f"max {max(back):.0f} ms; off the beat median {statistics.median(off):.3f} ms, max {max(off):.3f} ms")
PY
