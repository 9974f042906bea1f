#!/usr/bin/env bash
# Configures and builds the project into ./build (two parallel jobs).
#   scripts/build.sh               installs what is missing, configures, builds everything
#   scripts/build.sh TARGET...     builds only these targets; installs and configures only
#                                  when ./build is not configured yet (a later change to a
#                                  CMakeLists.txt still reconfigures, as every build checks)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ] && [ -f build/CMakeCache.txt ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  exec cmake --build build -j2 "${targets[@]}"
fi
scripts/deps.sh
launcher=()
# A compiler cache, where there is one, makes rebuilds after small changes quick.
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build "${launcher[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" > /dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j2 "${targets[@]}"
