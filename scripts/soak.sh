#!/usr/bin/env bash
# Soak run of the simulated board (not part of CI).
#
#   scripts/soak.sh [--root DIR] [--minutes M] [--shock-every S] [--card-mb MB]
#                   [--clip-s S] [--clip-mb MB]
#
# Lays out a fresh board tree (default run/soak; model 16, both cards MB,
# default 2100), makes the file writers' clips S seconds long (default 20)
# and MB in size (default 150, the padding a hole), records for M minutes
# (default 10) with a shock every S seconds (default 30), then asks the
# daemon to quit and reports: clips made and deleted, frame-serial gaps
# between the clips of each camera, the largest watchdog gap, the daemon's
# memory, and what was left open (descriptors, IPC objects, processes) while
# running and after the stop.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/board_common.sh"
build=$top/build

root=$top/run/soak
minutes=10
shock_every=30
card_mb=2100
clip_s=20
clip_mb=150
inside=0
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift ;;
    --minutes) minutes=$2; shift ;;
    --shock-every) shock_every=$2; shift ;;
    --card-mb) card_mb=$2; shift ;;
    --clip-s) clip_s=$2; shift ;;
    --clip-mb) clip_mb=$2; shift ;;
    --inside) inside=1 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$root"
root=$(cd "$root" && pwd)
cbbsim() { "$build/bin/cbbsim" --root "$root" "$@"; }

if [ $inside -eq 0 ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
  board_clear_tree "$root"
  cbbsim layout --model 16 --card-mb "$card_mb" --card2-mb "$card_mb" >/dev/null
  echo $((clip_s * 1000)) > "$root/sim/rfc_clip_ms"
  echo "$clip_mb" > "$root/sim/rfc_clip_mb"
  # The board and this script share one private IPC namespace, so the run's
  # IPC objects can be counted.
  board_exec_in_namespace "$0" --root "$root" --minutes "$minutes" --shock-every "$shock_every" --card-mb "$card_mb" \
    --clip-s "$clip_s" --clip-mb "$clip_mb" --inside
fi

# ---- inside the board's namespace ----------------------------------------
work=$root/sim/soak
mkdir -p "$work"
scans=$work/clips.txt   # one line per clip once closed (clipscan's form)
: > "$scans"
"$top/scripts/sim.sh" --root "$root" --inside --no-gui > "$work/sim.out" 2>&1 &
sim=$!

daemon_pid() { cat "$root/sim/recorderd.pid" 2>/dev/null || echo 0; }
ipc_objects() { ipcs -a 2>/dev/null | grep -c '^0x' || true; }
# Processes of this board: every process whose environment names its tree
# (but the simulator's own pauses).
board_procs() {
  local n=0 p
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" = "$$" ] && continue
    [ "$(cat "$p/comm" 2>/dev/null)" = sleep ] && continue
    { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qx "CBB_ROOT=$root" && n=$((n + 1))
  done
  echo "$n"
}
# "VmRSS VmHWM" of the daemon in kB.
daemon_mem() {
  awk '/^VmRSS/ {r=$2} /^VmHWM/ {h=$2} END {print r+0, h+0}' "/proc/$(daemon_pid)/status" 2>/dev/null || echo "0 0"
}
daemon_fds() { ls "/proc/$(daemon_pid)/fd" 2>/dev/null | wc -l; }
# Reads each clip not yet seen closed; closed clips never change again.
scan_clips() {
  local f
  for f in "$root"/mnt/mmc/*Movie/*.avi "$root"/mnt/mmc2/*Movie/*.avi; do
    [ -f "$f" ] || continue
    grep -q "^$f " "$scans" && continue
    line=$("$build/bin/clipscan" "$f" 2>/dev/null) || continue
    case "$line" in *" closed") echo "$line" >> "$scans" ;; esac
  done
}
snapshot() { # label
  read -r rss hwm < <(daemon_mem)
  echo "$1 rss=$rss hwm=$hwm fds=$(daemon_fds) ipc=$(ipc_objects) procs=$(board_procs)" >> "$work/samples.txt"
}
sample_field() { # label field
  awk -v l="$1" -v f="$2" '$1 == l { for (i = 2; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == f) print kv[2] } }' \
    "$work/samples.txt"
}

echo "soak: board at $root, $minutes min, a shock every $shock_every s"
for _ in $(seq 1 600); do
  cbbsim state 2>/dev/null | grep -q '^mode: record, shock events armed' && break
  sleep 0.5
done
start=$(date +%s)
end=$((start + minutes * 60))
next_shock=$((start + shock_every))
shocks=0
warm=0
: > "$work/samples.txt"
while [ "$(date +%s)" -lt "$end" ] && kill -0 "$sim" 2>/dev/null; do
  now=$(date +%s)
  if [ "$now" -ge "$next_shock" ]; then
    cbbsim shock > /dev/null && shocks=$((shocks + 1))
    next_shock=$((next_shock + shock_every))
  fi
  if [ $warm -eq 0 ] && [ $((now - start)) -ge 60 ]; then
    snapshot warm
    warm=1
  fi
  scan_clips
  sleep 2
done
snapshot end
boots=$(grep -c '^=== board start' "$root/sim/recorderd.log" || true)
wdt=$(cbbsim state | sed -n 's/.*largest keep-alive gap \([0-9]*\) ms.*/\1/p')
cbbsim quit > /dev/null || true
for _ in $(seq 1 300); do kill -0 "$sim" 2>/dev/null || break; sleep 0.2; done
wait "$sim" 2>/dev/null || true
scan_clips
left_procs=$(board_procs)
left_ipc=$(ipc_objects)

# Clips: made (seen closed), still on the cards, deleted. Serial gaps: per
# camera, the closed clips sorted by their first frame must cover every
# frame from the first on.
present=$(cat "$scans" | while read -r f _; do [ -f "$f" ] && echo x; done | wc -l)
made=$(wc -l < "$scans")
kinds=$(awk '{ n = split($1, p, "/"); split(p[n], w, "_"); c[w[1]]++ } END { for (k in c) printf "%s %d, ", k, c[k] }' "$scans")
gaps=$(sort -k3,3n -k7,7n "$scans" | awk '
  $5 == 0 { next }
  { ch = $3; first = $7; last = $8; breaks += $10
    if (frames_of[ch] > 0 && first > reach[ch] + 1) { gaps[ch]++; missing[ch] += first - reach[ch] - 1 }
    if (!(ch in reach) || last > reach[ch]) reach[ch] = last
    frames_of[ch] += $5 }
  END { for (c = 0; c < 4; ++c) if (c in reach) printf "camera %d: %d gaps, %d frames missing; ", c, gaps[c] + 0, missing[c] + 0
        printf "frames out of order inside clips: %d", breaks + 0 }')

cat <<EOF | tee "$work/report.txt"
soak run: $minutes min on model 16, cards $card_mb MB, clips ${clip_s} s / ${clip_mb} MB, a shock every $shock_every s
board starts: $boots (1 = no reboot)
shocks sent: $shocks
clips made: $made (${kinds%, })
clips deleted: $((made - present)), on the cards at the end: $present
serial gaps: $gaps
largest watchdog gap: ${wdt:-?} ms
recorderd memory: VmRSS $(sample_field warm rss) kB after 1 min, $(sample_field end rss) kB at the end; peak (VmHWM) $(sample_field end hwm) kB
open descriptors of recorderd: $(sample_field warm fds) after 1 min, $(sample_field end fds) at the end
IPC objects: $(sample_field warm ipc) after 1 min, $(sample_field end ipc) at the end, $left_ipc after the stop
board processes: $(sample_field warm procs) after 1 min, $(sample_field end procs) at the end, $left_procs after the stop
EOF
