#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache share results between clones in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"
# The storage and access engine tests under the sanitizers cost a second
# build and a run longer than the whole normal suite; CI runs them only
# when asked to (ZR_ENGINE_ASAN=1).
if [[ "${ZR_ENGINE_ASAN:-0}" == 1 ]]; then
  ZR_JOBS="$(nproc)" bash scripts/test-engine-asan.sh
fi
