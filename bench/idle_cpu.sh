#!/bin/sh
# Idle cost of the tool with its port open: starts the simulated camera, runs orvane on it
# (offscreen), lets the start-up settle, then prints the CPU time orvane used while nothing
# happened, as a share of one core. Prints figures; never fails on a number.
#
# Usage: bench/idle_cpu.sh ORVANE CAMSIM [SECONDS]   (default 10 s)
#   e.g. bench/idle_cpu.sh build/orvane build/tools/camsim/camsim
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 ORVANE CAMSIM [SECONDS]" >&2
  exit 2
fi
orvane=$1
camsim=$2
seconds=${3:-10}
settle=2

dir=$(mktemp -d /tmp/orvane-idle-XXXXXX)
cam_pid=
tool_pid=
status=0
cleanup() {
  for pid in $tool_pid $cam_pid; do
    kill "$pid" 2>/dev/null || :
    wait "$pid" 2>/dev/null || :
  done
  rm -rf "$dir"
}
trap 'cleanup; exit $status' EXIT
trap 'status=130; exit' INT TERM

"$camsim" --link "$dir/cam" --trace "$dir/trace" >/dev/null &
cam_pid=$!
i=0
while [ ! -e "$dir/cam" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then
    echo "camsim did not come up" >&2
    status=1
    exit
  fi
  sleep 0.05
done

QT_QPA_PLATFORM=offscreen "$orvane" --com1 "$dir/cam" >"$dir/orvane.log" 2>&1 &
tool_pid=$!

# utime + stime of a process, in clock ticks. The command name may hold spaces, so the
# fields are counted from the closing parenthesis.
cpu_ticks() {
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

sleep "$settle"
if ! kill -0 "$tool_pid" 2>/dev/null; then
  echo "orvane exited during start-up:" >&2
  cat "$dir/orvane.log" >&2
  status=1
  exit
fi
if [ ! -s "$dir/trace" ]; then
  echo "warning: the camera saw no start-up packet; the port may not be open" >&2
fi

hz=$(getconf CLK_TCK)
start=$(cpu_ticks "$tool_pid")
sleep "$seconds"
end=$(cpu_ticks "$tool_pid")

awk -v s="$start" -v e="$end" -v hz="$hz" -v secs="$seconds" -v settle="$settle" 'BEGIN {
  idle = (e - s) / hz
  printf "first %d s (start-up): %.2f s CPU\n", settle, s / hz
  printf "whole run (%d s): %.2f s CPU\n", settle + secs, e / hz
  printf "idle with the port open: %.2f s CPU in %d s = %.2f %% of a core\n", idle, secs, 100 * idle / secs
}'
