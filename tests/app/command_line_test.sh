#!/usr/bin/env bash
# The program's command line without a window: --help and --version print on standard output and
# end with 0, an unknown option or a second file prints the usage on standard error and ends
# with 2, and none of them needs a display.
#   command_line_test.sh PROGRAM VERSION
set -uo pipefail
program="$1"; version="$2"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
status=0
fail() { echo "FAIL: $*"; status=1; }

out="$("$program" --help 2>/dev/null)"; code=$?
[ $code -eq 0 ] || fail "--help ended with $code"
[[ "$out" == "Usage: parvane [FILE]"* ]] || fail "--help printed: $out"
grep -q -- "--version" <<< "$out" || fail "--help does not list --version"

out="$("$program" --version 2>/dev/null)"; code=$?
[ $code -eq 0 ] || fail "--version ended with $code"
[ "$out" = "parvane $version" ] || fail "--version printed: $out"

for args in "--frobnicate" "-x" "a.voc b.voc"; do
  # shellcheck disable=SC2086
  err="$("$program" $args 2>&1 >/dev/null)"; code=$?
  [ $code -eq 2 ] || fail "'$args' ended with $code"
  grep -q "^Usage: parvane \[FILE\]" <<< "$err" || fail "'$args' printed no usage: $err"
  grep -q "^parvane: " <<< "$err" || fail "'$args' did not say what was wrong: $err"
done
[ $status -eq 0 ] && echo "the command line: all cases passed"
exit $status
