#!/usr/bin/env bash
# A scripted drive on the board that scripts/sim.sh runs (in another
# terminal): the speed camera, OBD values, a shock and its plate, the card
# full, and the DC supply cut at the end.
#
#   scripts/tour.sh [--root DIR] [--route FILE]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=$top/run/board
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift ;;
    --route) args+=(--route "$2"); shift ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
exec "$top/build/bin/cbbsim" --root "$root" tour "${args[@]}"
