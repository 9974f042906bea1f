#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless, in three builds one after
# the other:
#   build/       the normal build
#   build-asan/  the same suite with AddressSanitizer and UndefinedBehaviorSanitizer, processes
#                the tests start included (scripts/sanitized-tests.sh)
#   build-fuzz/  a short run of each fuzz target over its seed corpus (fuzz/CMakeLists.txt)
# The last line printed is a CTest summary: that of the first run that failed, or the normal
# build's when all passed. A failing test, a sanitizer report or a fuzz finding in any of
# them makes the exit status non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS=0  # each run's time, its build included, goes into the summary
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

names=(build build-asan build-fuzz)
statuses=()
times=()

echo "== build/: normal build"
s=0
ctest --test-dir build --output-on-failure -j2 --timeout 300 2>&1 | tee "$logs/0" || s=$?
statuses+=("$s")
times+=("$SECONDS")
SECONDS=0

echo "== build-asan/: AddressSanitizer and UndefinedBehaviorSanitizer"
s=0
scripts/sanitized-tests.sh build-asan 2>&1 | tee "$logs/1" || s=$?
statuses+=("$s")
times+=("$SECONDS")
SECONDS=0

echo "== build-fuzz/: fuzz targets, short runs"
s=0
{
  cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ > /dev/null &&
    cmake --build build-fuzz -j2 &&
    ctest --test-dir build-fuzz --output-on-failure --timeout 300
} 2>&1 | tee "$logs/2" || s=$?
statuses+=("$s")
times+=("$SECONDS")

summary() { grep -E '^[0-9]+% tests passed' "$logs/$1" | tail -n 1 || true; }

echo "== Summary"
status=0
last=$(summary 0)
for i in 0 1 2; do
  line=$(summary "$i")
  result="passed"
  if [ "${statuses[$i]}" -ne 0 ]; then
    result="FAILED"
    if [ "$status" -eq 0 ]; then
      status=${statuses[$i]}
      last=$line
    fi
  fi
  printf '%-11s %s in %2dm%02ds: %s\n' "${names[$i]}/" "$result" $((times[i] / 60)) $((times[i] % 60)) \
    "${line:-no CTest summary (the build failed?)}"
done
[ -n "$last" ] && echo "$last"
exit "$status"
