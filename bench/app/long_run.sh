#!/usr/bin/env bash
# The long run of playing: long_run_bench (an endless loop played through the real program's
# start-up, window and pacer, ten minutes by default) in the session the window trial and
# playing_cost.sh use (tests/app/trial/session.sh): an X server of its own and a private
# PulseAudio server whose default output is a null sink. Where playing_cost.sh compares a
# minute's CPU and memory with other players, this one watches, over the whole run, whether the
# memory stays flat and the emulation keeps its lead over the device without drifting.
#
# Not a test: run by hand. Arguments after BUILD_DIR go to the benchmark (--minutes M, --warmup S).
#   bench/app/long_run.sh [BUILD_DIR] [ARGS...]     (default build; exit 77 without Xvfb etc.)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ -d "$1" ]; then build="$(realpath "$1")"; shift; fi
bench="$build/bench/app/long_run_bench"
[ -x "$bench" ] || { echo "long_run.sh: $bench is not built" >&2; exit 2; }
# shellcheck source=tests/app/trial/session.sh
. "$root/tests/app/trial/session.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/parvane-long-run-XXXXXX")"
finish() {
  local status=$?
  session_stop
  # The sound server may still be writing its files as it goes.
  sleep 0.5
  rm -rf "$work" 2>/dev/null || true
  exit $status
}
trap finish EXIT
# Stopped by a signal, it still ends what it started.
trap "exit 1" TERM INT

session_start
export PARVANE_WIN_INI="$work/win.ini" XDG_CONFIG_HOME="$work/config"
unset PARVANE_CARD QT_QPA_PLATFORM
(cd "$work" && "$bench" "$@")
