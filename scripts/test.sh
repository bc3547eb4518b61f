#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
# Options: --asan or --tsan build with a sanitizer in build-asan/ or build-tsan/
# (without the benchmarks: their numbers mean nothing there); --build-only
# stops after the build.
# CBB_JOBS (build) and CBB_TEST_JOBS (ctest) set the parallelism (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=()
build_only=0
for arg in "$@"; do
  case "$arg" in
    --asan) build=build-asan; flags+=(-DCBB_ASAN=ON -DCBB_BENCH=OFF) ;;
    --tsan) build=build-tsan; flags+=(-DCBB_TSAN=ON -DCBB_BENCH=OFF) ;;
    --build-only) build_only=1 ;;
    *) echo "usage: $0 [--asan|--tsan] [--build-only]" >&2; exit 2 ;;
  esac
done

"$(pwd)/scripts/install-deps.sh"

jobs=${CBB_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
[ "$build_only" = 1 ] && exit 0
cd "$build"
# Sanitizer reports of the programs the tests start (tests/support/test_main.cpp).
rm -rf sanitizer-reports
status=0
ctest --output-on-failure -j "${CBB_TEST_JOBS:-$jobs}" --timeout 300 || status=$?

if [ -n "$(find sanitizer-reports -type f 2>/dev/null)" ]; then
  echo "sanitizer reports of programs the tests started:" >&2
  find sanitizer-reports -type f >&2
  status=1
fi
# The tests must leave the generated assets as their generators wrote them.
# A manifest that is missing is a generator that did not run: a failure too.
for asset in voice skin skin-800x480 data; do
  manifest=asset-manifests/$asset.sha256
  if [ ! -f "$manifest" ]; then
    echo "no manifest for the generated $asset: its generator did not run" >&2
    status=1
    continue
  fi
  cmake -DMODE=check -DDIR="$PWD/$asset" -DMANIFEST="$PWD/$manifest" \
    -P ../scripts/asset_manifest.cmake || status=1
done
exit "$status"
