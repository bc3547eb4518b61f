#!/usr/bin/env bash
# Trains both plate-digit cascades from rendered plates, seeded, and writes
# them where the build picks them up (platescan/data/).
#   tools/mcttrain/train.sh [BUILD_DIR] [OUT_DIR] [--quick]
# At most 6 threads: the machine is shared.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
out="${2:-$here/../../platescan/data}"
shift $(( $# > 2 ? 2 : $# )) || true
extra=("$@")
seed=20261217
mkdir -p "$out"
"$build/bin/mcttrain" --kind num2to0 --seed "$seed" --threads 6 --out "$out/AdaB_Num2to0_v2_uint8.DAT" "${extra[@]}"
"$build/bin/mcttrain" --kind num1to0 --seed "$((seed + 1))" --threads 6 --out "$out/AdaB_Num1to0_uint8.DAT" "${extra[@]}"
