# Starts and stops a private PulseAudio server with a null sink for the tests of the real audio
# path. Sourced by scripts/test.sh. Without a PulseAudio binary the tests that need it skip.
pulse_start() {
  command -v pulseaudio >/dev/null || return 0
  export PULSE_RUNTIME_PATH="${TMPDIR:-/tmp}/parvane-pulse-$$"
  export XDG_RUNTIME_DIR="$PULSE_RUNTIME_PATH"
  mkdir -p "$PULSE_RUNTIME_PATH"
  chmod 700 "$PULSE_RUNTIME_PATH"
  pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false --disallow-exit \
    -n --load="module-null-sink sink_name=parvane_null" --load="module-native-protocol-unix" \
    >/dev/null 2>&1 || return 0
  for _ in $(seq 1 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink parvane_null >/dev/null 2>&1 || true
  # A fresh server stalls its first streams for a second or two; a quiet stream keeps the sink
  # awake. Wait until the stall is over, that is until the sink's monitor gives a fifth of a
  # second of sound (the stream being listed is not enough), so that the first test's stream
  # does not meet it.
  pacat --latency-msec=20 /dev/zero >/dev/null 2>&1 &
  PARVANE_PULSE_KEEPALIVE=$!
  for _ in $(seq 1 50); do
    [ -n "$(pactl list short sink-inputs 2>/dev/null)" ] && break
    sleep 0.1
  done
  if command -v parec >/dev/null; then
    timeout 10 parec --device=parvane_null.monitor --latency-msec=20 --raw 2>/dev/null |
      head -c 35280 >/dev/null || true # 0.2 s of 16-bit stereo at 44100 Hz
  fi
  export PARVANE_PULSE_SINK=parvane_null
}

pulse_stop() {
  if [ -n "${PARVANE_PULSE_KEEPALIVE:-}" ]; then kill "$PARVANE_PULSE_KEEPALIVE" 2>/dev/null || true; fi
  # The server was started with --disallow-exit, so it is stopped by its pid, not by --kill.
  if [ -n "${PULSE_RUNTIME_PATH:-}" ] && [ -f "$PULSE_RUNTIME_PATH/pid" ]; then
    kill "$(cat "$PULSE_RUNTIME_PATH/pid")" 2>/dev/null || true
  fi
  if [ -n "${PULSE_RUNTIME_PATH:-}" ]; then rm -rf "$PULSE_RUNTIME_PATH"; fi
}
