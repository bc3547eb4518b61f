#!/usr/bin/env bash
# Generates the voice prompts of the simulated board into OUT: every file of
# the voice table, spoken by espeak-ng in the 21 voice languages (English
# where espeak-ng has no voice for one) and the tones synthesised by sox, all
# 16 kHz mono s16le WAV with a plain 44-byte header. Languages 0 to 8 and the
# fixed files go to OUT/opt/cbb/voice, 9 to 20 to OUT/mnt/nand2/zantu_voice.
set -euo pipefail
out=${1:?usage: voicegen.sh OUT}
jobs=${VOICEGEN_JOBS:-4}
main="$out/opt/cbb/voice"
nand="$out/mnt/nand2/zantu_voice"
mkdir -p "$main/ongps" "$nand"

folders=("" ENG FRA SPA ARA CHI RUS JAP TAI IND BAE MON NAM GER TUR ITA HIN KWN CZE POR MAL)
suffixes=("" _E _F _S _A _C _R _J _H _I _B _M _N _G _T _Y _O _D _Z _P _L)
voices=(en en fr es ar cmn ru ja th id en en vi de tr it hi en cs pt ms)

# Language prompts: base name and the English text spoken for it.
declare -A text=(
  [AL_rec]="Recording starts" [AL_drv]="Driving mode" [AL_park]="Parking mode"
  [AL_FR]="Press the key to format the card" [AL_FS]="Formatting the SD card" [AL_FE]="Format complete"
  [AL_noSD]="No SD card" [AL_nodriving]="Today is your no driving day" [etc_13]="Welcome"
  [etc_15]="Welcome, drive safely" [AL_LonVon]="Display on, voice on" [AL_LoffVon]="Display off, voice on"
  [AL_LonVoff]="Display on, voice off" [AL_LoffVoff]="Display off, voice off" [AL_Vstart]="Sound recording on"
  [AL_Vstop]="Sound recording off" [poweroff]="Power off" [AL_nopower]="Do not cut the power"
  [AK_sdchk]="Checking the SD card" [AL_recerr1]="Front camera error" [AL_recerr2]="Rear camera error"
  [AL_recerr3]="Recording error" [AL_NoReadSD]="The SD card cannot be read" [AL_alwaysRec]="Continuous recording"
  [AL_motionRec]="Motion recording"
)
for h in $(seq 1 12); do text[AL_${h}oclock]="It is $h o'clock"; done

# Fixed files: name and text (spoken) or "tone:FREQ:SECONDS".
fixed=(
  "AL_FmS.wav|Formatting the micro SD card" "AL_FmS_E.wav|Formatting the micro SD card"
  "AL_FaS.wav|Formatting all cards" "AL_FaS_E.wav|Formatting all cards" "AL_mute.wav|Mute"
  "ring.wav|tone:1200:0.4" "touchsnd.wav|tone:2000:0.08" "snd_update.wav|tone:880:0.5"
  "snd_lowpower.wav|tone:440:0.6" "snd_noti.wav|tone:1000:0.3" "AL_voltcorr.wav|Voltage correction"
  "AL_voltcorr_end.wav|Voltage correction complete" "AL_wifion.wav|Wi-Fi on" "AL_wifioff.wav|Wi-Fi off"
  "AL_wififail.wav|Wi-Fi failure" "AL_eventerr.wav|Event recording is not possible now"
  "snd_ldws.wav|tone:1500:0.5" "snd_adas_on.wav|tone:700:0.4" "snd_fcws.wav|tone:1800:0.6"
  "ongps/05_03.wav|Speed camera ahead" "ongps/06_01.wav|Signal camera ahead" "ongps/06_03.wav|Bus lane camera"
  "ongps/ding.wav|tone:1600:0.2" "ongps/dingdong.wav|tone:1300:0.5" "ongps/releasemelody.wav|tone:900:0.6"
  "ongps/speedover.wav|You are over the speed limit"
)
for k in $(seq 1 18); do fixed+=("ongps/01_SP_$(printf %02d "$k").wav|Camera kind $k"); done
for k in $(seq 1 12); do fixed+=("ongps/02_$(printf %02d "$k").wav|Speed limit $((k * 10))"); done

# One job per line: "path|voice|text".
list=$(mktemp)
trap 'rm -f "$list"' EXIT
for base in "${!text[@]}"; do
  for l in $(seq 0 20); do
    if [ "$l" -eq 0 ]; then rel="$base.wav"; else rel="${folders[$l]}/$base${suffixes[$l]}.wav"; fi
    dir=$main; [ "$l" -gt 8 ] && dir=$nand
    echo "$dir/$rel|${voices[$l]}|${text[$base]}"
  done
done >"$list"
for f in "${fixed[@]}"; do echo "$main/${f%%|*}|en|${f#*|}"; done >>"$list"

make_one() {
  IFS='|' read -r path voice say <<<"$1"
  mkdir -p "$(dirname "$path")"
  local tmp="$path.tmp.wav"
  if [[ $say == tone:* ]]; then
    IFS=: read -r _ freq secs <<<"$say"
    sox -q -n -r 16000 -c 1 -b 16 -e signed-integer "$tmp" synth "$secs" sine "$freq" vol 0.5
  else
    espeak-ng -v "$voice" -w "$path.raw.wav" "$say" 2>/dev/null || espeak-ng -v en -w "$path.raw.wav" "$say"
    sox -V1 -q "$path.raw.wav" -r 16000 -c 1 -b 16 -e signed-integer "$tmp" vol 0.8
    rm -f "$path.raw.wav"
  fi
  mv "$tmp" "$path"
}
export -f make_one
tr '\n' '\0' <"$list" | xargs -0 -P "$jobs" -I{} bash -c 'make_one "$1"' _ {}
echo "voice prompts in $out: $(find "$out" -name '*.wav' | wc -l) files"
