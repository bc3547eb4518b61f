# Shared by the stand-ins of the board's shell tools: refuse to run outside a
# board tree, and log every call to sim/tools.log.
if [ -z "${CBB_ROOT:-}" ] || [ ! -d "$CBB_ROOT/sim" ]; then
    echo "$(basename "$0"): not on a simulated board (CBB_ROOT unset)" >&2
    exit 1
fi
sim_log() {
    echo "$(date +%s.%N | cut -c1-14) $*" >> "$CBB_ROOT/sim/tools.log"
}
# Start time of process $1 (field 22 of /proc/<pid>/stat), empty when gone.
sim_start_time() {
    sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}
# Processes started on this board tree (sim/pids/<pid>: name, start time),
# all of them or those named $1; a recycled pid never matches.
sim_pids_named() {
    for f in "$CBB_ROOT"/sim/pids/*; do
        [ -f "$f" ] || continue
        pid=${f##*/}
        [ -z "${1:-}" ] || [ "$(sed -n 1p "$f")" = "$1" ] || continue
        st=$(sim_start_time "$pid")
        [ -n "$st" ] && [ "$st" = "$(sed -n 2p "$f")" ] || continue
        echo "$pid"
    done
}
