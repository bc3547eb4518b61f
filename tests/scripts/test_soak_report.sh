#!/usr/bin/env bash
# scripts/soak.sh's report from a saved run: serial gaps per camera across
# pool files used twice (continuous clips only), clips deleted, per-program growth, restarts,
# programs gone or started late, and leftovers after the stop.
set -euo pipefail
top=$1
. "$top/scripts/soak_report.sh"
report=$(soak_report "$(dirname "$0")/data/soak")
echo "$report"
fail=0
expect() { # fixed text
  if ! grep -Fq -- "$1" <<< "$report"; then echo "missing: $1"; fail=1; fi
}
expect 'clips made: 6 (always camera 0 3, always camera 1 1, event camera 2 2)'
expect 'clips deleted: 3, on the cards at the end: 3'
# Event clips are excerpts: the frames between two events are no gap.
expect 'serial gaps of the continuous clips: camera 0: 1 gaps, 10 frames missing; camera 1: 0 gaps, 0 frames missing; frames out of order inside clips: 3'
expect 'largest watchdog gap: 1361 ms'
expect 'IPC objects: 21 after 1 min, 21 at the end, 0 after the stop'
expect 'after the stop: 1 dashgui'
row() { # program: the row's fields after the name
  awk -v p="$1" '$1 == p { $1 = ""; print substr($0, 2) }' <<< "$report"
}
[ "$(row recorderd)" = "8000 kB 8000 kB +0 8200 kB 10 10" ] || { echo "recorderd row: $(row recorderd)"; fail=1; }
[ "$(row zntserver)" = "7000 kB 9500 kB +2500 9600 kB 6 9" ] || { echo "zntserver row: $(row zntserver)"; fail=1; }
[ "$(row platescan)" = "64000 kB 60000 kB -4000 60000 kB 5 5 restarted" ] || { echo "platescan row: $(row platescan)"; fail=1; }
[ "$(row dashgui)" = "28000 kB - - - 13 - gone at the end" ] || { echo "dashgui row: $(row dashgui)"; fail=1; }
[ "$(row hostapd)" = "- 1000 kB - 1000 kB - 3 started after 1 min" ] || { echo "hostapd row: $(row hostapd)"; fail=1; }
exit $fail
