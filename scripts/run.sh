#!/usr/bin/env bash
# Sets up, builds and starts the program's window. Without a display it says so and does the main
# job headless instead: plays a voice file through the program's own driver and the emulated card
# to the host's sound device with parvane-voc. A file, or any parvane-voc command, as arguments
# goes to the tool: scripts/run.sh info samples/tune-blocks.voc
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# Only the two programs are built here (the tests and benchmarks are scripts/test.sh's), in the
# same build folder and configuration, so that a later scripts/test.sh finds them built. The
# build's own output goes to a log, so that what the programs print stands alone.
mkdir -p "$root/build"
log="$root/build/run-build.log"
echo "run: building parvane and parvane-voc (log: build/run-build.log)" >&2
if ! { cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$root/build" -j "$(nproc)" --target parvane parvane-voc; } > "$log" 2>&1; then
  cat "$log" >&2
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
