#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
# The last line printed is CTest's summary; a failing test makes the exit status non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir build --output-on-failure -j2 --timeout 300 2>&1 | tee "$log" || status=$?
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true
exit "$status"
