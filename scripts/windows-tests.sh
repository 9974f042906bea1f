#!/usr/bin/env bash
# The Windows stage: builds the Windows programs (scripts/windows.sh, Qt from its cache) and
# runs them under Wine, with a prefix in build-windows/, against the Linux build's simulated
# camera, each camsim's pseudo-terminal mapped to a COM port (COM21 and up: Wine rewrites
# com1..comN to /dev/ttyS* when its server starts). The same command is run by the Linux
# build against a camsim of its own, and both cameras must have received the same bytes and
# both programs must have said the same. Each test has a time limit; a hang fails it.
# Needs the Linux build in build/ (scripts/build.sh). Last line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${ORVANE_WIN_BUILD:-$root/build-windows}
linux=$root/build
limit=${ORVANE_WIN_TEST_LIMIT:-60}  # seconds for one test

bash scripts/windows.sh >&2 || { echo "0 passed, 1 failed"; exit 1; }
for f in "$linux/orvane-cli" "$linux/orvane" "$linux/tools/camsim/camsim"; do
  [ -x "$f" ] || { echo "windows-tests: $f missing: build Linux first (scripts/build.sh)" >&2; echo "0 passed, 1 failed"; exit 1; }
done
command -v ser2net >/dev/null || { echo "windows-tests: ser2net missing (scripts/deps.sh)" >&2; exit 1; }

dist=$build/dist/Orvane
version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-windows-tests.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wineserver -k > /dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -d "$WINEPREFIX/drive_c" ]; then
  timeout 180 wineboot -i >/dev/null 2>&1 || { echo "windows-tests: wineboot failed" >&2; exit 1; }
fi
# One server for the whole stage (each program would otherwise start its own), and a virtual
# display for the window.
wineserver -p 30 > /dev/null 2>&1
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)

passed=0
failed=0
failures=()
# check NAME FUNCTION: runs FUNCTION in a subshell within the time limit.
check() {
  local name=$1
  shift
  local started=$SECONDS
  if timeout --kill-after=5 "$limit" bash -c "$(declare -f); $*" > "$work/$name.log" 2>&1; then
    passed=$((passed + 1))
    printf 'PASS %-28s %3ss\n' "$name" $((SECONDS - started))
  else
    failed=$((failed + 1))
    failures+=("$name")
    printf 'FAIL %-28s %3ss\n' "$name" $((SECONDS - started))
    sed 's/^/    /' "$work/$name.log" | tail -25
  fi
}
export root build linux dist work display version wine_only_failures WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# --- helpers (run inside each test) ---------------------------------------------------------
# camsim NAME ARGS...: a simulated bus; sets $pts and writes $work/NAME.trace.
camsim() {
  local name=$1
  shift
  rm -f "$work/$name.trace" "$work/$name.out"
  "$linux/tools/camsim/camsim" --trace "$work/$name.trace" "$@" > "$work/$name.out" 2>&1 &
  echo $! >> "$work/camsims"
  for _ in $(seq 100); do [ -s "$work/$name.out" ] && break; sleep 0.05; done
  pts=$(head -n1 "$work/$name.out")
  [ -c "$pts" ] || { echo "camsim did not start: $(cat "$work/$name.out")"; return 1; }
}
# com N DEVICE: COMN stands for DEVICE under Wine.
com() { ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"; }
stop_camsims() {
  [ -f "$work/camsims" ] && kill $(cat "$work/camsims") 2>/dev/null
  rm -f "$work/camsims"
  sleep 0.2
}
# Each program run has its own limit too, so a hang names its command.
wcli() { timeout 20 wine "$dist/orvane-cli.exe" "$@"; }
same() {  # same FILE FILE: byte-exact, or the difference
  cmp -s "$1" "$2" && return 0
  echo "differ: $1 $2"
  diff <(od -An -tx1 -v "$1") <(od -An -tx1 -v "$2") | head -10
  return 1
}
# pair NAME ok|fails CAMSIM-ARGS -- CLI-ARGS: the command on Linux and under Wine, each
# against a fresh camsim; it must succeed (or fail) on both, standard output, the status and
# what the camera received must be the same, and standard error too once the device names
# are the same.
pair() {
  local name=$1 expect=$2
  shift 2
  local sim=()
  while [ "$1" != -- ]; do sim+=("$1"); shift; done
  shift
  camsim "$name-linux" "${sim[@]}" || return 1
  local lpts=$pts
  # In the stage's folder, so that files the command writes stay out of the clone.
  (cd "$work" && "$linux/orvane-cli" --port "$lpts" "$@") > "$work/$name-linux.stdout" 2> "$work/$name-linux.stderr"
  echo $? > "$work/$name-linux.status"
  camsim "$name-wine" "${sim[@]}" || return 1
  com 21 "$pts"
  (cd "$work" && wcli --port COM21 "$@") > "$work/$name-wine.stdout" 2> "$work/$name-wine.stderr"
  echo $? > "$work/$name-wine.status"
  sleep 0.3  # camsim writes its trace line as each packet ends
  stop_camsims
  sed -i "s#$lpts#PORT#g" "$work/$name-linux.stdout" "$work/$name-linux.stderr"
  sed -i "s#COM21#PORT#g" "$work/$name-wine.stdout" "$work/$name-wine.stderr"
  local ok=0
  for part in stdout stderr status trace; do
    same "$work/$name-linux.$part" "$work/$name-wine.$part" || { echo "($part)"; ok=1; }
  done
  echo "camsim received (Wine): $(tr '\n' '|' < "$work/$name-wine.trace")"
  echo "status $(cat "$work/$name-wine.status"); stderr: $(head -c 300 "$work/$name-wine.stderr")"
  [ -s "$work/$name-wine.trace" ] || { echo "camsim received nothing"; ok=1; }
  if [ "$expect" = ok ]; then
    [ "$(cat "$work/$name-wine.status")" = 0 ] || ok=1
  else
    [ "$(cat "$work/$name-wine.status")" != 0 ] || ok=1
  fi
  return $ok
}

# --- the tests ------------------------------------------------------------------------------
# gtests NAME [FILTER]: a test program of tests/windows, run from a folder laid out as the
# programs' (Qt's DLLs and plugins beside it, the offscreen platform among them), its output
# in the stage's log; Qt's messages go to standard error rather than the debugger.
gtests() {
  local dir=$work/$1
  mkdir -p "$dir"
  ln -sfn "$dist"/* "$dir/"
  ln -sfn "$build/$1.exe" "$(cat "$build/qt-prefix")/bin/Qt6Test.dll" "$dir/"
  DISPLAY=$display QT_FORCE_STDERR_LOGGING=1 QT_QPA_PLATFORM=offscreen timeout 50 wine "$dir/$1.exe" ${2:+"--gtest_filter=$2"} \
    > "$work/$1.log" 2>&1
  local status=$?
  grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$work/$1.log"
  [ $status -eq 0 ] && grep -q '^\[  PASSED  \]' "$work/$1.log"
}
# The core tests built for Windows (tests/windows): the recording fake, the tables, the
# settings file, the Win32 backend's mapping and a missing port.
t_core_tests() { gtests windows_core_tests; }
# The window tests on the recording fake, on the offscreen platform. Left out here, as they
# fail under Wine for what Wine is, not for what the program does: the layout checks that
# measure the design font (Wine's stand-in fonts are wider: the "0 ~ 999" label, elided
# status texts, the controls' size hints), and the port list's that assume Linux's device
# names for COM1 and COM2.
wine_only_failures='Layout.DesignedPlaces:Status.TheWindowGrowsByTheBarAndNothingElseMoves'
wine_only_failures+=':TransferCommands.GroupHoldsItsControls:MonitorWindows.LogsAndGridGrowWithTheirWindows'
wine_only_failures+=':Tools.PortListChoosesTheDeviceKeepsItAndMovesTheOpenPort:Tools.PortListRowsGoToTheChoiceInFocus'
wine_only_failures+=':Tools.CancelChangesNothing'
t_app_tests() { gtests windows_app_tests "-$wine_only_failures"; }
t_get() { pair get ok --id 5 -- --id 5 get; }
t_read_file() {
  pair read ok --id 5 -- --id 5 read -o cam.dat || return 1
  camsim a --id 5 && "$linux/orvane-cli" --port "$pts" --id 5 read -o "$work/linux.dat" || return 1
  camsim b --id 5 && com 21 "$pts" || return 1
  (cd "$work" && wcli --port COM21 --id 5 read -o wine.dat) || return 1
  same "$work/linux.dat" "$work/wine.dat"
}
t_read_stdout() {
  camsim a --id 5 && com 21 "$pts" || return 1
  wcli --port COM21 --id 5 read -o - > "$work/piped.dat" || return 1
  camsim b --id 5 && "$linux/orvane-cli" --port "$pts" --id 5 read -o "$work/linux.dat" || return 1
  same "$work/linux.dat" "$work/piped.dat" || return 1
  # Read back by the tool: the camera holds what the file says.
  wcli --port COM21 --id 5 diff "Z:$work/piped.dat"
}
t_set_verify() { pair set ok --id 5 -- --id 5 set --verify shutter=1/1k bright_day=12 agc=OFF; }
t_scan() { pair scan ok --id 2 --id 5 -- scan --from 0 --to 6 --speeds 9600; }
t_silent() { pair silent fails --id 5:silent -- --id 5 get; }
t_short() { pair short fails --id 5:short -- --id 5 get; }
t_garbage() { pair garbage fails --id 5:garbage -- --id 5 get; }
t_split() { pair split ok --id 5:split=30 -- --id 5 get; }
# A port another program holds is not tested here: Wine lets a second program open the same
# pseudo-terminal (a real COM port's driver refuses it, and the open says
# "busy").
t_open_missing() {
  rm -f "$WINEPREFIX/dosdevices/com29"
  wcli --port COM29 get > "$work/out" 2> "$work/err"
  local status=$?
  cat "$work/err"
  [ $status -ne 0 ] && grep -q "no such device" "$work/err"
}
t_site_backup() {
  camsim gate --id 5 --id 7 || return 1
  com 21 "$pts"
  camsim yard --id 1 || return 1
  com 22 "$pts"
  cat > "$work/site.toml" <<SITE
name = "Depot"
[[bus]]
name = "gate"
port = "COM21"
  [[bus.camera]]
  id = 5
  [[bus.camera]]
  id = 7
[[bus]]
name = "yard"
port = "COM22"
  [[bus.camera]]
  id = 1
SITE
  mkdir -p "$work/backup" "$work/backup-linux"
  (cd "$work" && wcli site backup site.toml --dir backup) || return 1
  stop_camsims
  camsim lgate --id 5 --id 7 && local g=$pts && camsim lyard --id 1 || return 1
  sed -e "s#\"COM21\"#\"$g\"#" -e "s#\"COM22\"#\"$pts\"#" "$work/site.toml" > "$work/site-linux.toml"
  "$linux/orvane-cli" site backup "$work/site-linux.toml" --dir "$work/backup-linux" || return 1
  for f in gate/cam-5.dat gate/cam-7.dat yard/cam-1.dat; do
    same "$work/backup-linux/$f" "$work/backup/$f" || return 1
  done
  same "$work/gate.trace" "$work/lgate.trace" && same "$work/yard.trace" "$work/lyard.trace"
}
t_rfc2217() {
  camsim net --id 5 || return 1
  local port=$((20000 + RANDOM % 20000))
  cat > "$work/ser2net.yaml" <<YAML
connection: &orvane
  accepter: telnet(rfc2217),tcp,127.0.0.1,$port
  connector: serialdev,$pts,9600n81,local
YAML
  ser2net -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" > "$work/ser2net.log" 2>&1 &
  local s=$!
  # Listening (a connection to see would take ser2net's one connection).
  for _ in $(seq 50); do ss -Hltn "sport = :$port" | grep -q . && break; sleep 0.1; done
  wcli --port "rfc2217://127.0.0.1:$port" --id 5 get > "$work/wine.out"
  local status=$?
  kill $s 2>/dev/null
  camsim local --id 5 && "$linux/orvane-cli" --port "$pts" --id 5 get > "$work/linux.out" || return 1
  echo "camsim received (Wine, through ser2net): $(tr '\n' '|' < "$work/net.trace")"
  [ $status -eq 0 ] && same "$work/linux.out" "$work/wine.out"
}
# The window's start: the start-up packet and nothing else, as on Linux; a few starts, since
# what goes wrong at a start may not go wrong at every one.
t_window_start() {
  camsim linux --id 0 || return 1
  QT_QPA_PLATFORM=offscreen timeout 8 "$linux/orvane" --com1 "$pts" > /dev/null 2>&1 &
  local l=$!
  sleep 4
  kill $l 2>/dev/null
  wait $l 2>/dev/null
  local want
  want=$(cat "$work/linux.trace")
  [ -n "$want" ] || { echo "the Linux window sent nothing"; return 1; }
  for run in 1 2 3; do
    camsim "wine$run" --id 0 || return 1
    com 23 "$pts"
    # On the Windows platform, on the virtual display, whatever the caller's QT_QPA_PLATFORM.
    DISPLAY=$display QT_QPA_PLATFORM=windows wine "$dist/orvane.exe" --com1 COM23 > /dev/null 2>&1 &
    local w=$!
    sleep 6
    kill $w 2>/dev/null
    wait $w 2>/dev/null
    echo "start $run: camsim received: $(tr '\n' '|' < "$work/wine$run.trace")"
    [ "$(cat "$work/wine$run.trace")" = "$want" ] || { echo "expected: $want"; return 1; }
  done
}
t_installer() {
  local dir='C:\OrvaneTest' unix="$WINEPREFIX/drive_c/OrvaneTest"
  rm -rf "$unix"
  wine "$build/Orvane-$version-setup.exe" /S "/D=$dir" || return 1
  for f in orvane.exe orvane-cli.exe Qt6Core.dll platforms/qwindows.dll uninstall.exe; do
    [ -e "$unix/$f" ] || { echo "not installed: $f"; return 1; }
  done
  find "$WINEPREFIX/drive_c/users" -name 'Orvane.lnk' | grep -q . || { echo "no Start menu entry"; return 1; }
  wine "$unix/orvane-cli.exe" --version | grep -q "$version" || return 1
  wine "$unix/uninstall.exe" /S || return 1
  # The uninstaller runs from a copy of itself and returns at once.
  for _ in $(seq 100); do [ -e "$unix" ] || break; sleep 0.1; done
  [ ! -e "$unix" ] || { echo "left behind:"; find "$unix"; return 1; }
  ! find "$WINEPREFIX/drive_c/users" -name 'Orvane.lnk' | grep -q . || { echo "Start menu entry left"; return 1; }
}

started=$SECONDS
for t in core_tests app_tests get read_file read_stdout set_verify scan silent short garbage split open_missing \
         site_backup rfc2217 window_start installer; do
  check "$t" "t_$t"
  [ -f "$work/camsims" ] && kill $(cat "$work/camsims") 2>/dev/null
  rm -f "$work/camsims"
done
echo "Windows stage: $((SECONDS - started)) s; failed: ${failures[*]:-none}"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
