#!/usr/bin/env bash
# Builds the firmware and runs it on the simulated board.
#
#   scripts/sim.sh [--root DIR] [--model N] [--seconds S] [--card-mb MB]
#                  [--keep] [--no-gui] [--plate-func N] [--http-port N]
#
# Lays out a fresh board tree in DIR (default run/board; --keep starts again on
# the tree already there), starts the stand-ins and recorderd as the board's
# start-up would, and runs until Ctrl-C, S seconds, or the daemon's own quit.
# --model N sets the model straps (default 19: a 480x272 touch screen, Wi-Fi,
# front and rear camera, two card slots, clips in format-free pools, so the
# first start restarts once to make them); --card-mb MB the capacity of the
# simulated cards (default 4096; the storage rules need about 2100 or more).
# --no-gui: dashgui is not started; otherwise, on models with a panel
# (sim/panel), the touch panel stand-in and dashgui start with the board
# (dashgui's log: sim/dashgui.log; a window when DISPLAY is set, where mouse
# presses go through the touch panel stand-in; offscreen otherwise).
# --plate-func N: plate function of the board (1 recognition, the default on
# the simulated board; 2 photo saving; 0 off). The front camera sees the plate
# "12가3456" (change it with `cbbsim camera-plate`).
# --http-port N: zntserver's port on 127.0.0.1 (default 8080, or the next free
# one when it is taken).
# A simulated reboot restarts the board on the same tree; one that went down
# while the DC supply is off stays off until `cbbsim dc on`. At the end every
# process started is stopped by pid; the board's IPC objects live in a private
# IPC namespace and go with it.
#
# --inside runs the board alone, without building or laying out, on the tree
# already at DIR and in the caller's IPC namespace (the end-to-end tests and
# the soak run start the board this way); --announce then prints what to
# look at once the board records.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/board_common.sh"

root=$top/run/board
model=19
seconds=0
card_mb=4096
keep=0
gui=1
inside=0
announce_on=0
plate_func=1
http_port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift ;;
    --model) model=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --card-mb) card_mb=$2; shift ;;
    --keep) keep=1 ;;
    --no-gui) gui=0 ;;
    --plate-func) plate_func=$2; shift ;;
    --http-port) http_port=$2; shift ;;
    --inside) inside=1 ;;
    --announce) announce_on=1 ;;
    -h|--help) sed -n '2,31p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$root"
root=$(cd "$root" && pwd)
build=$top/build

if [ $inside -eq 0 ]; then
  "$top/scripts/install-deps.sh"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
  # A port something already listens on is passed over.
  port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
  while port_taken "$http_port"; do http_port=$((http_port + 1)); done
  if [ $keep -eq 0 ]; then
    board_clear_tree "$root"
    card2_mb=$card_mb
    [ "$model" = 16 ] && card2_mb=0
    "$build/bin/cbbsim" --root "$root" layout --model "$model" --card-mb "$card_mb" --card2-mb "$card2_mb" \
      --plate-func "$plate_func" --http-port "$http_port"
    "$build/bin/cbbsim" --root "$root" camera-plate 12가3456 >/dev/null
  elif [ ! -d "$root/sim" ]; then
    echo "no board tree at $root to keep" >&2; exit 1
  else
    echo "listening_port 127.0.0.1:$http_port" > "$root/opt/ipnc/zntserver.conf"
  fi
  echo "zntserver: http://127.0.0.1:$http_port/"
  args=(--root "$root" --seconds "$seconds" --inside --announce)
  [ $gui -eq 1 ] || args+=(--no-gui)
  board_exec_in_namespace "$0" "${args[@]}"
fi

# ---- inside the board's namespace ----------------------------------------
# The build the tree was laid out from (its sim/bin is that build's).
build=$(cd -P "$root/sim/bin/../.." && pwd)
export CBB_ROOT=$root
export PATH=$root/sim/bin:$PATH
echo $$ > "$root/sim/ipcns.pid"
log=$root/sim/recorderd.log
work=$root/opt/ipnc
started=$(date +%s)
stop_requested=0
trap 'stop_requested=1' INT TERM

. "$root/sim/bin/_sim_common.sh"

stop_board() {
  # Every process started on this tree, by pid (never by name).
  for pid in $(sim_pids_named); do
    [ "$pid" = "$$" ] || kill -TERM "$pid" 2>/dev/null || true
  done
  sleep 0.5
  for pid in $(sim_pids_named); do
    [ "$pid" = "$$" ] || kill -KILL "$pid" 2>/dev/null || true
  done
  rm -f "$root"/sim/pids/*
  ipcrm --all 2>/dev/null || true
  rm -f "$root/sim/ipcns.pid"
}

reboot_count() {
  if [ -f "$root/sim/reboot.log" ]; then wc -l < "$root/sim/reboot.log"; else echo 0; fi
}

time_left() {
  [ "$seconds" -eq 0 ] && return 0
  [ $(( $(date +%s) - started )) -lt "$seconds" ]
}

start_standins() {
  # The boot-time pre-allocation tool (format-free pools), then the outside
  # programs of the board that run before the daemon.
  if [ -x "$root/sim/bin/genfdummy" ]; then
    (cd "$work" && "$root/sim/bin/genfdummy") >> "$root/sim/genfdummy.log" 2>&1 || true
  fi
  for s in devmgr serialsim; do
    if [ -x "$root/sim/bin/$s" ]; then
      (cd "$work" && exec "$root/sim/bin/$s") >> "$root/sim/$s.log" 2>&1 &
    fi
  done
  # The daemon opens the serial ports at start: wait for their owner.
  for _ in $(seq 1 50); do
    [ -f "$root/sim/serial/ttyO2" ] && break
    sleep 0.1
  done
}

start_gui() {
  # The touch panel and dashgui, on models with a panel, as the board's
  # start-up script starts them: from the working folder, five arguments,
  # the last giving the LCD size.
  local panel size
  panel=$(cat "$root/sim/panel" 2>/dev/null || echo none)
  [ "$gui" -eq 1 ] && [ "$panel" != none ] && [ -x "$work/dashgui" ] || return 0
  case "$panel" in 480x272) size=2 ;; 480x320) size=1 ;; *) size=0 ;; esac
  if [ -x "$root/sim/bin/touchpanel" ]; then
    (cd "$work" && exec "$root/sim/bin/touchpanel") >> "$root/sim/touchpanel.log" 2>&1 &
    for _ in $(seq 1 25); do [ -e "$root/sim/touchpanel.fifo" ] && break; sleep 0.02; done
  fi
  echo "=== board start $(date '+%F %T') ===" >> "$root/sim/dashgui.log"
  # The panel's fonts as the board's window system sizes them: a point is a pixel.
  local qpa=offscreen
  [ -n "${DISPLAY:-}" ] && qpa=xcb
  (cd "$work" && QT_QPA_PLATFORM=$qpa QT_FONT_DPI=72 exec ./dashgui -qws -nomouse -nokeyboard -lcd "$size") \
    >> "$root/sim/dashgui.log" 2>&1 &
}

# Once the board records (after the format-free first start's restart), what
# a person can look at and three things to try. Bounded: it gives up quietly
# when the board never gets there.
announce() {
  local panel port i cbb
  panel=$(cat "$root/sim/panel" 2>/dev/null || echo none)
  cbb="$build/bin/cbbsim --root $root"
  for i in $(seq 1 600); do
    [ $stop_requested -eq 0 ] || return 0
    $cbb state 2>/dev/null | grep -q '^mode: record, shock events armed' && break
    [ "$i" -lt 600 ] || return 0
    sleep 0.5
  done
  port=$(sed -n 's/^listening_port 127.0.0.1://p' "$work/zntserver.conf" 2>/dev/null)
  echo
  echo "==== the dash camera runs: model $(cat "$root/sim/model" 2>/dev/null) ===="
  echo "board tree:  $root  (the daemon's log: sim/recorderd.log)"
  echo "processes:   $(sim_pids_named | while read -r p; do sed -n 1p "$root/sim/pids/$p"; done | tr '\n' ' ')"
  if [ "$panel" = none ] || [ "$gui" -eq 0 ]; then
    echo "GUI:         none on this board"
  elif [ -n "${DISPLAY:-}" ]; then
    echo "GUI:         a $panel window on $DISPLAY; the mouse is the finger"
  else
    echo "GUI:         $panel offscreen; see it with: $cbb screenshot screen.png"
  fi
  [ -n "$port" ] && echo "phone app:   http://127.0.0.1:$port/  (the clip list: http://127.0.0.1:$port/makefilelist.xml)"
  echo "clips:       mnt/mmc/AlwaysMovie, mnt/mmc*/EventMovie, mnt/mmc/MotionMovie; plates in mnt/mmc*/Photo"
  echo "try:"
  echo "  $cbb shock"
  echo "      (an event clip per camera; the plate it saw in mnt/mmc*/Photo/plate.txt)"
  if [ "$panel" = none ] || [ "$gui" -eq 0 ]; then
    echo "  $cbb state"
    echo "      (what the board does: mode, recording, cards and clips, GPS, OBD, processes)"
  else
    echo "  $cbb touch 40 40"
    echo "      (a finger on the live view's top left corner: the menu opens)"
  fi
  echo "  $cbb tour"
  echo "      (a scripted drive to watch: speed camera, OBD, shock, plate, full card, power cut)"
  echo "Ctrl-C stops the board."
}

echo "board tree at $root; the daemon's log is $log"
echo "watch it with: $build/bin/cbbsim --root $root state"
announcer=
if [ $announce_on -eq 1 ]; then
  announce &
  announcer=$!
fi
reboots=()
rc=0
while :; do
  start_standins
  before=$(reboot_count)
  if [ ! -x "$work/recorderd" ]; then
    echo "recorderd is not built" >&2; rc=1; break
  fi
  echo "=== board start $(date '+%F %T') ===" >> "$log"
  start_gui
  (cd "$work" && exec ./recorderd) >> "$log" 2>&1 &
  daemon=$!
  echo "$daemon" > "$root/sim/recorderd.pid"
  while kill -0 "$daemon" 2>/dev/null && time_left && [ $stop_requested -eq 0 ]; do
    sleep 0.2
  done
  if kill -0 "$daemon" 2>/dev/null; then
    # Time is up or Ctrl-C: ask the daemon to quit as its clients would.
    "$build/bin/cbbsim" --root "$root" quit >/dev/null 2>&1 || true
    for _ in $(seq 1 25); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    stop_board
    break
  fi
  wait "$daemon" && status=0 || status=$?
  after=$(reboot_count)
  if [ "$after" -gt "$before" ] && tail -n1 "$root/sim/reboot.log" | grep -q ' reboot '; then
    now=$(date +%s)
    reboots+=("$now")
    recent=0
    for t in "${reboots[@]}"; do [ $(( now - t )) -lt 60 ] && recent=$((recent + 1)); done
    echo "simulated reboot: $(tail -n1 "$root/sim/reboot.log")"
    stop_board
    echo $$ > "$root/sim/ipcns.pid"
    if [ $recent -gt 5 ]; then
      echo "more than 5 reboots in a minute: stopping" >&2; rc=1; break
    fi
    # Gone down without its supply: the board stays off until the DC is back.
    if [ "$(cat "$root/sim/gpio/111" 2>/dev/null)" = "0" ]; then
      echo "board off: DC supply off; 'cbbsim dc on' boots it"
      while [ "$(cat "$root/sim/gpio/111" 2>/dev/null)" = "0" ] && time_left && [ $stop_requested -eq 0 ]; do
        sleep 0.2
      done
      reboots=()
    fi
    time_left && [ $stop_requested -eq 0 ] && continue
    break
  fi
  echo "recorderd ended with status $status"
  stop_board
  [ "$status" -eq 0 ] || [ "$status" -eq 121 ] || rc=$status
  break
done
if [ -n "$announcer" ]; then
  kill "$announcer" 2>/dev/null || true
  wait "$announcer" 2>/dev/null || true
fi
echo "board stopped; tree at $root, daemon log at $log"
exit $rc
