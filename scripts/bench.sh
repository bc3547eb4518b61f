#!/usr/bin/env bash
# Runs every benchmark program of bench/ and prints one table (not part of CI).
#
#   scripts/bench.sh [--build DIR] [--min-time S] [--only NAME]
#   scripts/bench.sh --table NAME=FILE.json...   the table of saved results
#
# Builds the benchmarks (default build folder build/), runs each
# DIR/bin/bench_* from DIR (the plate benchmarks read ./data/) with
# JSON output and --benchmark_min_time S (default 0.05; the
# benchmarks with a fixed iteration count keep theirs), keeps the JSON in
# DIR/bench-results/, and prints per figure: the benchmark, the figure, its
# baseline, the ratio, the goal the issues set and whether it is met. The
# figures come from each benchmark's own counters (bench/bench_report.h);
# a benchmark measured only as the baseline of another has no row of its own.
# --only NAME runs one program (bench_NAME).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# ---- the table --------------------------------------------------------------
# One tab-separated line per figure of one program's JSON: program, name,
# figure, baseline, ratio, label. Repeated runs stand by their median. A
# figure with a floor (the same hops with bare calls) has a second line
# against it, with the goal after "; floor goal: " in its label.
bench_rows() { # program file.json
  jq -r --arg prog "$1" '
    .benchmarks[]
    | select(.run_type == "iteration" or .aggregate_name == "median")
    | .run_name |= (sub("/min_time:[^/]*"; "") | sub("/repeats:[0-9]+"; ""))
    | if .error_occurred then [$prog, .run_name, "error", "", "", (.error_message // "")]
      elif .figure == null then empty
      else ((.label // "") | split("; floor goal: ")) as $l
        | ($l[0] | split("; goal: ")[0]) as $unit
        | [$prog, .run_name, .figure, (.baseline // ""), (.ratio // ""), $l[0]],
          (if .floor == null then empty
           else [$prog, .run_name + " (floor)", .figure, .floor, (.ratio_to_floor // ""),
                 (if ($l | length) > 1 then $unit + "; goal: " + $l[1] else $unit end)] end) end
    | map(tostring) | @tsv' "$2"
}

# Formats the rows: the label holds the unit and the goal ("us; goal: ratio
# <= 2"), checked here against the figure or the ratio.
bench_format() {
  awk -F '\t' '
    function num(x) { return x == "" ? "-" : (x + 0 >= 100 ? sprintf("%.0f", x) : sprintf("%.3g", x)) }
    function met(what, op, limit, fig, ratio,   v) {
      v = what == "ratio" ? ratio : fig
      if (v == "") return "?"
      if (op == "<=") return v + 0 <= limit + 0 ? "yes" : "NO"
      if (op == "<")  return v + 0 <  limit + 0 ? "yes" : "NO"
      if (op == ">=") return v + 0 >= limit + 0 ? "yes" : "NO"
      if (op == ">")  return v + 0 >  limit + 0 ? "yes" : "NO"
      return "?"
    }
    BEGIN { printf "%-56s %14s %14s %8s  %-14s %s\n", "benchmark", "figure", "baseline", "ratio", "goal", "met" }
    {
      name = $1 "/" $2
      if ($3 == "error") { printf "%-56s error: %s\n", name, $6; next }
      unit = $6; goal = ""
      if (split($6, part, "; goal: ") == 2) { unit = part[1]; goal = part[2] }
      ok = "-"
      if (goal != "") { split(goal, g, " "); ok = met(g[1], g[2], g[3], $3, $5) }
      printf "%-56s %14s %14s %8s  %-14s %s\n", name, num($3) " " unit, $4 == "" ? "-" : num($4) " " unit,
        num($5), goal == "" ? "-" : goal, ok
    }'
}

if [ "${1:-}" = "--table" ]; then
  shift
  for arg in "$@"; do bench_rows "${arg%%=*}" "${arg#*=}"; done | bench_format
  exit 0
fi

build=$top/build
min_time=0.05
only=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --min-time) min_time=$2; shift ;;
    --only) only=$2; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
out=$build/bench-results
mkdir -p "$out"

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for src in "$top"/bench/bench_*.cpp; do
  prog=$(basename "$src" .cpp)
  [ -z "$only" ] || [ "$prog" = "bench_$only" ] || continue
  echo "running $prog" >&2
  json=$out/${prog#bench_}.json
  log=$out/${prog#bench_}.log
  # The programs print their own logs on stdout: the JSON goes to a file.
  if (cd "$build" && "bin/$prog" --benchmark_out="$json" --benchmark_out_format=json \
        --benchmark_min_time="$min_time" > "$log" 2>&1) && bench_rows "${prog#bench_}" "$json" >> "$rows"; then
    :
  else
    printf '%s\t%s\terror\t\t\t%s\n' "${prog#bench_}" "-" "ended with status $? (see $log)" >> "$rows"
  fi
done
bench_format < "$rows"
