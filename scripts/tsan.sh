#!/usr/bin/env bash
# Builds the code that runs on more than one thread under ThreadSanitizer and runs its tests (the
# CTest label "threads": the host's sound path and the pacer, and the tool playing and recording
# on the host's device) against a private PulseAudio server: scripts/tsan.sh [BUILD_DIR]
# (default build-tsan). Only the targets those tests need are built. scripts/test.sh runs it with
# its own server; run alone it starts one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-tsan}"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_TSAN=ON -DPARVANE_BENCH=OFF \
  -DPARVANE_WERROR=$werror >/dev/null
cmake --build "$dir" -j "$(nproc)" --target audio_tests audio_device_tests parvane-voc tools_device_tests

if [ -z "${PARVANE_PULSE_SINK:-}" ]; then
  # shellcheck source=scripts/pulse.sh
  . "$root/scripts/pulse.sh"
  pulse_start
  trap pulse_stop EXIT
fi

# A race stops the process at its first report, which then fails the test that saw it (the tool's
# own exit status included).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 -L threads
