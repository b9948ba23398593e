#!/usr/bin/env bash
# What playing costs the program: its CPU time and memory while the real window (under Xvfb, on
# a private PulseAudio server's null sink) plays an endless loop for a minute, against two peers
# measured in the same run on the same sink: parvane-voc playing the same file (the same driver,
# card and host sound without a window), and paplay playing what the card renders of it.
#
# Not a test: run by hand, it prints one line per player and the ratios.
#   bench/app/playing_cost.sh [BUILD_DIR] [SECONDS]     (defaults: build, 60)
# Needs what the window trial needs (tests/app/trial/session.sh) and python3-numpy.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds=${2:-60}
parvane="$build/src/app/parvane"
voc_tool="$build/src/tools/parvane-voc"
# shellcheck source=tests/app/trial/session.sh
. "$root/tests/app/trial/session.sh"
session_need paplay
work="$(mktemp -d "${TMPDIR:-/tmp}/parvane-bench-XXXXXX")"
finish() {
  local status=$?
  session_stop
  rm -rf "$work"
  exit $status
}
trap finish EXIT
trap "exit 1" TERM INT

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# measure NAME PID: CPU and resident memory of PID over `seconds`, sampled every 5 s after a
# second to settle; prints one line and leaves the CPU share (% of one core) in `share`.
measure() {
  local name=$1 pid=$2
  sleep 1
  local first last rss rss_first rss_max
  first=$(cpu_ticks "$pid")
  rss_first=$(rss_kib "$pid")
  rss_max=$rss_first
  local t=0
  while [ "$t" -lt "$seconds" ]; do
    local step=$((seconds - t < 5 ? seconds - t : 5))
    sleep "$step"
    t=$((t + step))
    kill -0 "$pid" 2>/dev/null || { echo "bench: $name ended early"; exit 1; }
    rss=$(rss_kib "$pid")
    [ "$rss" -gt "$rss_max" ] && rss_max=$rss
  done
  last=$(cpu_ticks "$pid")
  share=$(awk -v d=$((last - first)) -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / hz / s }')
  printf "%-28s CPU %6s %% of one core   memory %6d KiB at the start, %6d KiB at the end, %6d KiB at most\n" \
    "$name" "$share" "$rss_first" "$rss" "$rss_max"
}

session_start
/usr/bin/python3 "$root/tests/app/trial/sound_check.py" loop-voc "$work/loop.voc"
"$voc_tool" render "$work/loop.voc" "$work/loop.wav" --seconds $((seconds + 5)) > /dev/null

echo "bench: $seconds s of an endless loop (11111 Hz, then 8000 Hz), on a null sink"
program_start "$parvane"
open_file "$work/loop.voc"
click_play
measure "parvane (the window)" "$program"
window_share=$share
click_stop
kill "$program"

session_background sh -c 'exec "$0" play "$1" > /dev/null 2>&1' "$voc_tool" "$work/loop.voc"
measure "parvane-voc play" "$started"
tool_share=$share
kill "$started"

session_background paplay "$work/loop.wav"
measure "paplay (the render)" "$started"
paplay_share=$share
kill "$started"

awk -v w="$window_share" -v t="$tool_share" -v p="$paplay_share" 'BEGIN {
  printf "ratios: window / parvane-voc %.2f, window / paplay %.2f\n", (t > 0 ? w / t : 0), (p > 0 ? w / p : 0) }'
