#!/usr/bin/env bash
# Sets up, builds and runs the program's main job: plays a voice file through the program's own
# driver and the emulated card to the host's sound device. Give another file, or any
# parvane-voc command, as arguments: scripts/run.sh info samples/tune-blocks.voc
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DPARVANE_BENCH=OFF
tool="$root/build/src/tools/parvane-voc"
if [ $# -eq 0 ]; then
  exec "$tool" play "$root/samples/phrase-8bit.voc"
elif [ -f "$1" ]; then
  exec "$tool" play "$@"
else
  exec "$tool" "$@"
fi
