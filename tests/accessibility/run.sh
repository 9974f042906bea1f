#!/bin/bash
# The window as a screen reader meets it, over the accessibility bus (AT-SPI): the tool on
# a headless X server against a simulated camera, and atspi_check.py reading its tree.
#   run.sh ORVANE CAMSIM
# Exits 77 (skipped) when what it needs is missing or the bus does not start.
set -u
orvane=$1
camsim=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
skip() {
  echo "skipped: $*"
  exit 77
}
command -v Xvfb > /dev/null || skip "no Xvfb"
command -v dbus-run-session > /dev/null || skip "no dbus-run-session"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "no at-spi-bus-launcher (at-spi2-core)"
"$python" -c "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi" 2> /dev/null ||
  skip "no Atspi for Python (python3-gi, gir1.2-atspi-2.0)"
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$dir"
}

if [ -z "${ORVANE_ATSPI_SESSION:-}" ]; then
  trap cleanup EXIT
  # The X server first, so that the bus's services (the registry, which types keys for the
  # check) know the display; then a session bus of its own, so nothing of the desktop's is
  # touched.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.out" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.05
  done
  [ -s "$dir/display" ] || skip "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$dir/display")"
  ORVANE_ATSPI_SESSION="$dir" dbus-run-session -- "$0" "$@" 2> >(grep -v "dbus-daemon" >&2)
  exit $?
fi
dir=$ORVANE_ATSPI_SESSION
trap 'for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done; wait 2> /dev/null' EXIT

"$camsim" --id 0 --id 5 --link "$dir/cam" > "$dir/camsim.out" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$dir/camsim.out" ] && break
  sleep 0.05
done
[ -s "$dir/camsim.out" ] || { echo "the simulated camera did not start" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The tool's settings stay out of the user's.
export HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir"
"$orvane" --com1 "$dir/cam" > "$dir/orvane.out" 2>&1 &
app=$!
pids+=($app)
"$python" "$here/atspi_check.py"
rc=$?
kill "$app" 2> /dev/null
wait "$app" 2> /dev/null
if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
  echo "--- the tool said:" >&2
  cat "$dir/orvane.out" >&2
fi
exit $rc
