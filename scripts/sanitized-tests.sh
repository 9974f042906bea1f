#!/usr/bin/env bash
# Builds the tool, camsim and the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into DIR (default build-asan) and runs the whole suite there, headless.
#   scripts/sanitized-tests.sh [DIR [CTEST ARGUMENTS...]]     e.g. build-asan -R camsim
# Every sanitizer report, from a test or from a process it started (camsim, the tool), goes
# to a file of its own; any such file makes the exit status non-zero and is printed at the
# end, so a report from a child that its test did not notice still fails the run.
# Leaks are checked too: Qt on the offscreen platform leaves nothing unreachable at exit, so
# no suppressions are needed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-asan}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON > /dev/null
cmake --build "$dir" -j2

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
common="halt_on_error=1:abort_on_error=1:log_path=$reports/report:log_exe_name=1"
export ASAN_OPTIONS="$common:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="$common:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

status=0
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300 "$@" || status=$?

found=("$reports"/report.*)
if [ -e "${found[0]}" ]; then
  for f in "${found[@]}"; do
    echo "== Sanitizer report from $(basename "$f" | sed 's/^report\.//; s/\.\([0-9]*\)$/ (process \1)/'):"
    cat "$f"
  done
  echo "Sanitizer reports: ${#found[@]}"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
