#!/bin/sh
# Joins network $1 on wlan0; the passphrase comes on standard input and is
# never logged or passed on a command line.
. "$(dirname "$(readlink -f "$0")")/_sim_wifi.sh"
sim_log wlan0.sh "$1"
read -r pass || pass=
[ ${#pass} -ge 8 ] || { echo "wlan0.sh: no passphrase" >&2; exit 1; }
echo "0.0.0.0" > "$CBB_ROOT/sim/wifi/wlan0_up"
echo "$1" > "$CBB_ROOT/sim/wifi/station"
