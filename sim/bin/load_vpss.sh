#!/bin/sh
# Linked into the working folder: find the helpers beside the real file.
. "$(dirname "$(readlink -f "$0")")/_sim_common.sh"
sim_log load_vpss.sh "$@"
exit 0
