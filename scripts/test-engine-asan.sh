#!/usr/bin/env bash
# Builds the storage and access engine tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them. scripts/test.sh runs it after the
# normal suite when a change touches the engine or the layers beneath it.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs="${ZR_JOBS:-3}"
cmake --preset asan
cmake --build --preset asan -j "$jobs" --target zr_engine_storage_tests zr_engine_access_tests
ctest --preset asan -j "$jobs" -L 'engine/storage|engine/access'
