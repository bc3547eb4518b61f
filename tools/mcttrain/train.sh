#!/usr/bin/env bash
# Trains the plate-digit cascades from rendered plates, seeded, and writes
# them where the build picks them up (platescan/data/).
#   tools/mcttrain/train.sh [BUILD_DIR] [OUT_DIR] [--num1to0] [--quick]
# Num2to0 is trained in two rounds: the second is the same run with the
# windows of the false positives the first round's cascades leave on
# training empty scenes added to its negatives. Num1to0 is retrained only
# with --num1to0 (or --quick, which trains everything, reduced); otherwise
# the committed one is kept (copied into OUT_DIR when that is another folder).
# At most 7 threads: the machine is shared.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/../../platescan/data"
build="${1:-$here/../../build}"
out="${2:-$data}"
shift $(( $# > 2 ? 2 : $# )) || true
num1to0=0
extra=()
for a in "$@"; do
    case "$a" in
        --num1to0) num1to0=1 ;;
        --quick) num1to0=1; extra+=("$a") ;;
        *) extra+=("$a") ;;
    esac
done
seed=20261217
mkdir -p "$out"
round1="$(mktemp -d)"
trap 'rm -rf "$round1"' EXIT
num2to0=("$build/bin/mcttrain" --kind num2to0 --seed "$seed" --threads 7 --digit-max 60)
"${num2to0[@]}" --max-stages 29 --out "$round1/AdaB_Num2to0_v2_uint8.DAT" "${extra[@]}"
if [ "$num1to0" = 1 ]; then
    "$build/bin/mcttrain" --kind num1to0 --seed "$((seed + 1))" --threads 7 \
        --out "$out/AdaB_Num1to0_uint8.DAT" "${extra[@]}"
elif [ ! "$out/AdaB_Num1to0_uint8.DAT" -ef "$data/AdaB_Num1to0_uint8.DAT" ]; then
    cp "$data/AdaB_Num1to0_uint8.DAT" "$out/"
fi
cp "$out/AdaB_Num1to0_uint8.DAT" "$round1/"
"${num2to0[@]}" --max-stages 32 --hard-from "$round1" --hard-images 3000 --out "$out/AdaB_Num2to0_v2_uint8.DAT" "${extra[@]}"
