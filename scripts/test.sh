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
# the engine, the platform layers beneath it or the build differ from the
# sources they last passed on (.ci/engine-asan-passed, written by
# scripts/test-engine-asan.sh). ZR_ENGINE_ASAN=1 runs them always, 0 never.
engine_unchecked() {
  [[ "$(bash scripts/engine-sources-id.sh)" != "$(cat .ci/engine-asan-passed 2>/dev/null)" ]]
}
case "${ZR_ENGINE_ASAN:-auto}" in
  1) run_asan=1 ;;
  0) run_asan=0 ;;
  *) if engine_unchecked; then run_asan=1; else run_asan=0; fi ;;
esac
if [[ "$run_asan" == 1 ]]; then
  ZR_JOBS="$(nproc)" bash scripts/test-engine-asan.sh
else
  echo "Sanitized engine tests skipped: they passed on these engine sources (.ci/engine-asan-passed)."
fi
