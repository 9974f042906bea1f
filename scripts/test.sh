#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless, in four builds one after
# the other:
#   build/         the normal build
#   build-asan/    the same suite with AddressSanitizer and UndefinedBehaviorSanitizer, processes
#                  the tests start included (scripts/sanitized-tests.sh)
#   build-fuzz/    a short run of each fuzz target over its seed corpus (fuzz/CMakeLists.txt)
#   build-test-package/  the Debian package made from nothing, as scripts/package.sh makes it
#                  on a clean clone, and checked with lintian
#   build-windows/ the Windows programs, cross-built (Qt for Windows built once into a cache
#                  outside the clone), run under Wine against camsim (scripts/windows-tests.sh)
# The last line printed is a CTest summary: that of the first run that failed, or the normal
# build's when all passed (a failed package: the package script's last line). A failing test,
# a sanitizer report, a fuzz finding, a package that cannot be built or has lintian errors, or
# a failed Windows test makes the exit status non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS=0  # each run's time, its build included, goes into the summary
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

names=(build build-asan build-fuzz build-test-package build-windows)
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
SECONDS=0

# From an empty folder, so that a file the install needs and only an earlier build made is
# missed here as on a clean clone. The maintainer is the builder's, as for a real package;
# someone with neither DEBFULLNAME/DEBEMAIL nor git's name set gets a stand-in.
echo "== build-test-package/: the Debian package from a clean build"
s=0
rm -rf build-test-package
{
  DEBFULLNAME=${DEBFULLNAME:-$(git config user.name 2> /dev/null || echo "Orvane test build")} \
    DEBEMAIL=${DEBEMAIL:-$(git config user.email 2> /dev/null || echo "orvane-test@example.org")} \
    scripts/package.sh build-test-package
} 2>&1 | tee "$logs/3" || s=$?
statuses+=("$s")
times+=("$SECONDS")
SECONDS=0

# Installs what it needs (mingw-w64, Wine, NSIS) and builds Qt for Windows when its cache
# lacks it; each test under Wine has its time limit, so a hang fails it.
echo "== build-windows/: the Windows programs under Wine"
s=0
scripts/windows-tests.sh 2>&1 | tee "$logs/4" || s=$?
statuses+=("$s")
times+=("$SECONDS")

summary() {
  if [ "$1" -eq 3 ]; then
    if [ "${statuses[3]}" -eq 0 ]; then
      grep -E '^Package: ' "$logs/3" | tail -n 1 | sed 's/$/, no lintian errors/' || true
    else
      tail -n 1 "$logs/3" || true
    fi
    return
  fi
  if [ "$1" -eq 4 ]; then
    grep -E '^[0-9]+ passed, [0-9]+ failed$' "$logs/4" | tail -n 1 || true
    return
  fi
  grep -E '^[0-9]+% tests passed' "$logs/$1" | tail -n 1 || true
}

echo "== Summary"
status=0
last=$(summary 0)
for i in 0 1 2 3 4; do
  line=$(summary "$i")
  result="passed"
  if [ "${statuses[$i]}" -ne 0 ]; then
    result="FAILED"
    if [ "$status" -eq 0 ]; then
      status=${statuses[$i]}
      last=$line
    fi
  fi
  printf '%-20s %s in %2dm%02ds: %s\n' "${names[$i]}/" "$result" $((times[i] / 60)) $((times[i] % 60)) \
    "${line:-no summary (the build failed?)}"
done
[ -n "$last" ] && echo "$last"
exit "$status"
