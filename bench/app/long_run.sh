#!/usr/bin/env bash
# Runs long_run_bench (an endless loop played through the real program, ten minutes by default)
# the way a user's desktop would run the program: under an X server (Xvfb on display
# ${PARVANE_BENCH_DISPLAY:-:101} unless DISPLAY is set) and with a private PulseAudio server
# whose default sink is a null sink (scripts/pulse.sh). Arguments go to the benchmark
# (--minutes M, --warmup S). Usage: bench/app/long_run.sh [BUILD_DIR] [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ -d "$1" ]; then build="$1"; shift; fi
bench="$build/bench/app/long_run_bench"
[ -x "$bench" ] || { echo "long_run.sh: $bench is not built" >&2; exit 2; }

xvfb=""
if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "long_run.sh: no DISPLAY and no Xvfb" >&2; exit 2; }
  export DISPLAY="${PARVANE_BENCH_DISPLAY:-:101}"
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
fi
# shellcheck source=scripts/pulse.sh
. "$root/scripts/pulse.sh"
pulse_start
cleanup() {
  pulse_stop
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
}
trap cleanup EXIT
[ -n "${PARVANE_PULSE_SINK:-}" ] || echo "long_run.sh: no PulseAudio server; the program plays to its own null sink" >&2
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
"$bench" "$@"
