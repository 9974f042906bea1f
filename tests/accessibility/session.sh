#!/bin/bash
# Runs a test program with Qt's accessibility switched on as a screen reader switches it on:
# on a headless X server, with a session bus of its own that starts the accessibility bus,
# and the bridge told to stay on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON). Qt's offscreen platform
# never turns accessibility on, so its events are only sent here.
#   session.sh PROGRAM [ARGS...]
# Exits 77 (skipped) when the server or the buses are missing.
set -u
skip() {
  echo "skipped: $*"
  exit 77
}
if [ -z "${ORVANE_A11Y_SESSION:-}" ]; then
  command -v Xvfb > /dev/null || skip "no Xvfb"
  command -v dbus-run-session > /dev/null || skip "no dbus-run-session"
  command -v dbus-send > /dev/null || skip "no dbus-send"
  [ -x /usr/libexec/at-spi-bus-launcher ] || skip "no at-spi-bus-launcher (at-spi2-core)"
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.out" &
  xvfb=$!
  trap 'kill $xvfb 2> /dev/null; wait 2> /dev/null; rm -rf "$dir"' EXIT
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.05
  done
  [ -s "$dir/display" ] || skip "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$dir/display")"
  # The program's settings and runtime files stay in the session's folder.
  ORVANE_A11Y_SESSION="$dir" HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir" \
    dbus-run-session -- "$0" "$@" 2> >(grep -v "dbus-daemon" >&2)
  exit $?
fi
# Qt joins the accessibility bus only once it runs; asking its address starts it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress > /dev/null ||
  skip "the accessibility bus did not start"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec "$@"
