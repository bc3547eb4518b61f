#!/usr/bin/env bash
# A gallery of every screen of the dash camera: a simulated board is brought
# to each of its 31 screens and the main popups and warnings in turn, in each
# language (the default Korean skin, English, Japanese, Chinese), and each is
# written as a PNG, with an index page.
#
#   scripts/gallery.sh [--panel 480x272|800x480|both] [--langs "kor eng jap chi"] DIR
#   scripts/gallery.sh --board TREE [--langs ...] DIR
#
# Without --board it builds, boots a board of each panel (model 19 for
# 480x272, model 25 for 800x480) in DIR/boards/, takes the pictures and
# stops the board again; with --board it takes them on the board already
# running at TREE. The screens are reached through dashgui's show requests
# (cbbsim gui-show), the clip list and the player through the touch panel
# as a finger would. Pictures: DIR/<panel>/<lang>/<NN>-<screen>.png and
# DIR/index.html. The cbbsim program is $CBBSIM, else build/bin/cbbsim.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

panels=480x272
langs="kor eng jap chi"
board=
out=
while [ $# -gt 0 ]; do
  case "$1" in
    --panel) panels=$2; shift ;;
    --langs) langs=$2; shift ;;
    --board) board=$2; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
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

mode_now() { cb gui-state 2>/dev/null | sed -n 's/^mode=\([0-9]*\).*/\1/p'; }

# Waits up to $2 seconds until dashgui shows mode $1.
wait_mode() {
  local i
  for i in $(seq 1 $(( $2 * 5 ))); do
    [ "$(mode_now)" = "$1" ] && return 0
    sleep 0.2
  done
  echo "gallery: the board never showed screen $1" >&2
  return 1
}

show() { cb gui-show "$@" >/dev/null; }

# A notice to the GUI as the daemon sends it.
notice() { cb gui-notice "$@" >/dev/null; }

# shot NAME: the screen as it stands, after it has settled.
shot() {
  sleep 0.3
  cb screenshot "$dir/$1.png" >/dev/null
  shots="$shots $1"
}

tap() { sleep 0.3; cb touch "$1" "$2" >/dev/null; sleep 0.8; }

# obd_battery MV: the adapter reports a battery of MV millivolts, and the
# screens have it. The daemon copies it for the screens when it samples the
# supply, which it publishes only when it changes: so the supply is moved
# by half a volt as well (12.6 V and 13.1 V in turn), and a new supply
# reading after the adapter's new value says the copy is made (10 s each).
obd_battery() {
  local i supply
  cb obd values "0,800,0,$1,0,OFF,OFF,OFF,0,ON,0,P,ON,0,0,12600" >/dev/null
  for i in $(seq 1 50); do
    grep -q " BAT $1 " "$tree/sim/status/obd" 2>/dev/null && break
    sleep 0.2
  done
  supply=$(cat "$tree/sim/status/supply" 2>/dev/null || true)
  if [ "$(cat "$tree/sim/adc_mv" 2>/dev/null || true)" = 13100 ]; then cb volt 12.6 >/dev/null; else cb volt 13.1 >/dev/null; fi
  for i in $(seq 1 50); do
    grep -q " BAT $1 " "$tree/sim/status/obd" 2>/dev/null &&
      [ "$(cat "$tree/sim/status/supply" 2>/dev/null || true)" != "$supply" ] && return 0
    sleep 0.2
  done
  echo "gallery: the screens never had a battery of $1 mV" >&2
  return 1
}

# The voltage corrections the daemon has stored.
volt_saves() { grep -c 'SaveVoltCorrToNand' "$tree/sim/recorderd.log" 2>/dev/null || true; }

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
  local lang=$1 line name steps undo i
  dir=$out/$panel/$lang
  mkdir -p "$dir"
  shots=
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
  # save is refused; 11.9 V itself is saved as no correction (the board's
  # supply reading stays as it was), and the screen then leaves for the
  # live view. The adapter's own 12.6 V comes back after.
  show "mode 6"
  if obd_battery 13500; then
    tap 240 240; shot 53-voltage-correction-refused
  fi
  show "mode 9" "mode 6"
  if obd_battery 11900; then
    local saves
    saves=$(volt_saves)
    cb touch 240 240 >/dev/null
    for i in $(seq 1 50); do
      [ "$(volt_saves)" -gt "$saves" ] && break
      sleep 0.2
    done
    shot 52-voltage-correction-saved
  fi
  obd_battery 12600 || true
  cb volt 12.6 >/dev/null
  show "mode 9"
  # A warning over the live view, as the daemon's notice brings it.
  show "mode 1"
  notice 41 1; shot 43-live-collision-warning; notice 41 0
  # The lane-departure warning with the ADAS icon (left lane crossed, red),
  # as the driver-assistance state notice brings it.
  notice 31 1 0 0 1 1 100 380 200 1 250 120 60 200 420 280 1 1
  shot 47-live-lane-departure
  notice 31 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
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
  local route=$tree/sim/gallery-route.nmea i
  fix=0
  "$(dirname "$cbbsim")/nmea_route" --start 35.1,129.0 --heading 90 --kmh 20 --seconds 1500 \
    --utc 251215080000 > "$route"
  cb gps "$route" >/dev/null
  show "mode 1"
  for i in $(seq 1 150); do
    cb gui-state 2>/dev/null | grep -q '^live: .*\[A\]' && { fix=1; return 0; }
    sleep 0.2
  done
  echo "gallery: no GPS fix on the live view; the speed camera is left out" >&2
}

# The clip list and the player: recording stops as the menu's clip tile
# would stop it, the list opens, and its first row plays as a finger plays it.
rec_now() { cb gui-state 2>/dev/null | sed -n 's/.* rec=\([0-9]*\).*/\1/p'; }

# The clips the player has started.
plays() { grep -c '^play ' "$tree/sim/mcfw.log" 2>/dev/null || true; }

# A button of the player's bar: a first touch brings the bar back if its
# timer hid it (a touch off the buttons does nothing else).
player_button() { tap 240 120; tap "$1" "$2"; }

# "Next", until the player starts the next clip (a touch the bar was
# hidden for is made again).
next_clip() {
  local before i try
  before=$(plays)
  for try in 1 2 3; do
    cb touch 281 247 >/dev/null
    for i in $(seq 1 25); do
      [ "$(plays)" -gt "$before" ] && return 0
      sleep 0.2
    done
    tap 240 120
  done
  echo "gallery: the player never went on to the next clip" >&2
  return 1
}

shoot_playback() {
  local lang i
  show "mode 9" "send 2 0"
  for i in $(seq 1 75); do
    [ "$(rec_now)" = 0 ] && break
    sleep 0.2
  done
  show "set Init_FileList 1" "mode 10"
  wait_mode 10 10
  # A loaded runner reads the card slowly: the rows first, then the touch.
  for i in $(seq 1 150); do
    cb gui-state 2>/dev/null | grep -q 'rows=[^ ,]' && break
    sleep 0.2
  done
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; shot 44-clip-list
  done
  # The player steps through the clips the list read when it opened.
  local clips
  clips=$(find "$tree/mnt/mmc/AlwaysMovie/" -maxdepth 1 -type f ! -name '.*' | wc -l)
  # A touch a loaded board missed is made again; one it took opens the player.
  local played=1
  for i in 1 2 3; do
    tap 257 84
    if wait_mode 11 15 2>/dev/null; then played=0; break; fi
  done
  [ $played -eq 0 ] || { echo "gallery: the board never showed screen 11" >&2; return 1; }
  sleep 1
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; shot 45-player
  done
  # "Previous" on the first clip, and "next" on the last one: each brings
  # its popup for 3 s, so it is pressed again for each language.
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; player_button 125 247; shot 51-player-first-clip
  done
  for i in $(seq 2 "$clips"); do
    next_clip || return 1
  done
  # A clip closed after the list was counted is one more step.
  for i in $(seq 1 10); do
    local before
    before=$(plays)
    cb touch 240 120 >/dev/null; cb touch 281 247 >/dev/null
    sleep 1.5
    [ "$(plays)" -gt "$before" ] || break
  done
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; player_button 281 247; shot 46-player-last-clip
  done
  # The page of a clip that cannot be played, until its timer takes it away.
  show "call slotPopupOff" "call WaitPlaybackErrorPopup"
  for lang in $langs; do
    dir=$out/$panel/$lang; show "lang $lang"; shot 50-player-error
  done
  show "call slotPopupOff"
  show "lang kor"
  player_button 359 247
  wait_mode 10 20 || true
  tap 40 32
  wait_mode 9 40 || true
}

shoot_board() {
  local lang
  feed_gps
  for lang in $langs; do
    shoot_language "$lang"
  done
  shoot_playback
  cb gps stop >/dev/null || true
  show "lang kor" "mode 1"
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
  for i in $(seq 1 300); do
    cb state 2>/dev/null | grep -q '^mode: record, shock events armed' && break
    sleep 1
  done
  # Recording, with a clip closed for the list.
  sleep 25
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
