#!/usr/bin/env bash
# Builds the tool and starts it.
#   scripts/run.sh               against simulated cameras (IDs 0, 5, 40) on a pseudo-terminal
#   scripts/run.sh /dev/ttyUSB0  against a real camera on that device (as COM1)
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what it runs: the window and the simulated camera (the tests and benchmarks are not
# needed to show the window).
scripts/build.sh orvane camsim

if [ $# -gt 0 ]; then
  exec build/orvane --com1 "$1"
fi

dir=$(mktemp -d)
link="$dir/cam"
# A few cameras on the line, so that Find Cameras and the camera list have something to show.
build/tools/camsim/camsim --id 0 --id 5 --id 40 --link "$link" --trace "$dir/trace.txt" > "$dir/camsim.out" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do
  [ -s "$dir/camsim.out" ] && break
  sleep 0.05
done
[ -s "$dir/camsim.out" ] || { echo "The simulated camera did not start." >&2; exit 1; }
echo "Simulated cameras 0, 5 and 40 on $(head -n 1 "$dir/camsim.out") (COM1); what they receive: $dir/trace.txt"
build/orvane --com1 "$link"
