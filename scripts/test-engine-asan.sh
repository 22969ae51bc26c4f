#!/usr/bin/env bash
# Builds the storage and access engine tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them (about as long as the whole
# normal suite). CI does not run it: the sanitized build alone would take
# most of its time on two cores. Run it before resolving an engine issue.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs="${ZR_JOBS:-3}"
cmake --preset asan
cmake --build --preset asan -j "$jobs" --target zr_engine_storage_tests zr_engine_access_tests
ctest --preset asan -j "$jobs" -L 'engine/storage|engine/access'
