#!/usr/bin/env bash
# The test command: installs what is missing, builds into build/, starts a private PostgreSQL
# server and a virtual X screen, runs every test with ctest, and stops both again, also when
# something fails.
#
#   ./tools/test.sh                 everything
#   ./tools/test.sh -R Store        arguments after the options go to ctest
#   ./tools/test.sh --self-check    only starts, checks and stops the services (no build)
#
# MIVORA_TEST_JOBS=N runs N tests at once (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
source tools/install-deps.sh
source tools/lib/postgres.sh
source tools/lib/xvfb.sh

self_check=
if [ "${1:-}" = --self-check ]; then self_check=1; shift; fi

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  if [ -n "$PG_DIR$X_DIR" ]; then
    pg_stop
    xvfb_stop
    echo "Stopped PostgreSQL and the virtual screen (logs: ${MIVORA_LOGS#"$MIVORA_ROOT"/}/)."
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mivora_install_deps
export MIVORA_ARTIFACTS="$MIVORA_ROOT/artifacts"
mkdir -p "$MIVORA_ARTIFACTS" "$MIVORA_LOGS"

[ -n "$self_check" ] || mivora_build

pg_start
echo "PostgreSQL 15 on 127.0.0.1:$MIVORA_PG_PORT (user $MIVORA_PG_USER, data in $PG_DIR)"
xvfb_start
echo "Virtual screen $DISPLAY with openbox and trayer"
export MIVORA_REQUIRE_PG=1
export MIVORA_REQUIRE_DISPLAY=1

if [ -n "$self_check" ]; then
  # Proves that the services the tests rely on really answer, then that stopping them leaves
  # nothing behind.
  failed=0
  check() { if "${@:2}" >/dev/null 2>&1; then echo "  ok   $1"; else echo "  FAIL $1"; failed=1; fi; }
  echo "Self-check:"
  check "password login over TCP" psql -X -w "host=127.0.0.1 port=$MIVORA_PG_PORT user=$MIVORA_PG_USER password=$MIVORA_PG_PASSWORD dbname=postgres" -c 'select 1'
  check "role may create databases" psql -X -w -tA "host=127.0.0.1 port=$MIVORA_PG_PORT user=$MIVORA_PG_USER password=$MIVORA_PG_PASSWORD dbname=postgres" -c 'create database mivora_selfcheck' 
  check "wrong password refused" bash -c "! psql -X -w 'host=127.0.0.1 port=$MIVORA_PG_PORT user=$MIVORA_PG_USER password=wrong dbname=postgres' -c 'select 1'"
  check "display answers" xdpyinfo
  check "window manager running" x_wm_ready
  check "tray host running" xdotool search --class trayer
  check "screenshot taken" x_screenshot "$MIVORA_ARTIFACTS/self-check.png"
  pids="$X_PID $X_WM_PID $X_TRAY_PID"; dirs="$PG_DIR $X_DIR"; port=$MIVORA_PG_PORT
  pg_stop; xvfb_stop
  left=
  for p in $pids; do pid_alive "$p" && left="$left pid $p"; done
  for d in $dirs; do [ -e "$d" ] && left="$left $d"; done
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && left="$left port $port"
  if [ -z "$left" ]; then echo "  ok   nothing left after stopping"; else echo "  FAIL left behind:$left"; failed=1; fi
  [ "$failed" -eq 0 ] && echo "Self-check passed (screenshot: artifacts/self-check.png)." || echo "Self-check FAILED."
  exit "$failed"
fi

echo "Running tests (artifacts: artifacts/) ..."
ctest --test-dir build --output-on-failure --no-tests=error --timeout 600 \
  -j "${MIVORA_TEST_JOBS:-1}" "$@"
