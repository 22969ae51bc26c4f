#!/usr/bin/env bash
# Sets everything up, builds, and starts the program ZR45V2.
#
# When ZR45.INI names no company data server, or names this machine and
# nothing answers there, the stand-in (tools/dataserver) is started on
# 127.0.0.1 with its state in <data folder>/dataserver; its ports and
# certificate are written into ZR45.INI, and it is stopped when the program
# ends; an empty template company ZR99999 gets the starter set of reference
# files (scripts/vorlage.py). The data folder is the program's: --data=<folder>, else $ZR45_DATA,
# else $XDG_DATA_HOME/zr45, else ~/.local/share/zr45. ZR45_RUN_NO_BUILD=1
# skips installing and building (tests that already built use it);
# ZR45_PROGRAM names the program to start when it is not the default build's.
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache share results between clones in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
if [ "${ZR45_RUN_NO_BUILD:-}" != 1 ]; then
  bash scripts/install-deps.sh
  cmake --preset default
  # Only what a start needs: the program and the table converter it calls;
  # the stand-in is Python. The tests and benches are scripts/test.sh's.
  cmake --build --preset default --target ZR45V2 tableconv
fi
program="${ZR45_PROGRAM:-build/default/app/zr45v2/ZR45V2}"
if [ ! -x "$program" ]; then
  echo "Das Programm ZR45V2 wurde nicht gebaut." >&2
  exit 1
fi

data="${ZR45_DATA:-}"
[ -n "$data" ] || data="${XDG_DATA_HOME:-$HOME/.local/share}/zr45"
for arg in "$@"; do
  case "$arg" in --data=?*) data="${arg#--data=}" ;; esac
done
mkdir -p "$data"
data="$(cd "$data" && pwd)"
ini="$data/ZR45.INI"
python=/usr/bin/python3

answers() {  # host port: something accepts connections there
  "$python" - "$1" "$2" <<'PY'
import socket, sys
try:
    socket.create_connection((sys.argv[1], int(sys.argv[2])), 2).close()
except (OSError, ValueError):
    sys.exit(1)
PY
}

standin_pid=""
stop_standin() {
  if [ -n "$standin_pid" ] && kill -0 "$standin_pid" 2>/dev/null; then
    kill -TERM "$standin_pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$standin_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  standin_pid=""
}
trap stop_standin EXIT
trap 'exit 130' INT TERM

read -r ip port < <("$python" scripts/zr45ini.py server "$ini")
case "$ip" in
  -) need_standin=1 ;;
  localhost|127.*|::1) if answers "$ip" "$port"; then need_standin=0; else need_standin=1; fi ;;
  *) need_standin=0 ;;
esac

if [ "$need_standin" = 1 ]; then
  state="$data/dataserver"
  ready="$state/ready.json"
  mkdir -p "$state"
  rm -f "$ready"
  ports=()
  # Free ports unless the stand-in's own settings name them.
  [ -f "$state/dataserver.ini" ] || ports=(--http-port 0 --ftp-ports 0,0,0,0)
  # A new company loads its reference tables from the template company.
  "$python" scripts/vorlage.py "$state"
  "$python" tools/dataserver/dataserver.py --data "$state" --host 127.0.0.1 \
    "${ports[@]}" --ready-file "$ready" 2>>"$state/dataserver.log" &
  standin_pid=$!
  for _ in $(seq 300); do
    [ -f "$ready" ] && break
    if ! kill -0 "$standin_pid" 2>/dev/null; then
      echo "Der Ersatz-Datenserver ist nicht gestartet (siehe $state/dataserver.log)." >&2
      exit 1
    fi
    sleep 0.1
  done
  if [ ! -f "$ready" ]; then
    echo "Der Ersatz-Datenserver meldet sich nicht (siehe $state/dataserver.log)." >&2
    exit 1
  fi
  "$python" scripts/zr45ini.py standin "$ini" "$ready"
fi

status=0
"$program" "$@" --data="$data" || status=$?
exit "$status"
