#!/usr/bin/env bash
# Sets up, builds and runs every test: first under the address and undefined-behaviour
# sanitizers, then the threaded ones under ThreadSanitizer (scripts/tsan.sh), then clang-tidy over
# the program's sources (scripts/tidy.sh), then the ordinary build, whose CTest summary comes
# last. Each step's output goes to a log and the step prints one line: what it did, or its
# summary, and where its log is. A step that fails does not stop the later ones: what it printed
# follows its line (a build's errors and warnings, the output of a test that failed), and the
# script ends non-zero with a line that names every step that failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
jobs="$(nproc)"
failed=()

# Prints LABEL and runs the rest of the arguments with their output in LOG; on success the line
# ends with how long it took, on failure with the status and then what the log says (see
# show_log). Answers the command's status.
step() {
  local label="$1" log="$2" status=0 start=$SECONDS
  shift 2
  mkdir -p "$(dirname "$log")"
  printf 'test: %s ... ' "$label"
  "$@" >"$log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    echo "done in $(elapsed $start) (log: ${log#"$root"/})"
  else
    echo "FAILED (status $status, log: ${log#"$root"/})"
    show_log "$log"
  fi
  return $status
}

elapsed() {
  local s=$((SECONDS - $1))
  if [ $s -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

# Prints a failed step's log without what says only that things went well or began: a build's
# progress lines, the tests that started and those that passed. At most 300 lines of it, then the path to the whole log; a
# CTest summary at the end of the log comes after those whatever their length.
show_log() {
  local log="$1" kept summary
  kept="$(sed '/tests passed\|tests failed/,$d' "$log" |
    grep -vE '^\[ *[0-9]+%\] |^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' |
    grep -vE '^(Internal ctest changing into directory|Test project)[: ]' || true)"
  summary="$(sed -n '/tests passed\|tests failed/,$p' "$log")"
  head -n 300 <<<"$kept"
  if [ "$(wc -l <<<"$kept")" -gt 300 ]; then
    echo "test: ... the rest is in ${log#"$root"/}"
  fi
  if [ -n "$summary" ]; then echo "$summary"; fi
}

# Runs a CTest run as a step and puts its summary line ("100% tests passed, ...") on the step's
# line; a run that ends before its summary counts as failed.
tests_step() {
  local label="$1" log="$2" status=0 summary
  shift 2
  mkdir -p "$(dirname "$log")"
  printf 'test: %s ... ' "$label"
  "$@" >"$log" 2>&1 || status=$?
  summary="$(grep -E "tests passed|tests failed" "$log" | tail -n 1 || true)"
  echo "${summary:-ended before its summary (status $status)} (log: ${log#"$root"/})"
  if [ $status -ne 0 ] || [ -z "$summary" ]; then
    show_log "$log"
    return 1
  fi
}

# A test that skipped does not read as passed: every one is named on a line of its own. Some skip
# for what a machine cannot do (a file permission does not bind root); the trials skip only for a
# missing tool, which the set-up installs, so under CI a skipped trial counts as failed.
skipped() {
  local label="$1" log="$2" names
  names="$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | paste -sd ' ' -)"
  [ -n "$names" ] || return 0
  echo "test: $label: skipped: $names"
  if [ "${CI:-}" = "true" ] && [[ " $names" == *" AppTrial."* ]]; then failed+=("$label (a trial skipped under CI)"); fi
}

asan_built=true
step "sanitizer build" "$root/build-asan/build.log" \
  "$root/scripts/build.sh" "$root/build-asan" -DPARVANE_SANITIZE=ON -DPARVANE_BENCH=OFF \
  -DPARVANE_WERROR=$werror || { asan_built=false; failed+=("the sanitizer build"); }
plain_built=true
step "build" "$root/build/build.log" "$root/scripts/build.sh" "$root/build" -DPARVANE_WERROR=$werror ||
  { plain_built=false; failed+=("the build"); }

# The real audio path is tested against a private PulseAudio server with a null sink.
# shellcheck source=scripts/pulse.sh
. "$root/scripts/pulse.sh"
pulse_start
trap pulse_stop EXIT

# Every test has its own CTest timeout; --timeout is the fallback for one that has not.
if $asan_built; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1
  tests_step "sanitizers" "$root/build-asan/ctest.log" \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 300 ||
    failed+=("the sanitizers' tests")
  skipped sanitizers "$root/build-asan/ctest.log"
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
fi

tests_step "threads" "$root/build-tsan/tsan.log" "$root/scripts/tsan.sh" "$root/build-tsan" ||
  failed+=("the threads' run")

if $plain_built; then
  printf 'test: clang-tidy ... '
  tidy_status=0
  tidy_out="$("$root/scripts/tidy.sh" "$root/build" 2>&1)" || tidy_status=$?
  echo "${tidy_out#tidy: }"
  if [ $tidy_status -ne 0 ]; then failed+=("clang-tidy"); fi

  # The last step's summary is the whole of CTest's: the count, the time of each label, the
  # tests that did not run and those that failed.
  status=0
  ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300 \
    >"$root/build/ctest.log" 2>&1 || status=$?
  skipped tests "$root/build/ctest.log"
  echo "test: tests of the build (log: build/ctest.log):"
  if [ $status -ne 0 ]; then
    show_log "$root/build/ctest.log"
    failed+=("the tests")
  else
    sed -n '/tests passed\|tests failed/,$p' "$root/build/ctest.log"
  fi
fi

if [ ${#failed[@]} -ne 0 ]; then
  list="$(printf '%s, ' "${failed[@]}")"
  echo "test: failed: ${list%, }"
  exit 1
fi
