#!/usr/bin/env bash
# Configures and builds the project into ./build (two parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
launcher=()
# A compiler cache, where there is one, makes rebuilds after small changes quick.
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build "${launcher[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" > /dev/null
cmake --build build -j2
