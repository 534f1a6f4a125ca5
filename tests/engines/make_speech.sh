#!/usr/bin/env bash
# Speaks each line of a phrase list with festival's US voice and resamples it
# to 16 kHz mono 16-bit WAV with sox: OUT_DIR/<n>.wav for line n (from 1).
# Also writes OUT_DIR/long30.wav, the phrases one after another with short
# pauses, padded or cut to exactly 30 s.
set -euo pipefail
phrases=$1
out=$2
mkdir -p "$out"
voice='(voice_cmu_us_slt_arctic_hts)'
if [[ ! -d /usr/share/festival/voices/us/cmu_us_slt_arctic_hts ]]; then voice='(voice_kal_diphone)'; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
n=0
parts=()
while IFS= read -r line; do
  [[ -z "$line" ]] && continue
  n=$((n + 1))
  printf '%s\n' "$line" | text2wave -eval "$voice" -o "$tmp/$n.raw.wav"
  # Half a second of silence on both sides, as a person leaves around a phrase.
  sox -q "$tmp/$n.raw.wav" -r 16000 -c 1 -b 16 "$out/$n.wav" pad 0.5 0.5
  parts+=("$out/$n.wav")
done <"$phrases"
sox -q "${parts[@]}" "${parts[@]}" "${parts[@]}" "$tmp/long.wav"
sox -q "$tmp/long.wav" "$out/long30.wav" pad 0 30 trim 0 30
