# Sourced by the bench scripts that run the server tests against the tests'
# own private servers (tests/servers):
#
#   test_servers_begin NAME   W (a fresh folder /tmp/NAME.XXXXXX) holding a
#                             private PulseAudio and PipeWire, the tests
#                             pointed at them (offscreen, no SDL driver
#                             forced); on exit both stopped and W removed.

test_servers_begin() {
    SCRIPTS="$HERE/../tests/servers"
    W=$(mktemp -d "/tmp/$1.XXXXXX")
    bash "$SCRIPTS/pulse-server.sh" start "$W/pulse-server.state"
    bash "$SCRIPTS/pipewire-server.sh" start "$W/pipewire-server.state"
    trap 'bash "$SCRIPTS/pulse-server.sh" stop "$W/pulse-server.state"; bash "$SCRIPTS/pipewire-server.sh" stop "$W/pipewire-server.state"; rm -rf "$W"' EXIT
    export TOCKWISE_TEST_SERVERS=$W QT_QPA_PLATFORM=offscreen
    unset SDL_AUDIODRIVER
}
