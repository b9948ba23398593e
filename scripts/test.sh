#!/usr/bin/env bash
# Sets up, builds and runs every test: first under the address and undefined-behaviour
# sanitizers, then the threaded ones under ThreadSanitizer (scripts/tsan.sh), then the ordinary
# build, whose CTest summary comes last. A step that fails does not stop the later ones: its log
# is printed, and the script ends non-zero with a line that names every step that failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
jobs="$(nproc)"
failed=()

asan_built=true
"$root/scripts/build.sh" "$root/build-asan" -DPARVANE_SANITIZE=ON -DPARVANE_BENCH=OFF -DPARVANE_WERROR=$werror ||
  { asan_built=false; failed+=("the sanitizer build"); }
plain_built=true
"$root/scripts/build.sh" "$root/build" -DPARVANE_WERROR=$werror || { plain_built=false; failed+=("the build"); }

# The real audio path is tested against a private PulseAudio server with a null sink.
# shellcheck source=scripts/pulse.sh
. "$root/scripts/pulse.sh"
pulse_start
trap pulse_stop EXIT

# Runs a step whose output goes to LOG, printing the last CTest summary in it after LABEL; when
# the step fails or ends before its summary, the whole log follows and the step counts as failed.
# Every test has its own CTest timeout; --timeout is the fallback for one that has not.
summarised() {
  local label="$1" log="$2" status=0 summary
  shift 2
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || status=$?
  summary="$(grep -E "tests passed|tests failed" "$log" | tail -n 1 || true)"
  echo "$label: ${summary:-ended before its summary (status $status)}"
  if [ $status -ne 0 ] || [ -z "$summary" ]; then
    cat "$log"
    failed+=("$label")
  fi
}

# A test that skipped does not read as passed: every one is named after the summary. Some skip
# for what a machine cannot do (a file permission does not bind root); the trials skip only for a
# missing tool, which the set-up installs, so under CI a skipped trial counts as failed.
skipped() {
  local label="$1" log="$2" names
  names="$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | paste -sd ' ' -)"
  [ -n "$names" ] || return 0
  echo "$label: skipped: $names"
  if [ "${CI:-}" = "true" ] && [[ " $names" == *" AppTrial."* ]]; then failed+=("$label (a trial skipped under CI)"); fi
}

if $asan_built; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1
  summarised sanitizers "$root/build-asan/ctest.log" \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 300
  skipped sanitizers "$root/build-asan/ctest.log"
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
fi

summarised threads "$root/build-tsan/tsan.log" "$root/scripts/tsan.sh" "$root/build-tsan"

if $plain_built; then
  ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300 | tee "$root/build/ctest.log" ||
    failed+=("the tests")
  skipped tests "$root/build/ctest.log"
fi

if [ ${#failed[@]} -ne 0 ]; then
  list="$(printf '%s, ' "${failed[@]}")"
  echo "test: failed: ${list%, }"
  exit 1
fi
