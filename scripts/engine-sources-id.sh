#!/usr/bin/env bash
# Prints one id for the committed sources the sanitized engine tests cover:
# the engine below its window layer, the platform layers beneath it and the
# build. Equal ids mean equal sources.
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse HEAD:engine/foundation HEAD:engine/storage HEAD:engine/sql HEAD:engine/access \
  HEAD:platform/rtl HEAD:platform/os HEAD:platform/db HEAD:cmake HEAD:CMakeLists.txt HEAD:CMakePresets.json \
  HEAD:scripts/test-engine-asan.sh | sha1sum | cut -d' ' -f1
