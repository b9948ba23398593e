#!/usr/bin/env bash
# The real program under a real X server and a private sound server (session.sh: PulseAudio, or
# PipeWire's PulseAudio server), driven as a user drives it: clicks on the window's buttons, the menus through their Alt keys, names typed
# into the file dialog. What it plays is read back from the null sink's monitor; what it records
# comes from a tone played into the other null sink, whose monitor is the default input.
#
#   1. Open a sample and click Play: the sink hears what `parvane-voc render` gives for it.
#   2. Record, Start, Stop with a 600 Hz tone at the input, then File > Save as heard.voc: a
#      sealed recording that holds the tone.
#   3. Open a steady 440 Hz tone and click Play; while it plays, the About box is opened and
#      closed, the Data File dialog is confirmed (the data is unsaved then), and Exit's question
#      is answered Cancel: the tone goes on through all of them, without a gap or a click.
#   4. Exit, answering No: the program ends with 0.
# No screenshot is taken while the tone plays: the X server's copy of the screen holds up the
# program's own calls to it for longer than what is queued for the sound device.
#
# Usage: window_sound_trial.sh [--server pulseaudio|pipewire] PARVANE PARVANE_VOC SAMPLE [KEEP_DIR]
#   --server: the sound server (default: PulseAudio). KEEP_DIR: where the screenshots, captures
#   and files are kept (default: a temporary folder, removed afterwards). Exits 77 (skipped) when
#   a tool it needs is not installed, but fails then under CI (CI=true). Glitches in the steady
#   tone are found by tone_glitches.py beside this script.
set -euo pipefail

if [ "${1:-}" = "--server" ]; then
  export PARVANE_SOUND_SERVER="$2"
  shift 2
fi
parvane="$(realpath "$1")"
voc_tool="$(realpath "$2")"
sample="$(realpath "$3")"
keep=${4:-}
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/app/trial/session.sh
. "$here/session.sh"
check="/usr/bin/python3 $here/sound_check.py"
glitches="/usr/bin/python3 $here/tone_glitches.py"
session_need sox
/usr/bin/python3 -c "import numpy" 2>/dev/null || session_skip "python3-numpy is not installed"

if [ -n "$keep" ]; then
  work="$keep"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/parvane-trial-XXXXXX")"
fi
finish() {
  local status=$?
  session_stop
  if [ -z "$keep" ]; then rm -rf "$work"; fi
  exit $status
}
trap finish EXIT
trap "exit 1" TERM INT
fail() {
  echo "trial: FAILED: $*"
  shot "failure"
  exit 1
}
step() { echo "trial: $*"; }

session_start
step "sound server: $(pactl info | sed -n 's/^Server Name: //p')"
cp "$sample" "$work/sample.voc"
"$voc_tool" render "$work/sample.voc" "$work/sample-render.wav" > "$work/render.log"
seconds="$("$voc_tool" info "$work/sample.voc" | sed -n 's/^playing time: \([0-9.]*\) s.*/\1/p')"
$check tone-voc "$work/tone.voc" 440 10
sox -n -r 48000 -c 1 -b 16 -e signed "$work/feed.raw" synth 30 sine 600 vol 0.7
program_start "$parvane" || fail "the program did not start"
step "window $WIDTH x $HEIGHT at ($X, $Y), menu bar $menubar px"

step "1. open the sample and play it"
open_file "$work/sample.voc"
shot "sample-open"
capture_start sample.raw
click_play
sleep "$(awk -v s="$seconds" 'BEGIN { print s + 1.0 }')"
capture_stop
shot "sample-played"
$check compare "$work/sample.raw" 48000 "$work/sample-render.wav" || fail "the sink did not hear the render's sound"

step "2. record a 600 Hz tone for two seconds and save it"
session_background pacat -d in --format=s16le --rate=48000 --channels=1 --latency-msec=20 "$work/feed.raw"
feed=$started
sleep 0.5
click_record
shot "record-armed"
click_start
sleep 2
shot "recording"
click_stop
sleep 0.5
shot "recorded"
kill "$feed" 2>/dev/null || true
menu f s
type_name "$work/heard.voc"
[ -f "$work/heard.voc" ] || fail "the recording was not saved"
$check recording "$work/heard.voc" 600 1.5 || fail "the recording does not hold the tone"

step "3. play a steady tone through the About box, the Data File dialog and Exit's question"
open_file "$work/tone.voc"
capture_start tone.raw
click_play
played_at=$(date +%s.%N)
sleep 1
menu a a
sleep 0.5
xdotool key Return
sleep 0.5
menu s d
xdotool key Return
sleep 0.5
menu f e
sleep 0.5
xdotool key Escape
sleep 0.5
# Until the tone has played out (ten seconds from Play) and a little more.
sleep "$(awk -v p="$played_at" -v n="$(date +%s.%N)" 'BEGIN { w = p + 10.5 - n; print (w > 0 ? w : 0) }')"
capture_stop
shot "tone-played"
$glitches "$work/tone.raw" 48000 440 || fail "the tone had gaps or clicks"

step "4. exit, the unsaved data left unsaved"
menu f e
shot "question-at-exit"
xdotool key alt+n
program_end || fail "the program did not end"
[ "$ended" -eq 0 ] || fail "the program ended with $ended"
if grep -q . "$work/parvane.log"; then
  echo "trial: the program said:"
  cat "$work/parvane.log"
fi
step "passed"
