#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the program's sources (src/) as a build
# folder compiled them, and fails on any finding. Prints one line: how many files it checked and
# what it found; the findings themselves are in DIR/clang-tidy.log, printed when there are any.
# Usage: scripts/tidy.sh [BUILD_DIR] (default build; it must be configured, which writes its
# compile_commands.json). scripts/test.sh runs it after the plain build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(cd "${1:-$root/build}" && pwd)"
log="$dir/clang-tidy.log"

tidy="$(command -v clang-tidy-14 || command -v clang-tidy || true)"
runner="$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)"
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy not found; scripts/setup.sh installs it (Debian package clang-tidy)"
  exit 1
fi
if [ ! -f "$dir/compile_commands.json" ]; then
  echo "tidy: $dir/compile_commands.json is missing; configure the build folder first"
  exit 1
fi

# clang does not know a few of GCC's options that single files are built with (the waveform's
# vectoriser cost model); they are left out of the commands clang-tidy reads, which change
# nothing it checks.
db="$dir/clang-tidy"
mkdir -p "$db"
python3 - "$dir/compile_commands.json" "$db/compile_commands.json" <<'EOF'
import json, re, sys
gcc_only = re.compile(r"-fvect-cost-model=\S+")
entries = json.load(open(sys.argv[1]))
for e in entries:
    if "command" in e:
        e["command"] = re.sub(r"\s" + gcc_only.pattern, "", e["command"])
    if "arguments" in e:
        e["arguments"] = [a for a in e["arguments"] if not gcc_only.fullmatch(a)]
json.dump(entries, open(sys.argv[2], "w"), indent=1)
EOF

# The program's own sources, not the tests' or the files Qt's tools generate in the build.
files="$(python3 -c '
import json, sys
src = sys.argv[2] + "/src/"
for e in json.load(open(sys.argv[1])):
    if e["file"].startswith(src): print(e["file"])
' "$db/compile_commands.json" "$root" | sort -u)"
count="$(wc -l <<<"$files")"

status=0
if [ -n "$runner" ]; then
  # run-clang-tidy picks the files of the database whose path matches a regular expression.
  pattern="^$(python3 -c 'import re, sys; print(re.escape(sys.argv[1]))' "$root/src/")"
  "$runner" -clang-tidy-binary "$tidy" -p "$db" -j "$(nproc)" -quiet "$pattern" >"$log" 2>&1 ||
    status=$?
else
  xargs -P "$(nproc)" -n 4 "$tidy" -p "$db" --quiet <<<"$files" >"$log" 2>&1 || status=$?
fi

# run-clang-tidy asks for colours whatever the output is; the log is kept plain.
sed -i 's/\x1b\[[0-9;]*m//g' "$log"

# A finding is reported as FILE:LINE:COLUMN: warning|error: ... [check]; a header's findings
# come once from every file that includes it.
findings="$(grep -E '^[^[:space:]]+:[0-9]+:[0-9]+: (warning|error): .*\[[a-z.,-]+\]$' "$log" |
  sort -u || true)"
if [ -n "$findings" ]; then
  echo "tidy: $(wc -l <<<"$findings") findings in $count files of src (log: $log):"
  sed "s|^$root/||" <<<"$findings"
  exit 1
fi
if [ $status -ne 0 ]; then
  cat "$log"
  echo "tidy: clang-tidy failed (status $status) on $count files of src (log: $log)"
  exit 1
fi
echo "tidy: $count files of src, no findings ($(basename "$tidy"), .clang-tidy)"
