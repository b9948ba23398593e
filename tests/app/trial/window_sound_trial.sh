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
#   4. Record from a source of the server's default latency (session.sh) for 3 s: the take lasts
#      from Start to Stop within 0.25 s.
#   5. The sound server restarts during a play: the tone is heard again within 2 s of its return,
#      the program says what happened, and the next Play is heard.
#   6. The sound server restarts during a recording: the take lasts from Start to Stop, silent
#      for the gap only, and the program says what happened.
#   7. Exit, answering No: the program ends with 0.
#   8. to 10. The tool: `record --seconds 3` from the default-latency source takes at most 3.6 s
#      and holds 3 s of the tone; a play across a restart is heard again within 2 s, says what
#      happened, and its summary says how much went to no device; a recording across a restart
#      keeps its time and says that it holds silence.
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

session_work parvane-trial
# A failed check ends the trial; with TRIAL_KEEP_GOING=1 the later steps run all the same (to see
# every step's result), and the trial fails at its end.
failures=0
fail() {
  echo "trial: FAILED: $*"
  shot "failure-$((failures + 1))"
  failures=$((failures + 1))
  [ "${TRIAL_KEEP_GOING:-}" = 1 ] || exit 1
}
step() { echo "trial: $*"; }

# feed_start: the 600 Hz tone into the input sink in 20 ms pieces, its pid in `feed`; it ends by
# itself when the server goes away.
feed_start() {
  session_background pacat -d in --format=s16le --rate=48000 --channels=1 --latency-msec=20 "$work/feed.raw" 2>> "$work/feed.log"
  feed=$started
}
# gap_allowed: the longest silence a take across the last restart may hold: the time the server
# was away, two seconds to take it up again, and a little for the feed to start again.
gap_allowed() { awk -v d="$server_down" -v u="$server_up" 'BEGIN { printf "%.2f", u - d + 2.3 }'; }
# Seconds from one date +%s.%N to another (default: now).
between() { awk -v a="$1" -v b="${2:-$(date +%s.%N)}" 'BEGIN { printf "%.3f", b - a }'; }
# sleep_until DATE: sleeps until then (not at all if it is past).
sleep_until() { sleep "$(awk -v t="$1" -v n="$(date +%s.%N)" 'BEGIN { w = t - n; printf "%.3f", (w > 0 ? w : 0) }')"; }
# heard_again CAPTURE: the capture began after the server's return (server_up); fails unless the
# sound is heard in it within two seconds of that return.
heard_again() {
  local said first
  said="$($check heard "$work/$1" 48000 1)" || { echo "$said"; return 1; }
  echo "$said"
  first=$(sed -n 's/^heard: first at \([0-9.]*\) s.*/\1/p' <<< "$said")
  awk -v c="$capture_at" -v f="$first" -v u="$server_up" 'BEGIN {
    late = c + f - u; printf "trial: heard again %.2f s after the server returned\n", late; exit !(late <= 2.0) }'
}
# said_since OFFSET FILE: what the program wrote to FILE past byte OFFSET; fails when nothing.
said_since() {
  local said
  said="$(tail -c +$(($1 + 1)) "$2")"
  [ -n "$said" ] || return 1
  printf 'trial: it said: %s\n' "$said" | head -n 5
}
log_size() { stat -c %s "$1"; }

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
feed_start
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


step "4. record from a source of the server's default latency for 3 s: the take lasts as long"
session_default_latency_source "$work/feed.raw"
sleep 0.5
click_record
xdotool key alt+n # the tone's data is unsaved since the Data File dialog
sleep 0.5
shot "record-armed-default"
started_at=$(date +%s.%N)
click_start
sleep_until "$(awk -v s="$started_at" 'BEGIN { printf "%.3f", s + 3 }')"
stopped_at=$(date +%s.%N)
click_stop
sleep 1
shot "recorded-default"
session_default_latency_source_end
menu f s
type_name "$work/take-default.voc"
$check take "$work/take-default.voc" "$(between "$started_at" "$stopped_at")" 0.25 ||
  fail "the take from a default-latency source does not last from Start to Stop"

step "5. the sound server restarts during a play: the tone is heard again within 2 s, and it is said"
open_file "$work/tone.voc"
said_at=$(log_size "$work/parvane.log")
click_play
played_at=$(date +%s.%N)
sleep 2
session_sound_restart 0.5
capture_start tone-restart.raw
sleep_until "$(awk -v p="$played_at" 'BEGIN { printf "%.3f", p + 10.5 }')"
capture_stop
shot "tone-restart-played"
heard_again tone-restart.raw || fail "the tone was not heard again within 2 s of the server's return"
said_since "$said_at" "$work/parvane.log" || fail "the program said nothing of the server's restart"
capture_start next-play.raw
click_play
sleep 2
click_stop
capture_stop
$check heard "$work/next-play.raw" 48000 1 || fail "the next Play after the restart was not heard"

step "6. the sound server restarts during a recording: the take keeps its time, silent for the gap"
feed_start
sleep 0.5
said_at=$(log_size "$work/parvane.log")
click_record
started_at=$(date +%s.%N)
click_start
sleep 1.5
session_sound_restart 0.5
feed_start
# Three seconds of the feed after the server's return, so that the take ends in sound.
sleep_until "$(awk -v s="$started_at" -v u="$server_up" 'BEGIN { e = u + 3; if (e < s + 5) e = s + 5; printf "%.3f", e }')"
stopped_at=$(date +%s.%N)
click_stop
sleep 1
shot "recorded-restart"
menu f s
type_name "$work/take-restart.voc"
$check take "$work/take-restart.voc" "$(between "$started_at" "$stopped_at")" 0.25 "$(gap_allowed)" ||
  fail "the take across the restart does not keep its time with sound on both sides"
said_since "$said_at" "$work/parvane.log" || fail "the program said nothing of the server's restart"

step "7. exit, the unsaved data left unsaved"
menu f e
shot "question-at-exit"
xdotool key alt+n
program_end || fail "the program did not end"
[ "$ended" -eq 0 ] || fail "the program ended with $ended"
if grep -q . "$work/parvane.log"; then
  echo "trial: the program said:"
  cat "$work/parvane.log"
fi

step "8. the tool records 3 s from a source of the server's default latency, in 3.6 s at most"
session_default_latency_source "$work/feed.raw"
sleep 0.5
started_at=$(date +%s.%N)
timeout 30 "$voc_tool" record "$work/tool-default.voc" --seconds 3 > "$work/tool-default.out" 2> "$work/tool-default.err" ||
  { cat "$work/tool-default.err"; fail "the tool's recording failed"; }
took=$(between "$started_at")
session_default_latency_source_end
step "it took $took s: $(cat "$work/tool-default.out")"
awk -v t="$took" 'BEGIN { exit !(t <= 3.6) }' || fail "the tool took $took s to record 3 s"
$check take "$work/tool-default.voc" 3 0.1 || fail "the tool's take does not hold 3 s of the tone"

step "9. the sound server restarts while the tool plays: heard again within 2 s, a true summary"
timeout 30 "$voc_tool" play "$work/tone.voc" > "$work/tool-play.out" 2> "$work/tool-play.err" &
tool=$!
session_pids+=($tool)
sleep 2
session_sound_restart 0.5
capture_start tool-restart.raw
wait "$tool" || true
capture_stop
heard_again tool-restart.raw || fail "the tool was not heard again within 2 s of the server's return"
said_since 0 "$work/tool-play.err" || fail "the tool said nothing of the server's restart"
summary="$(cat "$work/tool-play.out")"
step "its summary: $summary"
unheard=$(sed -n 's/.* \([0-9.]*\) s of it to no device.*/\1/p' <<< "$summary")
if [ -z "$unheard" ]; then
  fail "the tool's summary does not say what went to no device"
else
  awk -v n="$unheard" -v d="$server_down" -v u="$server_up" 'BEGIN { exit !(n >= 0.5 * (u - d) && n <= u - d + 2.5) }' ||
    fail "the tool's summary says $unheard s went to no device; the server was away $(between "$server_down" "$server_up") s"
fi

step "10. the sound server restarts while the tool records: the take keeps its time, and says so"
feed_start
sleep 0.5
timeout 30 "$voc_tool" record "$work/tool-restart.voc" --seconds 8 > "$work/tool-record.out" 2> "$work/tool-record.err" &
tool=$!
session_pids+=($tool)
sleep 2
session_sound_restart 0.5
feed_start
wait "$tool" || true
step "its summary: $(cat "$work/tool-record.out")"
$check take "$work/tool-restart.voc" 8 0.25 "$(gap_allowed)" || fail "the tool's take across the restart does not keep its time"
said_since 0 "$work/tool-record.err" || fail "the tool said nothing of the server's restart"
grep -q "silence" "$work/tool-record.out" || fail "the tool's summary does not say that it recorded silence"
[ "$failures" -eq 0 ] || { echo "trial: $failures steps FAILED"; exit 1; }
step "passed"
