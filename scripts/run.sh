#!/usr/bin/env bash
# Sets up, builds and runs the program's main job: plays a voice file through the program's own
# driver and the emulated card to the host's sound device. Give another file, or any
# parvane-voc command, as arguments: scripts/run.sh info samples/tune-blocks.voc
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
if [ $# -eq 0 ]; then
  exec "$tool" play "$root/samples/phrase-8bit.voc"
elif [ -f "$1" ]; then
  exec "$tool" play "$@"
else
  exec "$tool" "$@"
fi
