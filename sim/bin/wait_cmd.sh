#!/bin/sh
# The board waits here for the video-processing firmware; it is up at once.
. "$(dirname "$0")/_sim_common.sh"
sim_log wait_cmd.sh "$@"
exit 0
