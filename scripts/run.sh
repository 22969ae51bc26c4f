#!/usr/bin/env bash
# Sets everything up, builds, and starts the program ZR45V2.
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache share results between clones in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
program=build/default/app/zr45v2/ZR45V2
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "Alles gebaut. Das Programm ZR45V2 gibt es noch nicht: bisher sind nur Bibliotheken und Werkzeuge gebaut."
