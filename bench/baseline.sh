#!/bin/sh
# The performance baseline: runs the benchmarks of an existing build, shows their output, then
# prints one summary table. Builds nothing. Prints figures; never fails on a number (it fails
# only when a benchmark could not run at all).
#
# Usage: bench/baseline.sh [BUILD_DIR] [--scan] [--startup] [--runs N]
#   BUILD_DIR  default build; needs the targets orvane, camsim, orvane_bench, read_data_bench,
#              setting_latency, startup_probe, cli_get_bench (and scan_bench for --scan);
#              qt_floor, when built, is measured beside them.
#   --scan     also the bus scan over all 1000 IDs (about 2.5 minutes).
#   --runs N   start-up runs per program and platform (default 5).
#   --startup  only the start-up and memory beside cutecom (installed from Debian if missing;
#              on Xvfb where the package xvfb is installed), with the ratios.
# Timing figures move with the machine's load: the load average is printed before and after;
# measure when nothing else runs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=build
scan=0
runs=5
startup_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --scan) scan=1 ;;
    --runs) runs=$2; shift ;;
    --startup) startup_only=1 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build=$1 ;;
  esac
  shift
done

for f in orvane tools/camsim/camsim bench/orvane_bench bench/read_data_bench bench/setting_latency bench/startup_probe \
         bench/cli_get_bench; do
  if [ ! -x "$build/$f" ]; then
    echo "missing $build/$f: build it first (cmake --build $build --target $(basename "$f"))" >&2
    exit 2
  fi
done
if [ $scan -eq 1 ] && [ ! -x "$build/bench/scan_bench" ]; then
  echo "missing $build/bench/scan_bench" >&2
  exit 2
fi

out=$(mktemp -d /tmp/orvane-baseline-XXXXXX)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(load)

section() { printf '\n== %s\n' "$1"; }
# Runs a step, showing its output and keeping it in $out/NAME.
step() {
  name=$1
  shift
  if ! "$@" >"$out/$name" 2>"$out/$name.err"; then
    cat "$out/$name" "$out/$name.err" >&2
    echo "$name failed" >&2
    exit 1
  fi
  grep -v 'propagateSizeHints\|XDG_RUNTIME_DIR' "$out/$name" || :
}

echo "Orvane performance baseline, build $build, $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"
echo "load average before: $load_before"

if [ $startup_only -eq 0 ]; then
section "Idle CPU with the port open (bench/idle_cpu.sh, 10 s)"
step idle "$here/idle_cpu.sh" "$build/orvane" "$build/tools/camsim/camsim" 10

section "Read Data, standard and title block, against camsim (read_data_bench)"
step read "$build/bench/read_data_bench" 10

section "orvane-cli get, start to exit, beside the window's Read Data of the block (cli_get_bench)"
step cli "$build/bench/cli_get_bench" 10

section "One setting change inside the tool (orvane_bench, Google Benchmark)"
step gbench "$build/bench/orvane_bench" --benchmark_filter=SettingChange --benchmark_min_time=1 \
  --benchmark_out="$out/gbench.csv" --benchmark_out_format=csv

section "Control change to the last byte at the pty's other end (setting_latency)"
step latency "$build/bench/setting_latency" 300

fi

section "Start-up and peak memory beside cutecom (startup_compare.sh)"
step startup "$here/startup_compare.sh" "$build" "$runs"

if [ $scan -eq 1 ]; then
  section "Find Cameras over IDs 0-999 (scan_bench)"
  step scan "$build/bench/scan_bench"
fi

load_after=$(load)

# ---- Summary -------------------------------------------------------------------------------
row() { printf '  %-58s %s\n' "$1" "$2"; }
# Google Benchmark's CSV: name,iterations,real_time,cpu_time,time_unit,...
gb() {
  awk -F, -v n="\"$1\"" '$1 == n { printf "%.1f us wall, %.1f us CPU", $3, $4 }' "$out/gbench.csv"
}
result() {  # PLATFORM PROGRAM KEY
  sed -n "s/^RESULT $1 $2 .*\\b$3=\\([^ ]*\\).*/\\1/p" "$out/startup"
}
startup_row() {  # PLATFORM PROGRAM LABEL
  [ -n "$(result "$1" "$2" settled_ms)" ] || return 0
  marker=
  case "$1 $2" in
    "offscreen orvane") marker="packet at camsim $(result "$1" "$2" trace_ms) ms, " ;;
    xvfb*) marker="window mapped $(result "$1" "$2" window_ms) ms, " ;;
  esac
  row "$3" "${marker}settled $(result "$1" "$2" settled_ms) ms, CPU $(result "$1" "$2" cpu_ms) ms, peak $(result "$1" "$2" hwm_kb) kB"
}

section "Summary"
if [ $startup_only -eq 0 ]; then
row "Idle, port open (share of one core)" "$(sed -n 's/.*= \([0-9.]* %\) of a core/\1/p' "$out/idle")"
row "Read Data, 2 blocks: wall / CPU, median" \
  "$(sed -n 's/.*wall time, median *\([0-9.]*\) ms.*= \([0-9.]*\) of the timeline/\1 ms (\2 of the 2200 ms timeline)/p' "$out/read") / $(sed -n 's/.*CPU time, median *\([0-9.]*\) ms.*/\1 ms/p' "$out/read")"
row "orvane-cli get, start to exit / window Read Data; peak" \
  "$(sed -n 's/.*start to exit *\([0-9.]*\) ms *= \([0-9.]*\) x.*/\1 ms, \2 x/p' "$out/cli"); $(sed -n 's/.*peak memory *\([0-9]*\) kB.*/\1 kB/p' "$out/cli")"
row "Setting change, handler only, recording fake" "$(gb SettingChangeOverFake)"
row "Setting change, handler only, pty" "$(gb SettingChangeOverPty/shown:0)"
row "Setting change + repaint, main window shown, pty" "$(gb SettingChangeOverPty/shown:1)"
row "Setting change + repaint, all three windows shown, pty" "$(gb SettingChangeOverPty/shown:7)"
row "Release to last byte at the other end: median / p95" \
  "$(sed -n 's/.*release to the 9th byte read: *median *\([0-9.]*\) us *p95 *\([0-9.]*\) us.*/\1 us \/ \2 us/p' "$out/latency")"
fi
startup_row offscreen orvane "Start-up, offscreen, orvane"
startup_row offscreen cutecom "Start-up, offscreen, cutecom"
startup_row offscreen qt-floor "Start-up, offscreen, Qt floor"
startup_row xvfb orvane "Start-up, Xvfb, orvane"
startup_row xvfb cutecom "Start-up, Xvfb, cutecom"
startup_row xvfb qt-floor "Start-up, Xvfb, Qt floor"
# orvane beside cutecom, same run and display: goals 0.5 x the time to the first window and
# 0.35 x the peak resident memory.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
if [ -n "$(result xvfb cutecom window_ms)" ]; then
  row "orvane / cutecom, Xvfb: first window (goal <= 0.50)" \
    "$(ratio "$(result xvfb orvane window_ms)" "$(result xvfb cutecom window_ms)") x"
  row "orvane / cutecom, Xvfb: peak resident memory (goal <= 0.35)" \
    "$(ratio "$(result xvfb orvane hwm_kb)" "$(result xvfb cutecom hwm_kb)") x"
  # The toolkit's floor on the same scale: no program of this shape goes below it.
  if [ -n "$(result xvfb qt-floor window_ms)" ]; then
    row "Qt floor / cutecom, Xvfb: first window / peak resident memory" \
      "$(ratio "$(result xvfb qt-floor window_ms)" "$(result xvfb cutecom window_ms)") x / $(ratio "$(result xvfb qt-floor hwm_kb)" "$(result xvfb cutecom hwm_kb)") x"
    row "orvane above the Qt floor, Xvfb: peak resident memory" \
      "$(awk -v a="$(result xvfb orvane hwm_kb)" -v b="$(result xvfb qt-floor hwm_kb)" 'BEGIN { printf "%d kB", a - b }')"
  fi
fi
if [ -n "$(result offscreen cutecom settled_ms)" ]; then
  row "orvane / cutecom, offscreen: settled / peak memory" \
    "$(ratio "$(result offscreen orvane settled_ms)" "$(result offscreen cutecom settled_ms)") x / $(ratio "$(result offscreen orvane hwm_kb)" "$(result offscreen cutecom hwm_kb)") x"
fi
if [ $scan -eq 1 ]; then
  row "Find Cameras, 1000 IDs: wall, ratio to the floor" "$(sed -n 's/.*wall \([0-9]*\) ms, floor.*ratio \([0-9.]*\)/\1 ms, \2/p' "$out/scan")"
fi
echo "load average before: $load_before, after: $load_after"
