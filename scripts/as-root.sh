# Sourced by the scripts that install Debian packages.
#
# as_root INSTEAD COMMAND [ARG]...
#   Runs COMMAND as root: itself when already root, else through sudo. Where
#   there is no sudo (Debian installed with a root password has none), says
#   so and what to do, and exits 1: INSTEAD is the command to run as root
#   oneself, after which the script can be run again as before.
as_root() {
    local instead="$1"
    shift
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        cat >&2 <<MESSAGE
${0##*/}: this needs root, and sudo is not installed. Either run as root
    su -c '$instead'
and then run the script again as before, or install sudo and let yourself
use it (log in again afterwards):
    su -c 'apt-get install sudo && adduser $(id -un) sudo'
MESSAGE
        exit 1
    fi
}
