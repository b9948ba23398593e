#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a shell find there: the
# programs, the host sound module they load from where they are installed, the desktop entry whose command and icon resolve into the prefix, the icon at every
# size, the metainfo that names the entry, and a manual page for each program.
#   check_install.sh BUILD_DIR APP_ID ICON_SIZES PROGRAM...
# APP_ID "-" means no desktop entry is expected; ICON_SIZES is a list like "32;48;64".
set -euo pipefail
build="$1"; app_id="$2"; IFS=';' read -r -a sizes <<< "$3"; shift 3
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() { echo "$*"; status=1; }
for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "no manual page share/man/man1/$program.1.gz"
done

# With no server to reach, a recording says why for each host API; that it names PulseAudio's
# reason shows the installed tool loaded its module from the prefix, not from the build.
if [ -x "$prefix/bin/parvane-voc" ]; then
  said="$(cd "$prefix" && PULSE_SERVER=unix:/nonexistent timeout 20 "$prefix/bin/parvane-voc" record \
            "$prefix/probe.voc" --seconds 0.05 --quiet 2>&1 || true)"
  grep -q "PulseAudio: " <<< "$said" || fail "the installed parvane-voc does not reach its host sound module: $said"
fi

[ "$app_id" = "-" ] && exit $status
entry="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -f "$entry" ] || fail "no desktop entry $entry"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
if [ -f "$entry" ]; then
  exec_line="$(sed -n 's/^Exec=//p' "$entry")"
  [ -x "$prefix/bin/${exec_line%% *}" ] || fail "the entry's command '$exec_line' is not installed"
  icon="$(sed -n 's/^Icon=//p' "$entry")"
  for size in "${sizes[@]}"; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    if [ ! -f "$png" ]; then fail "no ${size} px icon $png"; continue; fi
    if command -v file >/dev/null && ! grep -q "PNG image data, $size x $size," <<< "$(file "$png")"; then
      fail "$png is not a $size x $size PNG: $(file -b "$png")"
    fi
  done
fi
if [ -f "$metainfo" ]; then
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name $app_id.desktop"
fi
exit $status
