#!/bin/sh
# Start-up time and peak memory of orvane beside cutecom, a Qt serial terminal from Debian's
# packages (not a dependency of the project: installed here with apt-get if missing, and said
# so). Both are started and watched from outside by startup_probe, the same way, each RUNS
# times after one unmeasured warm-up run (so libraries and fonts come from the page cache);
# the medians are printed. Prints figures; never fails on a number.
#
# Usage: bench/startup_compare.sh [BUILD_DIR] [RUNS]   (default build, 5)
#
# What is measured, per platform:
#   offscreen  QT_QPA_PLATFORM=offscreen. "up" is when the program's CPU use settles (the
#              first 300 ms stretch below 1 % of a core: it has come up and waits for the
#              user); for orvane also when its start-up packet reached the simulated camera
#              (sent from the main window's creation, before the window is shown).
#   xvfb       (package xvfb, installed here if missing) QT_QPA_PLATFORM=xcb on a virtual
#              X server: "up" is also when the program's main window is mapped.
# "cpu" is the CPU time used until it settled, "peak" its VmHWM then. orvane has its port open
# on the simulated camera's pseudo-terminal; cutecom opens no port (it waits for the user to
# pick one), which spares it the serial set-up orvane does. cutecom is built on Qt 5, orvane
# on Qt 6. Each program gets a fresh, empty settings folder for the series.
# qt-floor (bench/QtFloor.cpp, target qt_floor) is measured the same way when it is built: a
# Qt 6 main window with a menu bar, two tabs and a status bar and nothing else, the least a
# program of orvane's shape can cost on this machine.
set -eu

build=${1:-build}
runs=${2:-5}
probe=$build/bench/startup_probe
floor=$build/bench/qt_floor
orvane=$build/orvane
camsim=$build/tools/camsim/camsim
for f in "$probe" "$orvane" "$camsim"; do
  if [ ! -x "$f" ]; then
    echo "missing $f: build the orvane, camsim and startup_probe targets first" >&2
    exit 2
  fi
done

# install_for_comparison COMMAND PACKAGE: what only this comparison needs, from Debian's packages.
install_for_comparison() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "$1 is not installed: installing $2 from Debian's packages for this comparison only"
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  if ! $sudo apt-get install -y --no-install-recommends "$2" >/dev/null 2>&1; then
    $sudo apt-get update >/dev/null 2>&1 || :
    $sudo apt-get install -y --no-install-recommends "$2" >/dev/null 2>&1 || echo "could not install $2"
  fi
}
install_for_comparison cutecom cutecom
# The first window is only seen on an X server.
install_for_comparison Xvfb xvfb
have_cutecom=0
command -v cutecom >/dev/null 2>&1 && have_cutecom=1

dir=$(mktemp -d /tmp/orvane-startup-XXXXXX)
cam_pid=
x_pid=
cleanup() {
  for pid in $cam_pid $x_pid; do
    kill "$pid" 2>/dev/null || :
    wait "$pid" 2>/dev/null || :
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime"

# wait_for TEST PATH TRIES WHAT: polls every 10 ms until `test TEST PATH` holds; gives up
# (and the script) after TRIES polls, saying WHAT did not come up.
wait_for() {
  i=0
  while [ ! "$1" "$2" ]; do
    i=$((i + 1))
    if [ $i -gt "$3" ]; then
      echo "$4 did not come up" >&2
      exit 1
    fi
    sleep 0.01
  done
}

start_camsim() {
  rm -f "$dir/trace"
  "$camsim" --link "$dir/cam" --trace "$dir/trace" >/dev/null &
  cam_pid=$!
  wait_for -e "$dir/cam" 200 camsim
}
stop_camsim() {
  kill "$cam_pid" 2>/dev/null || :
  wait "$cam_pid" 2>/dev/null || :
  cam_pid=
}

# run PLATFORM PROGRAM: one probe line, with the settings folder of that program.
run() {
  platform=$1
  program=$2
  export XDG_CONFIG_HOME="$dir/config-$program"
  mkdir -p "$XDG_CONFIG_HOME"
  window=
  [ "$platform" = xvfb ] && window=1
  case $program in
    orvane)
      start_camsim
      "$probe" --trace "$dir/trace" ${window:+--window Orvane} --log "$dir/log" -- "$orvane" --com1 "$dir/cam" \
        2>"$dir/probe.err" || echo "probe status $?: $(cat "$dir/probe.err")"
      stop_camsim
      ;;
    cutecom)
      "$probe" ${window:+--window CuteCom} --log "$dir/log" -- cutecom \
        2>"$dir/probe.err" || echo "probe status $?: $(cat "$dir/probe.err")"
      ;;
    qt-floor)
      "$probe" ${window:+--window floor} --log "$dir/log" -- "$floor" \
        2>"$dir/probe.err" || echo "probe status $?: $(cat "$dir/probe.err")"
      ;;
  esac
}

# median of the numbers on standard input ("-" lines left out); "-" if none.
median() {
  grep -v '^-$' | sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    if (m == int(m)) print m; else printf "%.1f\n", m }'
}
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p"; }

series() {
  platform=$1
  program=$2
  run "$platform" "$program" >/dev/null  # warm-up
  : >"$dir/series"
  n=0
  while [ $n -lt "$runs" ]; do
    n=$((n + 1))
    line=$(run "$platform" "$program")
    echo "  $platform $program run $n: $line"
    echo "$line" >>"$dir/series"
  done
  printf 'RESULT %s %s' "$platform" "$program"
  for key in trace_ms window_ms settled_ms cpu_ms hwm_kb; do
    printf ' %s=%s' "$key" "$(field "$key" <"$dir/series" | median)"
  done
  printf '\n'
}

programs=orvane
[ $have_cutecom -eq 1 ] && programs="orvane cutecom"
[ -x "$floor" ] && programs="$programs qt-floor"

echo "Start-up and peak memory, $runs runs each after a warm-up (load: $(cut -d' ' -f1-3 /proc/loadavg))"
for program in $programs; do
  QT_QPA_PLATFORM=offscreen series offscreen "$program"
done

if command -v Xvfb >/dev/null 2>&1; then
  display=:$(( $$ % 400 + 100 ))
  # -noreset: without it the server resets whenever its last client leaves, and a program
  # started just then cannot connect.
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  x_pid=$!
  wait_for -S "/tmp/.X11-unix/X${display#:}" 500 Xvfb
  for program in $programs; do
    DISPLAY=$display QT_QPA_PLATFORM=xcb series xvfb "$program"
  done
else
  echo "Xvfb is not installed (package xvfb): no figures on an X server"
fi
