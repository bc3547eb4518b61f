#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
# Options: --asan or --tsan build with a sanitizer in build-asan/ or build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."

"$(pwd)/scripts/install-deps.sh"

build=build
flags=()
case "${1:-}" in
  --asan) build=build-asan; flags+=(-DCBB_ASAN=ON) ;;
  --tsan) build=build-tsan; flags+=(-DCBB_TSAN=ON) ;;
  "") ;;
  *) echo "usage: $0 [--asan|--tsan]" >&2; exit 2 ;;
esac

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300
