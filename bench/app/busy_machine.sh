#!/usr/bin/env bash
# A steady tone through the real window while the machine is busy building this project with
# every core: the glitched 10 ms windows of each run (the goal is none), found by the trial's
# glitch finder in what a private sound server's null sink heard. The load is a fresh build of the
# project in a temporary build folder with -j$(nproc) and no compiler cache, started again from
# nothing whenever it finishes, so that compilers start, run and end throughout as on a machine
# that builds. The peer, measured in the same run under the same load, is the tool playing the
# same file (the same driver, card and host sound, without the window).
#
# Not a test: run by hand; it slows everything else on the machine while it runs (a few minutes).
#   bench/app/busy_machine.sh [--server pulseaudio|pipewire] [BUILD_DIR] [RUNS] [TOOL_RUNS]
#   (defaults: PulseAudio, build, 10, 3). KEEP=DIR keeps the captures and logs in DIR.
# Needs what the window trial needs (tests/app/trial/session.sh) and python3-numpy.
set -euo pipefail

if [ "${1:-}" = "--server" ]; then
  export PARVANE_SOUND_SERVER="$2"
  shift 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
runs=${2:-10}
tool_runs=${3:-3}
parvane="$build/src/app/parvane"
voc_tool="$build/src/tools/parvane-voc"
trial="$root/tests/app/trial"
# shellcheck source=tests/app/trial/session.sh
. "$trial/session.sh"
session_need cmake
if [ -n "${KEEP:-}" ]; then
  work="$(realpath -m "$KEEP")"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/parvane-busy-XXXXXX")"
fi
load_pid=""
finish() {
  local status=$?
  # The load runs in a process group of its own: its compilers end with it.
  if [ -n "$load_pid" ]; then kill -- "-$load_pid" 2>/dev/null || true; fi
  session_stop
  if [ -z "${KEEP:-}" ]; then rm -rf "$work"; else rm -rf "$work/load-build"; fi
  exit $status
}
trap finish EXIT
trap "exit 1" TERM INT

session_start
/usr/bin/python3 "$trial/sound_check.py" tone-voc "$work/tone.voc" 440 10
echo "bench: a 10 s tone at 440 Hz, $runs times through the window and $tool_runs through the tool," \
  "on $(pactl info | sed -n 's/^Server Name: //p'), while the project builds with $(nproc) jobs"

setsid bash -c '
  while :; do
    rm -rf "$1"
    cmake -S "$2" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=OFF >> "$3" 2>&1 || exit 1
    cmake --build "$1" -j "$(nproc)" >> "$3" 2>&1 || exit 1
    echo "busy-load: built" >> "$3"
  done' busy-load "$work/load-build" "$root" "$work/load.log" &
load_pid=$!
# Until the compilers have started.
for _ in $(seq 1 300); do pgrep -g "$load_pid" -x cc1plus >/dev/null && break; sleep 0.1; done
pgrep -g "$load_pid" -x cc1plus >/dev/null || { echo "bench: the build did not start"; cat "$work/load.log"; exit 1; }
sleep 3

# glitches NAME: the glitch finder on the capture NAME.raw; its line, and the count in `count`.
glitches() {
  local line
  line="$(/usr/bin/python3 "$trial/tone_glitches.py" "$work/$1.raw" 48000 440 || true)"
  count=$(sed -n 's/.*glitched 10 ms windows: \([0-9]*\).*/\1/p' <<< "$line")
  [ -n "$count" ] || count=1000 # no tone heard: every window of it lost
  printf '%-10s load %5s  %s\n' "$1" "$(cut -d ' ' -f 1 /proc/loadavg)" "$line"
}

program_start "$parvane"
open_file "$work/tone.voc"
window_total=0
for run in $(seq 1 "$runs"); do
  capture_start "window-$run.raw"
  click_play
  sleep 10.6
  capture_stop
  glitches "window-$run"
  window_total=$((window_total + count))
done
kill "$program" 2>/dev/null || true

tool_total=0
for run in $(seq 1 "$tool_runs"); do
  capture_start "tool-$run.raw"
  timeout 30 "$voc_tool" play "$work/tone.voc" > "$work/tool-$run.log" 2>&1 || true
  sleep 0.3
  capture_stop
  glitches "tool-$run"
  tool_total=$((tool_total + count))
done

builds=$(grep -c '^busy-load: built' "$work/load.log" || true)
echo "bench: glitched 10 ms windows: window $window_total in $runs runs, tool $tool_total in $tool_runs runs" \
  "(the load built the project $builds times meanwhile)"
