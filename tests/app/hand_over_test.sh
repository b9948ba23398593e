#!/usr/bin/env bash
# The hand-over between two real copies: a first copy runs (the trial program, which closes once
# a file of the awaited name is held), a later `parvane FILE` hands FILE to it and ends with 0
# without a window of its own, and the first copy opens the file and ends with 0. Offscreen,
# with a runtime folder of the test's own for the lock and the channel.
#   hand_over_test.sh TRIAL PARVANE SAMPLE
set -uo pipefail
trial="$1"; parvane="$2"; sample="$3"
work="$(mktemp -d)"
first=""
cleanup() { [ -n "$first" ] && kill "$first" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen PARVANE_CARD= PARVANE_WIN_INI="$work/win.ini"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/elsewhere"
cp "$sample" "$work/elsewhere/handed.voc"

"$trial" --until-opened handed.voc > "$work/first.log" 2>&1 &
first=$!
for _ in $(seq 1 200); do [ -S "$XDG_RUNTIME_DIR/parvane.socket" ] && break; sleep 0.05; done
if [ ! -S "$XDG_RUNTIME_DIR/parvane.socket" ]; then
  echo "FAIL: the first copy made no channel"; cat "$work/first.log"; exit 1
fi
perms="$(stat -c %a "$XDG_RUNTIME_DIR/parvane.socket")"
[ "$perms" = 700 ] || [ "$perms" = 600 ] || { echo "FAIL: the channel is $perms"; exit 1; }

# From another working folder, by a name relative to it. A copy that could not hand over would
# show the one-copy message and wait for an answer: it is given 20 seconds.
(cd "$work/elsewhere" && timeout 20 "$parvane" handed.voc) > "$work/second.log" 2>&1
second=$?
[ $second -eq 0 ] || { echo "FAIL: the later copy ended with $second"; cat "$work/second.log"; exit 1; }

status=0
for _ in $(seq 1 200); do kill -0 "$first" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$first" 2>/dev/null; then
  echo "FAIL: the first copy did not open the handed file"; exit 1
fi
wait "$first"; status=$?; first=""
[ $status -eq 0 ] || { echo "FAIL: the first copy ended with $status"; cat "$work/first.log"; exit 1; }
[ ! -e "$XDG_RUNTIME_DIR/parvane.socket" ] || { echo "FAIL: the channel was left behind"; exit 1; }
echo "the hand-over between two copies: all steps passed"
