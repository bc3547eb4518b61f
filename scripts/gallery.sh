#!/usr/bin/env bash
# A gallery of every screen of the dash camera: a simulated board is brought
# to each of its 31 screens and the main popups and warnings in turn, in each
# language (the default Korean skin, English, Japanese, Chinese), and each is
# written as a PNG, with an index page.
#
#   scripts/gallery.sh [--panel 480x272|800x480|both] [--langs "kor eng jap chi"] DIR
#   scripts/gallery.sh --board TREE [--langs ...] [--no-return] DIR
#
# Without --board it builds, boots a board of each panel (model 19 for
# 480x272, model 25 for 800x480) in DIR/boards/, takes the pictures and
# stops the board again; with --board it takes them on the board already
# running at TREE. The screens are reached through dashgui's show requests
# (cbbsim gui-show), the clip list and the player through the touch panel
# as a finger would. The format screens come last: the format they start
# restarts the board, which the gallery waits for (with --no-return it
# leaves the board going down, for a caller that stops it itself).
# Pictures: DIR/<panel>/<lang>/<NN>-<screen>.png and DIR/index.html. The
# cbbsim program is $CBBSIM, else build/bin/cbbsim.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

panels=480x272
langs="kor eng jap chi"
board=
out=
no_return=0
while [ $# -gt 0 ]; do
  case "$1" in
    --panel) panels=$2; shift ;;
    --langs) langs=$2; shift ;;
    --board) board=$2; shift ;;
    --no-return) no_return=1 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) out=$1 ;;
  esac
  shift
done
[ -n "$out" ] || { echo "usage: scripts/gallery.sh [--panel P] [--langs L] [--board TREE] DIR" >&2; exit 2; }
[ "$panels" = both ] && panels="480x272 800x480"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cbbsim=${CBBSIM:-$top/build/bin/cbbsim}

# ---- one board --------------------------------------------------------------

cb() { "$cbbsim" --root "$tree" "$@"; }

gui_state() { cb gui-state 2>/dev/null || true; }

mode_now() { gui_state | sed -n 's/^mode=\([0-9]*\).*/\1/p'; }

# A count of the main gui-state line (taps, events), and whether it has
# gone past N.
count_of() { gui_state | sed -n "s/^mode=.* $1=\([0-9]*\).*/\1/p"; }
taps_past() { [ "$(count_of taps)" -gt "$1" ]; }
events_past() { [ "$(count_of events)" -gt "$1" ]; }

# within SECONDS CMD...: polls CMD until it succeeds, for up to SECONDS.
within() {
  local end=$(( ${EPOCHREALTIME/./} + $1 * 1000000 ))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# A line of gui-state matches ERE.
showing() { gui_state | grep -Eq "$1"; }

# wait_state ERE SECONDS: until a line of gui-state matches.
wait_state() {
  within "$2" showing "$1" && return 0
  echo "gallery: the board never showed '$1'" >&2
  return 1
}

# Waits up to $2 seconds until dashgui shows mode $1.
wait_mode() { wait_state "^mode=$1 " "$2"; }

show() { cb gui-show "$@" >/dev/null; }

# notice [-n N] ID WORD...: a notice to the GUI as the daemon sends it, and
# the N events (default 1) it brings taken by the screens.
notice() {
  local n=1 before i
  [ "$1" = -n ] && { n=$2; shift 2; }
  before=$(count_of events)
  cb gui-notice "$@" >/dev/null
  within 5 events_past $(( before + n - 1 )) && return 0
  echo "gallery: the notice $1 was never taken" >&2
  return 1
}

# shot NAME: the screen as it stands (a show request is done when the
# screen has repainted; a touch or a notice when the screens took it).
shot() {
  cb screenshot "$dir/$1.png" >/dev/null
}

# tap X Y: a touch, made again if a loaded board missed it, until dashgui
# has taken its release.
tap() {
  local before try
  before=$(count_of taps)
  for try in 1 2 3 4; do
    cb touch "$1" "$2" >/dev/null
    within 3 taps_past "$before" && return 0
  done
  echo "gallery: the touch at $1,$2 was never taken" >&2
  return 1
}

# obd_battery MV: the adapter reports a battery of MV millivolts, and the
# voltage-correction screen shows it as the reading it corrects from.
obd_battery() {
  cb obd values "0,800,0,$1,0,OFF,OFF,OFF,0,ON,0,P,ON,0,0,12600" >/dev/null
  wait_state "^volt: reading=$(( $1 / 100 )) stale=0 outcome=none" 20
}

# The screens reached by a show request: "name|steps" with the steps
# separated by ';' and, after a second '|', the steps that undo them.
read -r -d '' SCREENS <<'EOF' || true
01-live-view|mode 1
02-rear-view|send 12 2;mode 2|send 12 0;mode 1
03-forced-format|mode 3
04-screen-saver|mode 4
05-update|mode 5
06-update-done|mode 5;call FwUpdateToSuccess
07-voltage-correction|mode 6
08-low-power|mode 7
09-power-down-sd-removed|set PowerDownState 4;mode 8
10-power-down-high-temperature|set PowerDownState 8;mode 8
11-power-down-rear-camera|set PowerDownState 3;mode 8
12-main-menu|mode 9
13-main-menu-recording-stops|mode 9;set MenuPopup 1|set MenuPopup 0
14-main-menu-recording-starts|mode 9;set MenuPopup 2|set MenuPopup 0
15-ks-c-5078|set zvSysInit.En_KSC5078 1;mode 12|set zvSysInit.En_KSC5078 0
16-date-and-time|mode 13
17-format-menu|mode 14
18-manual|mode 15
19-obd|mode 16
20-tpms|mode 17
21-setup|mode 18
22-setup-video|mode 19
23-setup-functions|mode 20
24-setup-g-sensor|mode 21
25-setup-card-space|mode 22
26-setup-motion|mode 23
27-setup-more|mode 24
28-setup-power-cut-off|mode 25
29-setup-obd|mode 26
30-setup-eco-driving|mode 27
31-setup-sound|mode 28
32-setup-driver-assistance|mode 29
33-setup-screen|mode 30
34-setup-touch-calibration|mode 31|mode 1
35-live-format-alarm|mode 1;set PreviewPopup 4;call RefreshPreviewPopup|set PreviewPopup 0
36-live-obd-error|mode 1;set PreviewPopup 8;call RefreshPreviewPopup|set PreviewPopup 0
37-live-no-microsd|mode 1;set PreviewPopup 16;call RefreshPreviewPopup|set PreviewPopup 0
38-live-parking-summary|mode 1;set PreviewPopup 1;call restartParkingNotiDisplay|set PreviewPopup 0;mode 9
39-live-auto-format|mode 1;set PreviewPopup 2;call restartAutoFormatNotiDisplay|set PreviewPopup 0;mode 9
EOF

# steps "a;b;c" as separate arguments of one show request.
show_steps() {
  local IFS=';'
  # shellcheck disable=SC2086
  set -- $1
  [ $# -gt 0 ] && show "$@"
}

shoot_language() {
  local lang=$1 line name steps undo
  dir=$out/$panel/$lang
  mkdir -p "$dir"
  show "lang $lang"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    name=${line%%|*}
    steps=${line#*|}
    undo=
    case "$steps" in *"|"*) undo=${steps#*|}; steps=${steps%%|*} ;; esac
    show_steps "$steps"
    shot "$name"
    [ -n "$undo" ] && show_steps "$undo"
  done <<< "$SCREENS"
  # Popups that take a touch to open.
  show "mode 13"; tap 421 240; shot 40-date-and-time-save; tap 307 192
  show "mode 24"; tap 426 176; shot 41-setup-factory-reset; tap 307 192
  show "mode 14"; tap 67 150; shot 42-format-sd-card; show "mode 9"
  # The voltage correction's outcomes, from the battery reading the OBD
  # adapter gives: 13.5 V is 1.6 V off the 11.9 V it corrects to, so the
  # save is refused; 11.9 V itself is saved as no correction, and the
  # screen then leaves for the live view within 5 s. The adapter's own
  # 12.6 V comes back after.
  show "mode 6"
  obd_battery 13500
  tap 240 240; wait_state '^volt: .* outcome=refused' 5; shot 53-voltage-correction-refused
  show "mode 9" "mode 6"
  obd_battery 11900
  tap 240 240; wait_state '^volt: .* outcome=saved' 10; shot 52-voltage-correction-saved
  cb obd values "0,800,0,12600,0,OFF,OFF,OFF,0,ON,0,P,ON,0,0,12600" >/dev/null
  show "mode 9"
  # A warning over the live view, as the daemon's notice brings it.
  show "mode 1"
  notice 41 1; shot 43-live-collision-warning; notice 41 0
  # The lane-departure warning with the ADAS icon (left lane crossed, red),
  # as the driver-assistance state notice brings it (two events).
  notice -n 2 31 1 0 0 1 1 100 380 200 1 250 120 60 200 420 280 1 1
  shot 47-live-lane-departure
  notice -n 2 31 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
  if [ "$fix" = 1 ]; then
    # With the GPS fix: a 60 km/h speed camera 250 m ahead, as the daemon's
    # speed-camera notice brings it, and the eco and safe-driving icons.
    notice 32 1 1 0 60 250; shot 48-live-speed-camera; notice 32 0 0 0 0 0
    show "set zvSysInit.En_EcoDrive 1" "set zvSysInit.En_onGPS 1" "mode 9" "mode 1"
    shot 49-live-eco-and-safe-driving
    show "set zvSysInit.En_EcoDrive 0" "set zvSysInit.En_onGPS 0" "mode 9" "mode 1"
  fi
  show "mode 9"
}

# A GPS fix for the warnings that need one: a slow drive far from the
# layout's speed camera, fed to the board's receiver. fix=1 once the live
# view shows it.
feed_gps() {
  local route=$tree/sim/gallery-route.nmea
  fix=0
  "$(dirname "$cbbsim")/nmea_route" --start 35.1,129.0 --heading 90 --kmh 20 --seconds 1500 \
    --utc 251215080000 > "$route"
  cb gps "$route" >/dev/null
  show "mode 1"
  if wait_state '^live: .*\[A\]' 30 2>/dev/null; then
    fix=1
  else
    echo "gallery: no GPS fix on the live view; the speed camera is left out" >&2
  fi
}

# The clip list and the player: recording stops as the menu's clip tile
# would stop it, the list opens, and its first row plays as a finger plays it.

# A number of the player's gui-state line (clip, of).
player_field() { gui_state | sed -n "s/^player: .*$1=\([0-9]*\).*/\1/p"; }

# press X Y CMD...: a button of the player's bar (the bar brought back
# first if its timer hid it), until CMD succeeds.
press() {
  local try x=$1 y=$2
  shift 2
  for try in 1 2 3; do
    if showing '^player: .* bar=off'; then
      tap 240 120
      wait_state '^player: .* bar=on' 5 || continue
    fi
    tap "$x" "$y"
    within 5 "$@" && return 0
  done
  echo "gallery: the player never answered the button at $x,$y" >&2
  return 1
}

# The player plays another clip than clip $1.
clip_moved() { [ "$(player_field clip)" != "$1" ]; }

shoot_playback() {
  local lang c n
  show "mode 9" "send 2 0"
  wait_state '^mode=.* rec=0 ' 15 2>/dev/null || true
  # The stop can cut the recorder's last clip to a second or less, too short
  # to watch: the newest clip, the list's first row, is one of ten seconds.
  cb clip always 10 >/dev/null
  show "set Init_FileList 1" "mode 10"
  wait_mode 10 10
  # A loaded runner reads the card slowly: the rows first, then the touch.
  wait_state '^list: .*rows=[^ ,]' 30
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; shot 44-clip-list
  done
  # A touch a loaded board missed is made again; one it took opens the player.
  local played=1
  for c in 1 2 3; do
    tap 257 84
    if wait_mode 11 15 2>/dev/null; then played=0; break; fi
  done
  [ $played -eq 0 ] || { echo "gallery: the board never showed screen 11" >&2; return 1; }
  # The clip's own frames under the player once it has played a second.
  wait_state '^player: .* at=[1-9]' 15
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; shot 45-player
  done
  # "Previous" on the first clip, and "next" on the last one: each brings
  # its popup for 3 s, so it is pressed again for each language.
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"
    press 125 247 showing '^player: .* popup=(error\+)?first'; shot 51-player-first-clip
  done
  n=$(player_field of); c=$(player_field clip)
  while [ "$c" -lt $(( n - 1 )) ]; do
    press 281 247 clip_moved "$c"
    c=$(player_field clip)
  done
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"
    press 281 247 showing '^player: .* popup=(error\+)?last'; shot 46-player-last-clip
  done
  # The page of a clip that cannot be played, until its timer takes it away.
  show "call slotPopupOff" "call WaitPlaybackErrorPopup"
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; shot 50-player-error
  done
  show "call slotPopupOff" "lang kor"
}

# The format screens' results. A format started on the screen reboots the
# board some seconds later, which formats the card at its next start: so
# neither result ever reaches a screen on its own, and each is shown on the
# screen's started format by its result call, before the board goes down.
# A shot counts once the screen still shows its result after it (the way to
# the power-down screen is one-way); the shots a board's going down cut off
# are taken again on a format started on the board that comes back. The
# last step of a gallery, as the board comes back with an empty card.
shoot_formats() {
  format_results menu "paintFormatSuccess 54-format-done success" "paintFormatFailed 55-format-failed failed"
  wait_back "$format_reboots" || return 1
  format_results forced "paintForcedFormatSuccess 56-forced-format-done success" \
    "paintForcedFormatFailed 57-forced-format-failed failed"
  [ -n "$board" ] && [ "$no_return" = 1 ] && return 0
  wait_back "$format_reboots"
  show "lang kor" "mode 1"
}

# start_format menu|forced: the screen's format started as a finger starts it.
start_format() {
  if [ "$1" = menu ]; then
    show "lang kor" "mode 14" &&
      tap 67 150 && wait_state '^format: menu selected' 5 &&
      tap 100 230 && wait_state '^format: menu starting card=1' 10
  else
    show "lang kor" "mode 3" && tap 240 136 && wait_state '^format: forced starting' 5
  fi
}

# format_results menu|forced "CALL NAME STATE"...: each result in every
# language, on formats of that screen started for them: another board start
# while the last one kept a result, at most two in a row that keep none. The
# board is left going down from the last format, which started past
# $format_reboots reboots.
format_reboots=0
format_results() {
  local kind=$1 mode=14 todo=() left fruitless=0 first=1 lang item call name state
  shift
  [ "$kind" = forced ] && mode=3
  for lang in $langs; do for item in "$@"; do todo+=("$lang $item"); done; done
  while [ "$fruitless" -lt 2 ]; do
    [ "$first" = 1 ] || wait_back "$format_reboots" || return 1
    first=0
    format_reboots=$(reboot_count)
    fruitless=$(( fruitless + 1 ))
    start_format "$kind" || continue
    left=()
    for item in "${todo[@]}"; do
      read -r lang call name state <<<"$item"
      if [ ${#left[@]} -eq 0 ]; then
        dir=$out/$panel/$lang
        if show "lang $lang" "call $call" && shot "$name" &&
           showing "^mode=$mode " && showing "^format: $kind $state "; then
          continue
        fi
      fi
      left+=("$item")
    done
    [ ${#left[@]} -lt ${#todo[@]} ] && fruitless=0
    [ ${#left[@]} -eq 0 ] && return 0
    todo=("${left[@]}")
  done
  echo "gallery: the $kind format's results were cut off by the board going down twice in a row" >&2
  return 1
}

reboot_count() { if [ -f "$tree/sim/reboot.log" ]; then wc -l < "$tree/sim/reboot.log"; else echo 0; fi; }

# wait_back N: the board rebooted past N reboots and records again, with
# the live view (or its saver) on the screen.
wait_back() {
  local i
  for i in $(seq 1 600); do
    [ "$(reboot_count)" -gt "$1" ] && break
    sleep 0.1
  done
  for i in $(seq 1 1800); do
    if cb state 2>/dev/null | grep -q '^mode: record, shock events armed' &&
       gui_state | grep -Eq '^mode=(1|4) '; then
      return 0
    fi
    sleep 0.1
  done
  echo "gallery: the board never came back from the format" >&2
  return 1
}

shoot_board() {
  local lang
  feed_gps
  for lang in $langs; do
    shoot_language "$lang"
  done
  shoot_playback
  cb gps stop >/dev/null || true
  shoot_formats
}

# Lays out and boots a board of the panel's model in DIR/boards/<panel>.
boot_board() {
  local model=19
  [ "$panel" = 800x480 ] && model=25
  tree=$out/boards/$panel
  rm -rf "$tree"
  mkdir -p "$tree"
  "$cbbsim" --root "$tree" layout --model "$model" >/dev/null
  "$cbbsim" --root "$tree" camera-plate 12가3456 >/dev/null # as scripts/sim.sh lays it out
  echo 20000 > "$tree/sim/rfc_clip_ms" # a closed clip for the list soon
  "$top/scripts/sim.sh" --root "$tree" --keep --seconds 1800 > "$out/boards/$panel.log" 2>&1 &
  sim_pid=$!
  local i
  # Recording, with a clip closed for the list.
  for i in $(seq 1 300); do
    cb state 2>/dev/null | grep -q '^mode: record, shock events armed' &&
      cb state 2>/dev/null | grep -Eq ' AlwaysMovie [1-9]' && break
    sleep 1
  done
  show "mode 1"
}

stop_board() {
  cb quit >/dev/null 2>&1 || true
  wait "$sim_pid" 2>/dev/null || true
}

# ---- the pictures and their index ------------------------------------------

write_index() {
  local p l f
  {
    echo "<!doctype html><meta charset=utf-8><title>Dash camera: every screen</title>"
    echo "<style>body{background:#111;color:#ddd;font-family:sans-serif}img{margin:4px;border:1px solid #444}"
    echo "td{vertical-align:top;font-size:12px}</style><h1>Every screen of the dash camera</h1>"
    for p in $panels; do
      echo "<h2>$p</h2><table><tr><th>screen</th>"
      for l in $langs; do echo "<th>$l</th>"; done
      echo "</tr>"
      for f in "$out/$p/$(set -- $langs; echo "$1")"/*.png; do
        f=$(basename "$f")
        echo "<tr><td>${f%.png}</td>"
        for l in $langs; do echo "<td><a href=\"$p/$l/$f\"><img src=\"$p/$l/$f\" width=240></a></td>"; done
        echo "</tr>"
      done
      echo "</table>"
    done
  } > "$out/index.html"
}

for panel in $panels; do
  if [ -n "$board" ]; then
    tree=$(cd "$board" && pwd)
  else
    [ "$panel" = "$(set -- $panels; echo "$1")" ] && cmake --build "$top/build" -j 6 >/dev/null
    boot_board
  fi
  shoot_board
  [ -n "$board" ] || stop_board
done
write_index
echo "gallery: $(find "$out" -name '*.png' -not -path "*/boards/*" | wc -l) pictures, index at $out/index.html"
