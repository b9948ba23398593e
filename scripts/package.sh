#!/usr/bin/env bash
# Sets up, builds and packs the program as a Debian package, parvane_VERSION_ARCH.deb at the top
# of the checkout, which `sudo apt-get install ./parvane_*.deb` installs with what it needs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
dir="$root/build-package"
mkdir -p "$dir"
# The build's own output goes to a log; only a failure shows it.
if ! "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DPARVANE_BENCH=OFF > "$dir/build.log" 2>&1; then
  cat "$dir/build.log" >&2
  echo "package: the build failed (log: build-package/build.log)" >&2
  exit 1
fi
rm -f "$dir"/parvane_*.deb
if ! (cd "$dir" && cpack -G DEB) > "$dir/cpack.log" 2>&1; then
  cat "$dir/cpack.log" >&2
  echo "package: cpack failed (log: build-package/cpack.log)" >&2
  exit 1
fi
rm -f "$root"/parvane_*.deb
cp "$dir"/parvane_*.deb "$root/"
ls "$root"/parvane_*.deb
