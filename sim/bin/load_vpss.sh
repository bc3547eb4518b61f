#!/bin/sh
. "$(dirname "$0")/_sim_common.sh"
sim_log load_vpss.sh "$@"
exit 0
