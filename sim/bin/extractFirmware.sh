#!/bin/sh
# Stand-in of the board's firmware unpacker: takes the firmware image out of
# the archive named by its only argument (a file on the SD card root) and puts
# it on the card root. Only the image names of the models are taken, and only
# as regular files: an archive with a member in a folder or with ".." in its
# name is refused whole, a symbolic link is never unpacked, and no other card
# file (config.bin, the markers) is ever overwritten.
. "$(dirname "$(readlink -f "$0")")/_sim_common.sh"
sim_log extractFirmware.sh "$@"
card=$CBB_ROOT/mnt/mmc
images="wifibk04 wifibk05 wifibk06 imgbk07 firmb8 imgbk09 firmbk14 firmware"
[ $# -eq 1 ] || { echo "usage: extractFirmware.sh ARCHIVE" >&2; exit 2; }
case "$1" in */*) echo "extractFirmware.sh: not a card-root name: $1" >&2; exit 2 ;; esac
archive=$card/$1
members=$(unzip -Z1 "$archive" 2>/dev/null) || { echo "extractFirmware.sh: cannot read $1" >&2; exit 1; }
printf '%s\n' "$members" | while IFS= read -r m; do
    case "$m" in
        */*|*..*) echo "extractFirmware.sh: refused member $m" >&2; exit 1 ;;
    esac
done || exit 1
work=$(mktemp -d "$card/.fwunpack.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
for img in $images; do
    printf '%s\n' "$members" | grep -qxF "$img" || continue
    unzip -q -o "$archive" "$img" -d "$work" || exit 1
    if [ -L "$work/$img" ] || [ ! -f "$work/$img" ]; then
        echo "extractFirmware.sh: refused member $img (not a regular file)" >&2
        exit 1
    fi
    mv -f "$work/$img" "$card/$img"
done
