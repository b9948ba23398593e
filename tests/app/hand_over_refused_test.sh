#!/usr/bin/env bash
# A later copy whose file the running copy does not take: a process holds the instance lock but
# makes no channel, as a running copy that hangs would. The later `parvane FILE` says that the
# file was not taken, shows the one-copy message (answered here with Return, under an X server
# of the test's own) and ends with 1, since the file was opened nowhere.
#   hand_over_refused_test.sh PARVANE SAMPLE
# Exits 77 (skipped) without Xvfb, xdotool or flock; under CI (CI=true) that fails instead.
set -uo pipefail
parvane="$1"; sample="$2"
for tool in Xvfb xdotool flock; do
  if ! command -v "$tool" >/dev/null; then
    echo "hand-over refused: $tool is not installed"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
  fi
done
work="$(mktemp -d)"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
export PARVANE_CARD= PARVANE_WIN_INI="$work/win.ini" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" PULSE_SERVER="unix:$work/no-server"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$sample" "$work/handed.voc"

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# The lock is held on a descriptor of this script's own, which the program does not inherit.
exec 4> "$XDG_RUNTIME_DIR/parvane.lock"
flock -x 4

timeout 40 "$parvane" "$work/handed.voc" > "$work/later.log" 2>&1 4>&- &
later=$!
# The hand-over gives up after 3 seconds; then the one-copy message comes up.
for _ in $(seq 1 150); do
  grep -q "did not take" "$work/later.log" && break
  sleep 0.1
done
grep -q "the running copy did not take $work/handed.voc" "$work/later.log" ||
  { echo "FAIL: the later copy did not say that its file was not taken"; cat "$work/later.log"; exit 1; }
status=""
for _ in $(seq 1 50); do
  sleep 0.2
  xdotool key Return 2>/dev/null
  if ! kill -0 "$later" 2>/dev/null; then wait "$later"; status=$?; break; fi
done
[ -n "$status" ] || { echo "FAIL: the later copy did not end after its message"; exit 1; }
[ "$status" -eq 1 ] || { echo "FAIL: the later copy ended with $status, not 1"; cat "$work/later.log"; exit 1; }
echo "a file the running copy does not take: said, and the later copy ends with 1"
