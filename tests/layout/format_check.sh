#!/usr/bin/env bash
# Fails when a C++ source or header of the tree is not laid out as .clang-format says, naming
# each such file with the first line clang-format would change and the command that fixes them.
# In a git checkout it checks the tracked .cpp and .h files; elsewhere (an unpacked source
# archive) every .cpp and .h under the tree but build folders.
# usage: format_check.sh SOURCE_DIR [CLANG_FORMAT]
set -euo pipefail
root="$1"
format="${2:-clang-format}"
cd "$root"

if ! command -v "$format" >/dev/null; then
  echo "format: $format not found; scripts/setup.sh installs it (Debian package clang-format)"
  exit 1
fi

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    # A tracked file deleted in the working tree is not there to check.
    if [ -f "$f" ]; then files+=("$f"); fi
  done < <(git ls-files -z -- '*.cpp' '*.h')
fi
# Not a checkout, or the sources unpacked inside some other repository that does not track them.
if [ ${#files[@]} -eq 0 ]; then
  while IFS= read -r -d '' f; do
    files+=("${f#./}")
  done < <(find . -mindepth 1 \( -name '.*' -o -name 'build*' \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no .cpp or .h files found under $root"
  exit 1
fi

# clang-format reports every line it would change as FILE:LINE:COLUMN: error: ...; the first such
# line of each file is enough to find it.
report="$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$format" --dry-run -Werror 2>&1 || true)"
off="$(grep -E '^[^[:space:]]+:[0-9]+:[0-9]+: error:' <<<"$report" | cut -d: -f1,2 | sort -t: -k1,1 -u || true)"
if [ -n "$off" ]; then
  count="$(wc -l <<<"$off")"
  echo "format: $count of ${#files[@]} files are not as .clang-format says ($("$format" --version)):"
  sed 's/^/  /' <<<"$off"
  echo "format: to fix them, from $root:"
  echo "  $format -i $(cut -d: -f1 <<<"$off" | paste -sd ' ')"
  exit 1
fi
# Anything else clang-format printed (an unreadable file, a broken .clang-format) is a failure too.
if [ -n "$report" ]; then
  echo "$report"
  echo "format: $format did not check the files cleanly"
  exit 1
fi
echo "format: all ${#files[@]} .cpp and .h files are as .clang-format says"
