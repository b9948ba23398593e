#!/usr/bin/env bash
# The monkey's long run: random users of the real main window, on cards with and without faults,
# with the program's invariants checked after every step (tests/app/monkey.h). By default a
# million steps or an hour, whichever ends first, from seed 1, in the ordinary build; --asan runs
# the sanitizer build's monkey instead (slower, and it stops at the first report). Other
# arguments go to the monkey: --seed S, --steps N, --minutes M, --per-run K, --verbose.
# Exit code: the monkey's (0 every invariant held, 1 one broke, with its report).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
if [ "${1:-}" = "--asan" ]; then
  build="$root/build-asan"
  shift
fi
monkey="$build/tests/app/parvane-monkey"
if [ ! -x "$monkey" ]; then
  echo "monkey.sh: $monkey is not built; build it with: cmake --build $build --target parvane-monkey" >&2
  exit 2
fi
runtime="$(mktemp -d "${TMPDIR:-/tmp}/parvane-monkey-run-XXXXXX")"
trap 'rm -rf "$runtime"' EXIT
trap "exit 1" TERM INT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
"$monkey" --steps 1000000 --minutes 60 "$@"
