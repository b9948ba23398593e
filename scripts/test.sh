#!/usr/bin/env bash
# Sets up, builds and runs every test: first under the address and undefined-behaviour
# sanitizers, then the ordinary build, whose CTest summary is the last thing printed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

"$root/scripts/build.sh" "$root/build-asan" -DPARVANE_SANITIZE=ON -DPARVANE_BENCH=OFF -DPARVANE_WERROR=$werror
"$root/scripts/build.sh" "$root/build" -DPARVANE_WERROR=$werror

# The real audio path is tested against a private PulseAudio server with a null sink.
# shellcheck source=scripts/pulse.sh
. "$root/scripts/pulse.sh"
pulse_start
trap pulse_stop EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1
asan_status=0
(cd "$root/build-asan" && ctest --output-on-failure -j "$(nproc)" -LE nosan) > "$root/build-asan/ctest.log" 2>&1 || asan_status=$?
grep -E "tests passed|tests failed" "$root/build-asan/ctest.log" | tail -n 1 | sed 's/^/sanitizers: /'
if [ $asan_status -ne 0 ]; then
  cat "$root/build-asan/ctest.log"
fi

status=0
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)") || status=$?
if [ $asan_status -ne 0 ]; then
  echo "the sanitizer build failed its tests (see above)"
  exit 1
fi
exit $status
