# Shared by the Wi-Fi stand-ins: a board daemon that runs under its own name
# (what the daemon's find-by-name reads) until it is killed or the board
# tree goes. Never touches the host's network.
. "$(dirname "$(readlink -f "$0")")/_sim_common.sh"
mkdir -p "$CBB_ROOT/sim/wifi"
# Registers pid $2 as board process $1.
sim_register() {
    printf '%s\n%s\n' "$1" "$(sim_start_time "$2")" > "$CBB_ROOT/sim/pids/$2"
}
sim_daemon_loop() {
    while [ -d "$CBB_ROOT/sim" ]; do sleep 1; done
}
# Runs as daemon $1; with $2 = background it forks and returns at once.
sim_daemon() {
    if [ "${2:-}" = background ]; then
        sim_daemon_loop &
        sim_register "$1" $!
        exit 0
    fi
    sim_register "$1" $$
    sim_daemon_loop
}
sim_dongle_present() {
    [ -d "$CBB_ROOT/dev/usb" ]
}
