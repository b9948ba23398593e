#!/usr/bin/env bash
# Runs a validator from the distribution's archive on a file, or skips (77) when it is not
# installed:  run_validator.sh VALIDATOR [ARGS...] FILE
set -euo pipefail
command -v "$1" >/dev/null || { echo "$1 is not installed"; exit 77; }
exec "$@"
