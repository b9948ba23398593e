#!/usr/bin/env bash
# Checks the manual pages: groff formats each without a warning, man shows it, and the tool's page
# has an item for every command and option that `parvane-voc --help` lists, and no item for an
# option the tool no longer takes.
#   check_man_pages.sh TOOL TOOL_PAGE OTHER_PAGE...
# Exits 77 (skipped) when groff or man is not installed.
set -euo pipefail
tool="$1"; tool_page="$2"; shift 2
command -v groff >/dev/null && command -v man >/dev/null || { echo "groff or man not installed"; exit 77; }

status=0
for page in "$tool_page" "$@"; do
  warnings="$(groff -man -ww -z "$page" 2>&1)"
  if [ -n "$warnings" ]; then echo "$page: groff warns:"; echo "$warnings"; status=1; fi
  shown="$(MANWIDTH=80 man -l "$page" 2>/dev/null || true)"
  if ! grep -q "^NAME" <<< "$shown"; then echo "$page: man shows no NAME section"; status=1; fi
done

# The item headings of the tool's page: the line after each .TP, with font escapes, quotes and
# roff's \- taken out.
headings="$(awk 'previous == ".TP" { print } { previous = $0 }' "$tool_page" |
            sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/"//g' -e 's/^\.[BIR]*[[:space:]]*//')"

help="$("$tool" --help)"
# Commands: the first word of each line indented by two spaces in the "commands:" section.
commands="$(printf '%s\n' "$help" | awk '/^commands:/ { on = 1; next } /^[^ ]/ { on = 0 }
                                         on && /^  [a-z]/ { print $1 }')"
options="$(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)"
[ -n "$commands" ] || { echo "found no commands in $tool --help"; exit 1; }
[ -n "$options" ] || { echo "found no options in $tool --help"; exit 1; }

for item in $commands $options; do
  # Here-strings, not pipes: under pipefail, grep -q leaving at its first match can kill the
  # writer of a pipe with SIGPIPE, and the pipe then counts as a failure.
  if ! grep -qw -- "$item" <<< "$headings"; then
    echo "$tool_page: no item for '$item' of --help"; status=1
  fi
done
for item in $(printf '%s\n' "$headings" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  if ! grep -qx -- "$item" <<< "$options"; then
    echo "$tool_page: an item for '$item', which --help does not list"; status=1
  fi
done
exit $status
