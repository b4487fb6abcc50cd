#!/usr/bin/env bash
# The test command: installs what is missing, checks that every C++ file is formatted as
# .clang-format says, builds into build/, runs every fuzz target of fuzz/ for a few seconds, starts
# a private PostgreSQL server, a virtual X screen and a headless Wayland compositor, runs every test
# with ctest, and stops them again, also when something fails. Badly formatted files and fuzz findings fail the command, but
# only after the tests ran, so one run tells everything.
#
#   ./tools/test.sh                 everything
#   ./tools/test.sh -R Store        arguments after the options go to ctest
#   ./tools/test.sh --self-check    only starts, checks and stops the services (no build)
#
# MIVORA_TEST_JOBS=N runs N tests at once (default 1); MIVORA_FUZZ_SECONDS=N runs each fuzz target
# N seconds (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
source tools/install-deps.sh
source tools/lib/postgres.sh
source tools/lib/xvfb.sh
source tools/lib/sway.sh
source tools/lib/fuzz.sh

self_check=
if [ "${1:-}" = --self-check ]; then self_check=1; shift; fi

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  if [ -n "$PG_DIR$X_DIR$S_DIR" ]; then
    pg_stop
    xvfb_stop
    sway_stop
    echo "Stopped PostgreSQL, the virtual screen and the compositor (logs: ${MIVORA_LOGS#"$MIVORA_ROOT"/}/)."
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mivora_install_deps
export MIVORA_ARTIFACTS="$MIVORA_ROOT/artifacts"
mkdir -p "$MIVORA_ARTIFACTS" "$MIVORA_LOGS"

# Sets `unformatted` to the files clang-format would change. A clang-format that fails without
# naming a file (not installed, a broken .clang-format) fails the check too, never passes it.
check_format() {
  local out rc=0
  out=$(find src tests bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 |
        xargs -0 clang-format --dry-run --Werror 2>&1) || rc=$?
  mapfile -t unformatted < <(sed -n 's/^\([^ :][^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$out" | sort -u)
  if [ "$rc" -ne 0 ] && [ "${#unformatted[@]}" -eq 0 ]; then
    warn "Formatting: clang-format failed:"; warn "$out"
    unformatted=("(clang-format itself)")
  fi
}

unformatted=()
if [ -z "$self_check" ]; then
  check_format
  if [ "${#unformatted[@]}" -gt 0 ]; then
    warn "Formatting: ${#unformatted[@]} file(s) differ from what clang-format makes of them:"
    printf '  %s\n' "${unformatted[@]}" >&2
    warn "(clang-format -i on them fixes it; the tests run all the same)"
  else
    say "Formatting: every file under src, tests, bench and fuzz is as clang-format makes it."
  fi
  mivora_build
  # A few seconds of each fuzz target, from the seeds and what earlier runs kept: enough to catch a
  # reader that now crashes on inputs it used to take. Long runs are tools/fuzz.sh's.
  fuzz_rc=0
  mivora_fuzz_build || fuzz_rc=$?
  if [ "$fuzz_rc" -eq 0 ]; then
    say "Fuzzing every target for ${MIVORA_FUZZ_SECONDS:-5}s:"
    mivora_fuzz_all "${MIVORA_FUZZ_SECONDS:-5}" || fuzz_rc=$?
  fi
fi

pg_start
echo "PostgreSQL 15 on 127.0.0.1:$MIVORA_PG_PORT (user $MIVORA_PG_USER, data in $PG_DIR)"
xvfb_start
echo "Virtual screen $DISPLAY with openbox and trayer"
# A compositor that does not start fails only the tests that need it (they are required below), so one
# run still tells everything else.
if sway_start; then
  echo "Headless sway on $MIVORA_WAYLAND_DISPLAY as user $MIVORA_WAYLAND_USER"
else
  warn "The Wayland compositor did not start; the Wayland tests will fail."
fi
export MIVORA_REQUIRE_PG=1
export MIVORA_REQUIRE_DISPLAY=1
export MIVORA_REQUIRE_WAYLAND=1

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
  check "compositor answers" sway_run swaymsg -t get_outputs
  check "clipboard between Wayland clients" sway_clipboard_works
  check "Wayland screenshot taken" sway_screenshot "$MIVORA_ARTIFACTS/self-check-wayland.png"
  pids="$X_PID $X_WM_PID $X_TRAY_PID $S_PID"; dirs="$PG_DIR $X_DIR $S_DIR"; port=$MIVORA_PG_PORT
  pg_stop; xvfb_stop; sway_stop
  left=
  for p in $pids; do pid_alive "$p" && left="$left pid $p"; done
  for d in $dirs; do [ -e "$d" ] && left="$left $d"; done
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && left="$left port $port"
  if [ -z "$left" ]; then echo "  ok   nothing left after stopping"; else echo "  FAIL left behind:$left"; failed=1; fi
  [ "$failed" -eq 0 ] && echo "Self-check passed (screenshot: artifacts/self-check.png)." || echo "Self-check FAILED."
  exit "$failed"
fi

echo "Running tests (artifacts: artifacts/) ..."
tests_rc=0
ctest --test-dir build --output-on-failure --no-tests=error --timeout 600 \
  -j "${MIVORA_TEST_JOBS:-1}" "$@" || tests_rc=$?
if [ "${#unformatted[@]}" -gt 0 ]; then
  warn "Formatting failed: ${#unformatted[@]} file(s) are not formatted (listed before the build)."
  [ "$tests_rc" -ne 0 ] || tests_rc=1
fi
if [ "${fuzz_rc:-0}" -ne 0 ]; then
  warn "Fuzzing failed: a target did not build or found an input (listed before the tests; build-fuzz/findings/)."
  [ "$tests_rc" -ne 0 ] || tests_rc=1
fi
exit "$tests_rc"
