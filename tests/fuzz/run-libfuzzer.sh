#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, address and
# undefined-behaviour checks in a build folder of their own, and runs each
# target for a while on a scratch copy of its corpus (the checked-in corpus
# stays as it is). Inputs that crash, leak or hang land in
# <build>/fuzz-artifacts.
#
# Usage: tests/fuzz/run-libfuzzer.sh [seconds per target, default 60] [corpus...]
#   e.g. tests/fuzz/run-libfuzzer.sh 600 dbfile   (corpus: sql, filter, dbfile)
# ZR_FUZZ_BUILD_DIR overrides the build folder (default build/fuzz-clang).
# Leaks count as findings; an ASAN_OPTIONS of the caller may still say
# otherwise.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
build=${ZR_FUZZ_BUILD_DIR:-$root/build/fuzz-clang}
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

# target name and corpus folder, one pair per line
targets="zr_fuzz_sql_parser sql
zr_fuzz_filter filter
zr_fuzz_db_file dbfile"
if (($# > 0)); then
  targets=$(echo "$targets" | grep -E " ($(IFS='|'; echo "$*"))\$") || { echo "no corpus named $*" >&2; exit 2; }
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target $(echo "$targets" | awk '{print $1}')

mkdir -p "$build/fuzz-artifacts"
status=0
while read -r target corpus; do
  work=$(mktemp -d)
  cp -r "$root/tests/fuzz/corpus/$corpus/." "$work/"
  echo "== $target for ${seconds}s"
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz-artifacts/$target-" "$work" || status=1
  rm -rf "$work"
done <<<"$targets"
exit $status
