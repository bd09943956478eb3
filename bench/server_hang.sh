#!/bin/bash
# server_hang.sh BUILD_DIR [RUNS]
#
# A sound server that hangs (its daemon stopped with SIGSTOP), and one that
# starts after the program: the figures the tests only bound. Runs the
# server tests RUNS times (default 10) against the tests' private servers
# (PulseAudio; PipeWire natively; PipeWire's PulseAudio server) and gives,
# per case, the median and the largest of:
#   held up   the longest the GUI thread went without serving a 10 ms timer
#             while a stream was opened from the hung server and while the
#             stream played on it (the tests bound it at 500 ms);
#   service   how long the sound service's end took, the stream playing on
#             the hung server, and a stream still being opened from it;
#   program   the real program on a hung PulseAudio, from SIGTERM (logout's
#             close, which saves the settings) to its end;
#   counted   a server started after the program: from its answering to the
#             ticks being counted in its stream.
# Needs the build's test_servers and test_program_servers (and tockwise).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: server_hang.sh BUILD_DIR [RUNS]}" && pwd)
RUNS=${2:-10}
. "$HERE/test_servers.sh"
test_servers_begin server-hang

"$BUILD/tests/test_servers" --gtest_filter='Servers/ServerHang.*' --gtest_repeat="$RUNS" >"$W/servers.txt" 2>&1 || {
    echo "the server tests failed:"; grep -E 'Failure|FAILED' "$W/servers.txt" | head; }
"$BUILD/tests/test_program_servers" --gtest_filter='Servers/ProgramOnHungServer.*' --gtest_repeat="$RUNS" \
    >"$W/program.txt" 2>&1 || { echo "the program tests failed:"; grep -E 'Failure|FAILED' "$W/program.txt" | head; }

python3 - "$W/servers.txt" "$W/program.txt" "$RUNS" <<'PY'
import re, statistics, sys
figures = {}
def note(case, what, ms):
    figures.setdefault((case, what), []).append(float(ms))
for path in sys.argv[1:3]:
    case = None
    for line in open(path, errors="replace"):
        m = re.match(r"\[ RUN +\] (\S+)", line)
        if m:
            case = m.group(1).split(".", 1)[1]
        if m := re.search(r"held up ([\d.]+) ms at most while the stream opened, ([\d.]+) ms in all; the service ended in ([\d.]+) ms", line):
            note(case, "held up (ms)", m.group(2)); note(case, "service end, stream playing (ms)", m.group(3))
        elif m := re.search(r"^the service ended in ([\d.]+) ms", line):
            note(case, "service end, stream opening (ms)", m.group(1))
        elif m := re.search(r"^counted ([\d.]+) ms after the server answered", line):
            note(case, "counted after it answered (ms)", m.group(1))
        elif m := re.search(r"^ended ([\d.]+) ms after SIGTERM", line):
            note(case, "program end after SIGTERM (ms)", m.group(1))
print(f"{sys.argv[3]} runs each")
print(f"{'case':<62} {'figure':<34} {'median':>8} {'max':>8} {'n':>3}")
for (case, what), values in sorted(figures.items()):
    print(f"{case:<62} {what:<34} {statistics.median(values):8.1f} {max(values):8.1f} {len(values):3d}")
PY
