#!/usr/bin/env bash
# The real program under a real X server and a private sound server (session.sh), driven from
# the keyboard alone, as a user without a mouse drives it:
#
#   1. Ctrl+O, the sample's name typed into the file dialog, Return: the sample is open.
#   2. Tab (to Play), Space: the sink hears what `parvane-voc render` gives for the sample.
#   3. Ctrl+Q: the data is saved, so Exit asks nothing and the program ends with 0.
#   4. The same window at QT_SCALE_FACTOR=2: the axis labels of the waveform, drawn by the
#      program's TextOut into the client area, are drawn at the screen's pixels, not blown up
#      from client pixels (2 x 2 squares of one colour each).
#
# Usage: keyboard_trial.sh PARVANE PARVANE_VOC SAMPLE [KEEP_DIR]
#   KEEP_DIR: where the screenshots and captures are kept (default: a temporary folder, removed
#   afterwards). Exits 77 (skipped) when a tool it needs is not installed, but fails then under CI.
set -euo pipefail

parvane="$(realpath "$1")"
voc_tool="$(realpath "$2")"
sample="$(realpath "$3")"
keep=${4:-}
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/app/trial/session.sh
. "$here/session.sh"
check="/usr/bin/python3 $here/sound_check.py"
session_need convert
/usr/bin/python3 -c "import numpy" 2>/dev/null || session_skip "python3-numpy is not installed"

session_work parvane-keys
fail() {
  echo "trial: FAILED: $*"
  shot "failure"
  exit 1
}
step() { echo "trial: $*"; }

session_start
cp "$sample" "$work/sample.voc"
"$voc_tool" render "$work/sample.voc" "$work/sample-render.wav" > "$work/render.log"
seconds="$("$voc_tool" info "$work/sample.voc" | sed -n 's/^playing time: \([0-9.]*\) s.*/\1/p')"

program_start "$parvane" || fail "the program did not start"
# The keyboard goes to a window that has been clicked: there is no window manager to give it.
focus_window

step "1. Ctrl+O and the sample's name"
xdotool key ctrl+o
sleep 0.7
type_name "$work/sample.voc"
shot "opened"

step "2. Tab to Play, Space"
parec -d out.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=20 > "$work/sample.raw" &
capture=$!
session_pids+=($capture)
for _ in $(seq 1 100); do [ -s "$work/sample.raw" ] && break; sleep 0.02; done
sleep 0.5
xdotool key Tab
sleep 0.2
xdotool key space
sleep "$(awk -v s="$seconds" 'BEGIN { print s + 1.0 }')"
kill "$capture" 2>/dev/null || true
wait "$capture" 2>/dev/null || true
shot "played"
$check compare "$work/sample.raw" 48000 "$work/sample-render.wav" || fail "the sink did not hear the sample"

step "3. Ctrl+Q"
xdotool key ctrl+q
program_end || fail "the program did not end"
[ "$ended" -eq 0 ] || fail "the program ended with $ended"

step "4. at scale factor 2, text at the screen's pixels"
QT_SCALE_FACTOR=2 program_start "$parvane" || fail "the program did not start at scale 2"
focus_window
xdotool key ctrl+o
sleep 0.7
type_name "$work/sample.voc"
shot "scaled"
# The labels left of the axis: the client's lower third, left of W/16 (the axis itself at
# W/16 - 1 left out).
label_w=$((client_w / 16 - 4))
label_top=$((Y + menubar + client_h * 2 / 3 + 4))
convert "$work/scaled.png" -crop "${label_w}x$((client_h / 3 - 8))+$X+$label_top" -colorspace gray \
  -depth 8 "gray:$work/labels.gray"
/usr/bin/python3 - "$work/labels.gray" "$label_w" <<'EOF' || fail "the labels were blown up, not drawn at scale 2"
import sys
import numpy as np

pixels = np.fromfile(sys.argv[1], dtype=np.uint8)
width = int(sys.argv[2])
image = pixels[: pixels.size // width * width].reshape(-1, width).astype(int)
# Squares of 2 x 2 on an even grid: the device pixels of one client pixel, if the window's origin
# lies on an even pixel of the screen (it does: the window stands at 0, 0 and its menu bar is an
# even number of pixels high at scale 2).
h, w = image.shape[0] // 2 * 2, image.shape[1] // 2 * 2
squares = image[:h, :w].reshape(h // 2, 2, w // 2, 2).transpose(0, 2, 1, 3).reshape(-1, 4)
inked = squares.min(axis=1) < 200
cut = squares.max(axis=1) != squares.min(axis=1)
print(f"{int(inked.sum())} inked squares, {int((inked & cut).sum())} of them cut by an edge")
sys.exit(0 if inked.sum() > 20 and (inked & cut).sum() > inked.sum() // 4 else 1)
EOF
xdotool key ctrl+q
program_end || fail "the program did not end at scale 2"
step "passed"
