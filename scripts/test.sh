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

# The storage and access engine tests under the sanitizers cost a second build
# and on two cores a run longer than the whole normal suite, so they run when
# a change can alter what they test: the engine, the platform layers beneath
# it, or the build itself, compared with the parent commit. ZR_ENGINE_ASAN=1
# runs them always, ZR_ENGINE_ASAN=0 never.
engine_changed() {
  git rev-parse -q --verify HEAD^1 >/dev/null || return 0
  git diff --name-only HEAD^1 HEAD | grep -qE \
    '^(engine/(foundation|storage|sql|access)/|platform/(rtl|os|db)/|cmake/|CMakeLists\.txt$|CMakePresets\.json$|scripts/test(-engine-asan)?\.sh$)'
}
case "${ZR_ENGINE_ASAN:-auto}" in
  1) run_asan=1 ;;
  0) run_asan=0 ;;
  *) if engine_changed; then run_asan=1; else run_asan=0; fi ;;
esac
if [[ "$run_asan" == 1 ]]; then
  ZR_JOBS="$(nproc)" bash scripts/test-engine-asan.sh
else
  echo "Sanitized engine tests skipped: no change to the engine or the layers beneath it."
fi
