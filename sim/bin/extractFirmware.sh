#!/bin/sh
# Stand-in of the board's firmware unpacker: unpacks the archive named by its
# only argument (a file on the SD card root) onto the card root. An archive
# with a member in a folder or with ".." in its name is refused whole.
. "$(dirname "$(readlink -f "$0")")/_sim_common.sh"
sim_log extractFirmware.sh "$@"
card=$CBB_ROOT/mnt/mmc
[ $# -eq 1 ] || { echo "usage: extractFirmware.sh ARCHIVE" >&2; exit 2; }
case "$1" in */*) echo "extractFirmware.sh: not a card-root name: $1" >&2; exit 2 ;; esac
archive=$card/$1
members=$(unzip -Z1 "$archive" 2>/dev/null) || { echo "extractFirmware.sh: cannot read $1" >&2; exit 1; }
for m in $members; do
    case "$m" in
        */*|*..*) echo "extractFirmware.sh: refused member $m" >&2; exit 1 ;;
    esac
done
unzip -o -q "$archive" -d "$card"
