#!/usr/bin/env bash
# Builds the storage and access engine tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them. When they pass on committed
# sources, .ci/engine-asan-passed records those sources' id; scripts/test.sh
# runs this again whenever the engine's sources differ from the recorded ones.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs="${ZR_JOBS:-3}"
cmake --preset asan
cmake --build --preset asan -j "$jobs" --target zr_engine_storage_tests zr_engine_access_tests
ctest --preset asan -j "$jobs" -L 'engine/storage|engine/access'
if git diff --quiet HEAD -- engine platform/rtl platform/os platform/db cmake CMakeLists.txt CMakePresets.json; then
  bash scripts/engine-sources-id.sh > .ci/engine-asan-passed
fi
