#!/usr/bin/env bash
# Sets up, builds and starts the program's window. Without a display it says so and does the main
# job headless instead: plays a voice file through the program's own driver and the emulated card
# to the host's sound device with parvane-voc. A file, or any parvane-voc command, as arguments
# goes to the tool: scripts/run.sh info samples/tune-blocks.voc
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# The build's own output goes to a log, so that what the tool prints stands alone.
mkdir -p "$root/build"
if ! "$root/scripts/build.sh" "$root/build" -DPARVANE_BENCH=OFF > "$root/build/run-build.log" 2>&1; then
  cat "$root/build/run-build.log" >&2
  echo "run: the build failed (log: build/run-build.log)" >&2
  exit 1
fi
tool="$root/build/src/tools/parvane-voc"
window="$root/build/src/app/parvane"
if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$window" ]; then
    exec "$window"
  fi
  echo "run: no display for the window; playing samples/phrase-8bit.voc headless with parvane-voc" >&2
  exec "$tool" play "$root/samples/phrase-8bit.voc"
elif [ -f "$1" ]; then
  exec "$tool" play "$@"
else
  exec "$tool" "$@"
fi
