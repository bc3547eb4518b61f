#!/usr/bin/env bash
# scripts/bench.sh's table from one saved JSON result: the median stands for
# repeated runs, baselines alone get no row, goals are checked both ways and
# an error shows as one.
set -euo pipefail
top=$1
table=$("$top/scripts/bench.sh" --table "sample=$(dirname "$0")/data/bench_sample.json")
echo "$table"
fail=0
expect() { # regex
  if ! grep -Eq "$1" <<< "$table"; then echo "missing: $1"; fail=1; fi
}
refuse() { # regex
  if grep -Eq "$1" <<< "$table"; then echo "unexpected: $1"; fail=1; fi
}
expect '^sample/BM_Wrapped +7\.5 us +5 us +1\.5 +ratio <= 2 +yes$'
expect '^sample/BM_Slow +120 ms +40 ms +3 +ratio <= 2 +NO$'
expect '^sample/BM_Rate +900 MB/s +1000 MB/s +0\.9 +ratio >= 0\.8 +yes$'
expect '^sample/BM_Alone +0 frames +- +- +figure <= 0 +yes$'
expect '^sample/BM_Noisy +20 us +10 us +2 +- +-$'
expect '^sample/BM_Broken +error: server did not start$'
refuse 'BM_Bare '
[ "$(grep -c 'BM_Noisy' <<< "$table")" = 1 ] || { echo "BM_Noisy more than once"; fail=1; }
exit $fail
