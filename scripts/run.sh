#!/usr/bin/env bash
# Sets up, builds and runs the program's main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DPARVANE_BENCH=OFF
exec "$root/build/src/tools/parvane-pc-demo" "$@"
