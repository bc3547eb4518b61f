#!/bin/sh
# The board waits here for the video-processing firmware; it is up at once.
# Linked into the working folder: find the helpers beside the real file.
. "$(dirname "$(readlink -f "$0")")/_sim_common.sh"
sim_log wait_cmd.sh "$@"
exit 0
