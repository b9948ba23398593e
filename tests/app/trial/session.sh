# A session for driving the real program as a user would, sourced by the window trial and the
# playing benchmark: an X server of its own (Xvfb, on a display number it picks), a private
# PulseAudio server whose default output is the null sink "out" and whose default input is the
# monitor of the null sink "in", the program started in a work folder with a WIN.INI and
# configuration of its own, and helpers that click its controls and use its menus.
#
# The caller sets `work` (a folder) and calls session_start; session_stop (run from the caller's
# EXIT trap) ends everything that was started here, by its process id. Every helper waits a
# little after it acts, so that the program has taken the input before the next one comes.

session_pids=()

# session_need TOOL...: exits 77 (skipped) when one of them is not installed.
session_need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "session: $tool is not installed"; exit 77; }
  done
}

session_start() {
  session_need Xvfb xdotool import pulseaudio pactl parec pacat
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  session_pids+=($!)
  exec 3>&-
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "session: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"

  export PULSE_RUNTIME_PATH="$work/pulse"
  export XDG_RUNTIME_DIR="$PULSE_RUNTIME_PATH"
  mkdir -p "$PULSE_RUNTIME_PATH"
  chmod 700 "$PULSE_RUNTIME_PATH"
  unset PULSE_SERVER PARVANE_PULSE_SINK
  pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false --disallow-exit -n --high-priority=yes --realtime=yes \
    --load="module-null-sink sink_name=out" --load="module-null-sink sink_name=in" \
    --load="module-native-protocol-unix" > "$work/pulse.log" 2>&1 || { echo "session: no PulseAudio server"; exit 77; }
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink out
  pactl set-default-source in.monitor
  # An idle null sink stalls its first stream for a moment; quiet streams keep both awake.
  pacat -d out --latency-msec=20 /dev/zero >/dev/null 2>&1 &
  session_pids+=($!)
  pacat -d in --latency-msec=20 /dev/zero >/dev/null 2>&1 &
  session_pids+=($!)
}

session_stop() {
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${PULSE_RUNTIME_PATH:-}" ] && [ -f "$PULSE_RUNTIME_PATH/pid" ]; then
    kill "$(cat "$PULSE_RUNTIME_PATH/pid")" 2>/dev/null || true
  fi
}

# session_background COMMAND...: runs it in the background, stopped with the session; its pid
# in `started`.
session_background() {
  "$@" &
  started=$!
  session_pids+=($started)
}

shot() { import -window root "$work/$1.png" 2>/dev/null || true; }

# program_start PROGRAM: starts it in the work folder and waits for its main window; the pid in
# `program`, the client area's place in X, Y (the window), menubar, client_w, client_h.
program_start() {
  export PARVANE_WIN_INI="$work/win.ini"
  export XDG_CONFIG_HOME="$work/config"
  unset PARVANE_CARD QT_QPA_PLATFORM
  (cd "$work" && exec "$1") > "$work/parvane.log" 2>&1 &
  program=$!
  session_pids+=($program)
  local window=""
  for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --name '^Parvane$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "session: the main window did not come up"; return 1; }
  sleep 0.5
  # The client area lies below the menu bar, whose rows differ from the client's background.
  eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y, WIDTH, HEIGHT
  import -window root -crop "1x120+$((X + 1))+$Y" txt:- 2>/dev/null > "$work/column.txt"
  local background y pos colour
  background="$(sed -n "$((100 + 2))p" "$work/column.txt" | awk '{print $3}')"
  menubar=0
  while read -r pos _ colour _; do
    y=${pos#*,}
    y=${y%:}
    if [ "$colour" = "$background" ]; then menubar=$y; break; fi
  done < <(tail -n +2 "$work/column.txt")
  [ "$menubar" -gt 0 ] || { echo "session: no menu bar found"; return 1; }
  client_w=$WIDTH
  client_h=$((HEIGHT - menubar))
}

# focus_window: a click on an empty spot of the client area, at the right edge halfway down.
# The keyboard goes to a window that has been clicked: there is no window manager to give it
# back when a dialog or message box closes.
focus_window() {
  xdotool mousemove $((X + client_w - 10)) $((Y + menubar + client_h / 2)) click 1
  sleep 0.3
}

# program_end: waits up to five seconds for the program to end; its exit code in `ended`.
# Fails when it is still running then.
program_end() {
  for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$program" 2>/dev/null; then return 1; fi
  ended=0
  wait "$program" || ended=$?
}

# click_control FX FY FW FH: clicks the middle of a control placed at these fractions of the
# client size (the main window's layout).
click_control() {
  local cx cy
  cx=$(awk -v w="$client_w" -v f="$1" -v g="$3" 'BEGIN { printf "%d", int(w * f) + int(w * g) / 2 }')
  cy=$(awk -v h="$client_h" -v f="$2" -v g="$4" 'BEGIN { printf "%d", int(h * f) + int(h * g) / 2 }')
  xdotool mousemove $((X + cx)) $((Y + menubar + cy)) click 1
  sleep 0.3
}
click_play() { click_control 0.2 0.15 0.1 0.1; }
click_stop() { click_control 0.4 0.15 0.1 0.1; }
click_record() { click_control 0.6 0.15 0.1 0.1; }
click_start() { click_control 0.4 0 0.1 0.1; }

# menu KEY ENTRY: the Alt key of a menu bar entry, then the key of the entry in its pop-up.
menu() {
  focus_window
  xdotool key "alt+$1"
  sleep 0.3
  xdotool key "$2"
  sleep 0.7
}

# type_name NAME: the file dialog's name field has the focus: NAME typed over its pattern, OK.
type_name() {
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key Return
  sleep 0.7
}

# open_file PATH: File > Open and the name typed in.
open_file() {
  menu f o
  type_name "$1"
}
