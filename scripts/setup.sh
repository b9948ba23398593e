#!/usr/bin/env bash
# Installs every system package the project needs from Debian's archive. Idempotent: when all of
# them are present it only checks and returns. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth xdotool imagemagick python3-numpy
  librtaudio-dev libpulse-dev libsndfile1-dev libsamplerate0-dev libsoxr-dev
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  sox ffmpeg sndfile-programs espeak-ng time
  desktop-file-utils appstream dpkg-dev man-db file
  clang-format clang-tidy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: these Debian packages are missing and there is no sudo to install them; as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# The tests start PipeWire's servers by hand (tests/app/trial/session.sh); a desktop whose user
# sessions start PulseAudio keeps it: Debian enables pipewire-pulse's user units for every user
# when it installs them, and they would take PulseAudio's place at the next login.
keep_pulseaudio=false
if [[ " ${missing[*]} " == *" pipewire-pulse "* ]] && command -v systemctl >/dev/null &&
  [ "$(systemctl --global is-enabled pulseaudio.socket 2>/dev/null)" = enabled ]; then
  keep_pulseaudio=true
fi
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
if $keep_pulseaudio; then
  "${sudo_cmd[@]}" systemctl --global disable pipewire-pulse.socket pipewire-pulse.service >/dev/null 2>&1 || true
  echo "setup: PulseAudio stays the sound server of the desktop's sessions (pipewire-pulse's user units are disabled)"
fi
