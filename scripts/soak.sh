#!/usr/bin/env bash
# Soak run of the whole simulated board (not part of CI).
#
#   scripts/soak.sh [--root DIR] [--minutes M] [--model N] [--shock-every S]
#                   [--http-every S] [--touch-every S] [--card-mb MB]
#                   [--clip-s S] [--clip-mb MB]
#   scripts/soak.sh --report DIR    the report again from a run's DIR/sim/soak
#
# Lays out a fresh board tree (default run/soak; model 19: panel, Wi-Fi, rear
# camera, format-free pools; both cards MB, default 2100) with the plate
# function on and a plate in front of the camera, makes the file writers'
# clips S seconds long (default 20) and MB in size (default 150, the padding
# a hole), and runs all five programs for M minutes (default 10) once the
# board records (after the first-boot restart of format-free models): a
# shock every S seconds (default 30), a GPS route, a round of HTTP requests
# every S seconds (default 5: clip list, settings, one clip downloaded) and
# a GUI round every S seconds (default 20: wake, menu, back to the live
# view, Wi-Fi on again as leaving the live view switched it off). Then it
# asks the daemon to quit and reports per program the memory (RSS) after 1
# minute and at the end, the open descriptors, restarts, and what was left
# after the stop (processes, IPC objects), plus clips made and deleted,
# frame-serial gaps between the continuous clips of each camera and the
# largest watchdog gap.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/board_common.sh"
. "$top/scripts/soak_report.sh"
build=$top/build

root=$top/run/soak
minutes=10
model=19
shock_every=30
http_every=5
touch_every=20
card_mb=2100
clip_s=20
clip_mb=150
inside=0
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift ;;
    --minutes) minutes=$2; shift ;;
    --model) model=$2; shift ;;
    --shock-every) shock_every=$2; shift ;;
    --http-every) http_every=$2; shift ;;
    --touch-every) touch_every=$2; shift ;;
    --card-mb) card_mb=$2; shift ;;
    --clip-s) clip_s=$2; shift ;;
    --clip-mb) clip_mb=$2; shift ;;
    --report) soak_report "$2/sim/soak"; exit 0 ;;
    --inside) inside=1 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$root"
root=$(cd "$root" && pwd)
cbbsim() { "$build/bin/cbbsim" --root "$root" "$@"; }
opts=(--root "$root" --minutes "$minutes" --model "$model" --shock-every "$shock_every" --http-every "$http_every"
  --touch-every "$touch_every" --card-mb "$card_mb" --clip-s "$clip_s" --clip-mb "$clip_mb")

if [ $inside -eq 0 ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
  board_clear_tree "$root"
  cbbsim layout --model "$model" --card-mb "$card_mb" --card2-mb "$card_mb" --plate-func 1 --http-port 0 >/dev/null
  echo $((clip_s * 1000)) > "$root/sim/rfc_clip_ms"
  echo "$clip_mb" > "$root/sim/rfc_clip_mb"
  # The board and this script share one private IPC namespace, so the run's
  # IPC objects can be counted.
  board_exec_in_namespace "$0" "${opts[@]}" --inside
fi

# ---- inside the board's namespace ----------------------------------------
work=$root/sim/soak
mkdir -p "$work"
scans=$work/clips.txt     # one line per clip once closed (clipscan's form)
samples=$work/samples.txt # "label name pid rss hwm fds" and "label - ipc procs"
facts=$work/facts.txt     # "key value" lines of the run
: > "$scans"
: > "$samples"
: > "$facts"
fact() { echo "$1 ${*:2}" >> "$facts"; }
# dashgui runs offscreen; a person's display is not the soak's business.
(unset DISPLAY; exec "$top/scripts/sim.sh" --root "$root" --inside) > "$work/sim.out" 2>&1 &
sim=$!

ipc_objects() { ipcs -a 2>/dev/null | grep -c '^0x' || true; }
# Processes of this board: every process whose environment names its tree
# (but the simulator's own pauses and this script's helpers).
board_procs() {
  local p name
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" = "$$" ] && continue
    name=$(cat "$p/comm" 2>/dev/null) || continue
    case "$name" in sleep|soak.sh|cbbsim|curl|clipscan) continue ;; esac
    { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qx "CBB_ROOT=$root" && echo "$name"
  done
}
# "name pid" of every program the board runs, as the simulator lists them.
programs() { cbbsim state 2>/dev/null | awk '/^processes:/ {on = 1; next} on && /^  / && $2 == "pid" {print $1, $3} on && !/^  / {on = 0}'; }
snapshot() { # label
  local name pid
  while read -r name pid; do
    awk -v l="$1" -v n="$name" -v p="$pid" -v f="$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)" \
      '/^VmRSS/ {r = $2} /^VmHWM/ {h = $2} END {print l, n, p, r + 0, h + 0, f}' "/proc/$pid/status" 2>/dev/null \
      >> "$samples" || true
  done < <(programs)
  echo "$1 - ipc=$(ipc_objects) procs=$(board_procs | wc -l)" >> "$samples"
}
# Reads each clip file that changed since the last look and keeps each clip
# once closed. Format-free models write their clips into pool files that are
# used again later, so a clip is its file and its first frame serial.
declare -A clip_mtime clip_seen
scan_clips() {
  local f m line first
  for f in "$root"/mnt/mmc*/*Movie/*.avi "$root"/mnt/mmc*/system/*/DUMMY*.AVI; do
    [ -f "$f" ] || continue
    m=$(stat -c %Y.%s "$f" 2>/dev/null) || continue
    [ "${clip_mtime[$f]:-}" = "$m" ] && continue
    line=$("$build/bin/clipscan" "$f" 2>/dev/null) || continue
    case "$line" in *" closed") ;; *) continue ;; esac
    clip_mtime[$f]=$m
    first=$(awk '{print $7}' <<< "$line")
    [ -n "${clip_seen[$f $first]:-}" ] && continue
    clip_seen[$f $first]=1
    echo "$line" >> "$scans"
  done
}
# Clips still on the cards: their file holds the same first frame.
clips_present() {
  local f ch n first now=0
  while read -r f ch n _ _ _ first _; do
    [ "$(awk '{print $7}' <<< "$("$build/bin/clipscan" "$f" 2>/dev/null)")" = "$first" ] && now=$((now + 1))
  done < "$scans"
  echo "$now"
}
board_starts() { cbbsim state 2>/dev/null | sed -n 's/.*board starts \([0-9]*\).*/\1/p'; }
# Recording, and no restart for a while: format-free models restart once at
# first boot while they prepare their pools.
wait_settled() {
  local starts="" stable=0
  for _ in $(seq 1 600); do
    if cbbsim state 2>/dev/null | grep -q '^mode: record, shock events armed'; then
      [ "$(board_starts)" = "$starts" ] && stable=$((stable + 1)) || stable=0
      starts=$(board_starts)
      [ $stable -ge 10 ] && return 0
    fi
    sleep 0.5
  done
  return 1
}

# ---- HTTP: the phone application's requests, each bounded in time ---------
http_port() { sed -n 's/.*znt web server.* on port 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$root/sim/recorderd.log" | tail -n1; }
http_ok=0
http_failed=0
http_skipped=0
downloads=0
http() { # PATH [curl options]: the body on stdout
  local path=$1
  shift
  curl -sS -f --max-time 20 "$@" "http://127.0.0.1:$port$path" 2> /dev/null
}
count_http() { if "$@"; then http_ok=$((http_ok + 1)); else http_failed=$((http_failed + 1)); fi; }
http_round() {
  local list name path
  port=$(http_port)
  [ -n "$port" ] || { http_failed=$((http_failed + 1)); return 0; }
  list=$(http /makefilelist.xml -d '') && http_ok=$((http_ok + 1)) || http_failed=$((http_failed + 1))
  count_http http /get_config.xml > /dev/null
  count_http http /files.xml > /dev/null
  [ -s "$work/list_sample.xml" ] || printf '%s\n' "$list" > "$work/list_sample.xml"
  # The list's first clip, downloaded to nothing through the card's URL.
  name=$(printf '%s\n' "$list" | sed -n 's/^\([^<|]*\)|.*/\1/p' | head -n1)
  [ -n "$name" ] || return 0
  case "$name" in
    /mnt/*) path=$root$name ;;
    *) path=$(find "$root/mnt" -name "${name##*/}" -print -quit 2>/dev/null) ;;
  esac
  [ -n "$path" ] && [ -f "$path" ] || return 0
  path=${path#"$root"/mnt/}
  path=${path/#mmc2\//microsd/}
  path=${path/#mmc\//sdcard/}
  if http "/$path" -o /dev/null; then downloads=$((downloads + 1)); http_ok=$((http_ok + 1)); else http_failed=$((http_failed + 1)); fi
}

# ---- GUI: a finger on the panel, through the menu and back ----------------
gui_mode() { cbbsim gui-state 2>/dev/null | sed -n 's/.*mode=\([0-9]*\).*/\1/p' | head -n1; }
touches=0
menu_trips=0
tap() { cbbsim touch "$1" "$2" > /dev/null 2>&1 && touches=$((touches + 1)); sleep 1; }
touch_round() {
  local live
  tap 240 136 # wakes the panel when it went dark; on the live view nothing else
  live=$(gui_mode)
  tap 50 40   # the menu corner of the live view
  [ "$(gui_mode)" != "$live" ] || return 0
  tap 260 105 # the live-view tile (menu layout A)
  [ "$(gui_mode)" = "$live" ] || tap 100 190 # (layout B)
  [ "$(gui_mode)" = "$live" ] && menu_trips=$((menu_trips + 1))
  # Leaving the live view switches Wi-Fi off, as on the board; the driver
  # switches it on again with the live view's Wi-Fi button.
  if wifi_off; then
    for _ in 1 2 3 4 5; do
      sleep 2
      wifi_off || break
      tap 420 30
    done
  fi
  return 0
}
wifi_off() { cbbsim state 2>/dev/null | grep -q '^Wi-Fi: off'; }

echo "soak: board at $root, model $model, $minutes min"
wait_settled || echo "soak: the board did not settle in record mode" >&2
fact boots_before "$(board_starts)"
port=$(http_port)
"$build/bin/nmea_route" --seconds $((minutes * 60 + 120)) --kmh 60 > "$work/route.nmea"
cbbsim gps "$work/route.nmea" > /dev/null || true
cbbsim camera-plate 12가3456 > /dev/null || true
start=$(date +%s)
end=$((start + minutes * 60))
next_shock=$((start + shock_every))
next_http=$start
next_touch=$((start + 5))
shocks=0
warm=0
while [ "$(date +%s)" -lt "$end" ] && kill -0 "$sim" 2>/dev/null; do
  now=$(date +%s)
  if [ "$now" -ge "$next_shock" ]; then
    cbbsim shock > /dev/null && shocks=$((shocks + 1))
    next_shock=$((next_shock + shock_every))
  fi
  if [ "$now" -ge "$next_http" ]; then
    # The phone application reaches the board only while its Wi-Fi is on.
    if wifi_off; then http_skipped=$((http_skipped + 1)); else http_round; fi
    next_http=$((now + http_every))
  fi
  if [ "$now" -ge "$next_touch" ]; then
    touch_round
    next_touch=$((now + touch_every))
  fi
  if [ $warm -eq 0 ] && [ $((now - start)) -ge 60 ]; then
    snapshot warm
    warm=1
  fi
  scan_clips
  sleep 1
done
snapshot end
cbbsim state > "$work/state_end.txt" 2>&1 || true
fact boots_after "$(board_starts)"
fact wdt_ms "$(sed -n 's/.*largest keep-alive gap \([0-9]*\) ms.*/\1/p' "$work/state_end.txt")"
cbbsim gps stop > /dev/null 2>&1 || true
cbbsim quit > /dev/null || true
for _ in $(seq 1 300); do kill -0 "$sim" 2>/dev/null || break; sleep 0.2; done
wait "$sim" 2>/dev/null || true
scan_clips
sleep 1
fact left_procs "$(board_procs | sort | tr '\n' ' ')"
fact left_ipc "$(ipc_objects)"
fact setup "$minutes min on model $model, cards $card_mb MB, clips ${clip_s} s / ${clip_mb} MB"
fact shocks "$shocks every $shock_every s"
fact http "$http_ok answered, $http_failed failed, $downloads clips downloaded (a round every $http_every s; $http_skipped rounds left out while Wi-Fi was off)"
fact gui "$touches touches, $menu_trips trips to the menu and back (a round every $touch_every s)"
fact clips_present "$(clips_present)"
fact plates "$(cat "$root"/mnt/mmc*/Photo/plate.txt 2>/dev/null | wc -l) plates logged, $(ls "$root"/mnt/mmc*/Photo/*.jpg 2>/dev/null | wc -l) plate photos"
soak_report "$work" | tee "$work/report.txt"
