# A session for driving the real program as a user would, sourced by the window trial and the
# playing benchmarks: an X server of its own (Xvfb, on a display number it picks), a private sound
# server whose default output is the null sink "out" and whose default input is the monitor of the
# null sink "in", the program started in a work folder with a WIN.INI and configuration of its
# own, and helpers that click its controls and use its menus.
#
# The sound server is PulseAudio, or PipeWire with its PulseAudio server (pipewire-pulse, with
# WirePlumber as its session manager, as a Debian 12 desktop runs it) when PARVANE_SOUND_SERVER is
# "pipewire". Either runs in a runtime folder of the work folder's, reached through
# XDG_RUNTIME_DIR and PULSE_RUNTIME_PATH, needs no D-Bus session, and reads no configuration of
# the user's; session_sound_restart stops it and starts it again as a desktop's does.
#
# The caller sets `work` (a folder, or has session_work make one) and calls session_start;
# session_stop (run from the caller's EXIT trap, as session_work sets it) ends everything that
# was started here, by its process id. Every helper waits a little after it acts, so that the
# program has taken the input before the next one comes.

session_pids=()
sound_pids=()
sound_server="${PARVANE_SOUND_SERVER:-pulseaudio}"

# session_skip MESSAGE: what the session needs is not there. Exits 77 (skipped), but 1 under CI
# (CI=true), where the set-up has installed everything and a skip would hide a broken one.
session_skip() {
  echo "session: $*"
  if [ "${CI:-}" = "true" ]; then
    echo "session: under CI this is a failure: scripts/setup.sh installs what the trial needs"
    exit 1
  fi
  exit 77
}

# session_need TOOL...: skips (session_skip) when one of them is not installed.
session_need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || session_skip "$tool is not installed"
  done
}

session_start() {
  session_need Xvfb xdotool import pactl parec pacat
  case "$sound_server" in
    pulseaudio) session_need pulseaudio ;;
    pipewire) session_need pipewire wireplumber pipewire-pulse ;;
    *) echo "session: no sound server called $sound_server"; exit 2 ;;
  esac
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  session_pids+=($!)
  exec 3>&-
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "session: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"

  unset PULSE_SERVER PARVANE_PULSE_SINK
  # A client that finds no server must not start one of its own in the session's folder (as
  # libpulse does for a user who is not root), least of all while the server is being restarted.
  printf 'autospawn = no\n' > "$work/pulse-client.conf"
  export PULSE_CLIENTCONFIG="$work/pulse-client.conf"
  if [ "$sound_server" = pipewire ]; then
    export XDG_RUNTIME_DIR="$work/run"
    export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  else
    export PULSE_RUNTIME_PATH="$work/pulse"
    export XDG_RUNTIME_DIR="$PULSE_RUNTIME_PATH"
  fi
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  session_sound_start || session_skip "no $sound_server server (its log: $(tail -n 3 "$work/$sound_server.log" 2>/dev/null))"
}

# session_sound_start: the sound server with the two null sinks made the defaults, and a quiet
# stream on each (an idle null sink stalls its first stream for a moment, and PipeWire suspends
# it); fails when the server does not answer within five seconds.
session_sound_start() {
  sound_pids=()
  if [ "$sound_server" = pipewire ]; then
    session_pipewire_start || return 1
  else
    pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false --disallow-exit -n --high-priority=yes --realtime=yes \
      --load="module-null-sink sink_name=out" --load="module-null-sink sink_name=in" \
      --load="module-native-protocol-unix" >> "$work/pulseaudio.log" 2>&1 || return 1
    session_wait_for_server || return 1
  fi
  local _
  for _ in $(seq 1 50); do
    pactl set-default-sink out >/dev/null 2>&1 && pactl set-default-source in.monitor >/dev/null 2>&1 &&
      [ "$(pactl get-default-sink 2>/dev/null)" = out ] && [ "$(pactl get-default-source 2>/dev/null)" = in.monitor ] && break
    sleep 0.1
  done
  [ "$(pactl get-default-source 2>/dev/null)" = in.monitor ] || return 1
  pacat -d out --latency-msec=20 /dev/zero >/dev/null 2>&1 &
  sound_pids+=($!)
  pacat -d in --latency-msec=20 /dev/zero >/dev/null 2>&1 &
  sound_pids+=($!)
  # A fresh PulseAudio server holds its first streams for up to two seconds, every client's
  # alike; the server counts as started once both sinks' monitors give a fifth of a second.
  local sink
  for sink in out in; do
    timeout 10 parec -d "$sink.monitor" --latency-msec=20 --raw 2>/dev/null | head -c 35280 >/dev/null || true
  done
}

session_wait_for_server() {
  local _
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The PipeWire daemon, WirePlumber and pipewire-pulse, each with a log in the work folder. Their
# configuration is the system's, with the folder's own configuration home so that none of the
# user's is read. WirePlumber's devices (ALSA, Bluetooth, cameras) and its portal are left out:
# the session has no devices but its null sinks, and its Bluetooth and portal parts need a D-Bus
# session, without which WirePlumber ends at start-up. The servers are not given the caller's
# D-Bus session either, so that nothing of the desktop's is touched.
session_pipewire_start() {
  local config="$work/pipewire-config"
  mkdir -p "$config/wireplumber/main.lua.d" "$config/wireplumber/bluetooth.lua.d"
  # Before the system's 90-enable-all.lua, which enables what is not disabled by then.
  cat > "$config/wireplumber/main.lua.d/55-parvane-session.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
LUA
  echo 'bluez_monitor.enabled = false' > "$config/wireplumber/bluetooth.lua.d/55-parvane-session.lua"
  # pipewire-pulse looks for its folder and makes it when it is not there; a client that made it
  # in between (libpulse makes it too) would have it fail to start. It is there from the start.
  mkdir -p "$PULSE_RUNTIME_PATH"
  chmod 700 "$PULSE_RUNTIME_PATH"
  local daemon _
  for daemon in pipewire wireplumber pipewire-pulse; do
    env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$config" "$daemon" >> "$work/pipewire.log" 2>&1 &
    sound_pids+=($!)
    if [ "$daemon" = pipewire ]; then
      for _ in $(seq 1 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
    fi
  done
  for _ in $(seq 1 50); do [ -S "$PULSE_RUNTIME_PATH/native" ] && break; sleep 0.1; done
  session_wait_for_server || return 1
  pactl load-module module-null-sink sink_name=out >/dev/null &&
    pactl load-module module-null-sink sink_name=in >/dev/null
}

# session_sound_stop: the server and its quiet streams end; returns once the server is gone.
session_sound_stop() {
  local pid _
  if [ "$sound_server" = pulseaudio ] && [ -f "${PULSE_RUNTIME_PATH:-/nonexistent}/pid" ]; then
    sound_pids+=("$(cat "$PULSE_RUNTIME_PATH/pid")")
  fi
  for pid in "${sound_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sound_pids[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  sound_pids=()
}

# session_sound_restart [SECONDS]: what a desktop does when its sound server is restarted: the
# server stops, and starts again SECONDS later (default 0.5). Leaves the times at which it was
# gone and back, serving its sinks (date +%s.%N), in `server_down` and `server_up`.
session_sound_restart() {
  session_sound_stop
  server_down=$(date +%s.%N)
  sleep "${1:-0.5}"
  session_sound_start || { echo "session: the $sound_server server did not come back"; return 1; }
  server_up=$(date +%s.%N)
}

# session_default_latency_source FEED: the default input becomes a source that delivers at the
# server's default latency, not in the 20 ms pieces that the session's feeds use. On PulseAudio,
# a 48 kHz sine source at 600 Hz (module-sine-source, which PipeWire's server does not have); on
# PipeWire, the input sink's monitor fed with FEED (raw s16le mono at 48 kHz) by a stream of the
# server's default latency. session_default_latency_source_end goes back to the monitor.
session_default_latency_source() {
  if [ "$sound_server" = pulseaudio ]; then
    default_latency_module=$(pactl load-module module-sine-source rate=48000 frequency=600 source_name=sine)
    pactl set-default-source sine
  else
    pacat -d in --format=s16le --rate=48000 --channels=1 "$1" >/dev/null 2>&1 &
    default_latency_feed=$!
    sound_pids+=($default_latency_feed)
  fi
}
session_default_latency_source_end() {
  if [ "$sound_server" = pulseaudio ]; then
    pactl set-default-source in.monitor
    pactl unload-module "$default_latency_module"
  else
    kill "$default_latency_feed" 2>/dev/null || true
  fi
}

# session_work PREFIX: sets `work` to the folder named by `keep` when the caller set one (kept
# afterwards), else to a fresh temporary folder PREFIX-XXXXXX (removed afterwards), and ends the
# session with the caller: on exit, and on a signal, which exits with 1.
session_work() {
  if [ -n "${keep:-}" ]; then
    work="$keep"
    mkdir -p "$work"
  else
    work="$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")"
  fi
  trap session_finish EXIT
  trap "exit 1" TERM INT
}

session_finish() {
  local status=$?
  session_stop
  if [ -z "${keep:-}" ]; then rm -rf "$work"; fi
  exit $status
}

session_stop() {
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  session_sound_stop
}

# session_background COMMAND...: runs it in the background, stopped with the session; its pid
# in `started`.
session_background() {
  "$@" &
  started=$!
  session_pids+=($started)
}

# capture_start FILE: the output sink's monitor into FILE in the work folder (raw s16le mono at
# 48 kHz); `capture_at` is when its first sound came (date +%s.%N), the capture's time 0 within a
# few milliseconds. capture_stop ends it.
capture_start() {
  parec -d out.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=20 > "$work/$1" &
  capture=$!
  session_pids+=($capture)
  for _ in $(seq 1 100); do [ -s "$work/$1" ] && break; sleep 0.02; done
  capture_at=$(date +%s.%N)
  sleep 0.5 # the monitor stream settles its latency first
}
capture_stop() {
  kill "$capture" 2>/dev/null || true
  wait "$capture" 2>/dev/null || true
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
