#!/bin/sh
# Channel survey: writes the best channel (sim/wifi/best_channel, default 6)
# as decimal text to /tmp/wifibest.
. "$(dirname "$(readlink -f "$0")")/_sim_wifi.sh"
sim_log best_channel.sh "$@"
ch=$(cat "$CBB_ROOT/sim/wifi/best_channel" 2>/dev/null || echo 6)
echo "$ch" > "$CBB_ROOT/tmp/wifibest"
