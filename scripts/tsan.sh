#!/usr/bin/env bash
# Builds the code that runs on more than one thread under ThreadSanitizer and runs it against a
# private PulseAudio server: the tests of the host's sound path and the pacer (CTest label
# "threads"), then the tool playing a file and recording a second on the server's device.
# Usage: scripts/tsan.sh [BUILD_DIR] (default build-tsan). Only the targets these need are built.
# scripts/test.sh runs it with its own server; run alone it starts one.
#
# The tool's runs check only that no race was reported and that the device was there: how well
# it played is for the tests of the other builds, which do not run several times slower.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-tsan}"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

# The build's progress goes to a log; its errors and warnings are printed when it fails.
mkdir -p "$dir"
echo "tsan: building the threaded tests and parvane-voc (log: $dir/build.log)"
if ! { cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_TSAN=ON \
         -DPARVANE_BENCH=OFF -DPARVANE_WERROR=$werror &&
       cmake --build "$dir" -j "$(nproc)" --target audio_tests audio_device_tests parvane-voc; } \
     >"$dir/build.log" 2>&1; then
  grep -vE '^\[ *[0-9]+%\] ' "$dir/build.log" | tail -n 300
  echo "tsan: the build failed (log: $dir/build.log)"
  exit 1
fi

if [ -z "${PARVANE_PULSE_SINK:-}" ]; then
  # shellcheck source=scripts/pulse.sh
  . "$root/scripts/pulse.sh"
  pulse_start
  trap pulse_stop EXIT
fi

# A race stops the process at its first report, which fails the test or the run that saw it.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
status=0
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 -L threads || status=1

# Runs the tool with a time limit; it must end well and say nothing on standard error (where a
# race report and the note of a missing device go).
tool() {
  local err="$dir/tsan-tool.err"
  echo "tsan: parvane-voc $*"
  if ! timeout 60 "$dir/src/tools/parvane-voc" "$@" 2>"$err" || [ -s "$err" ]; then
    cat "$err"
    echo "tsan: parvane-voc $* failed"
    status=1
  fi
}
if [ -n "${PARVANE_PULSE_SINK:-}" ]; then
  tool play "$root/samples/phrase-8bit.voc"
  tool record "$dir/tsan-take.voc" --seconds 1
else
  echo "tsan: no PulseAudio server; the tool's play and record on the host device were not run"
  # Under CI the set-up has installed the server: not running them is a failure there.
  if [ "${CI:-}" = "true" ]; then status=1; fi
fi
exit $status
