#!/usr/bin/env bash
# The run command: installs what is missing, builds into build/, sets up the embedded SQLite
# installation on first use and starts the program on this X display. With no display, it starts
# a virtual one, saves a screenshot of the first window, waits for the program to end and stops
# the virtual display again.
#
#   ./tools/run.sh [program arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
source tools/install-deps.sh
source tools/lib/xvfb.sh

app_pid=
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  stop_pid "$app_pid"
  [ -z "$X_DIR" ] || { xvfb_stop; echo "Stopped the virtual display."; }
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mivora_install_deps
# Only what this script runs: the tests and benchmarks take most of a full build's time.
mivora_build mivora mivora-admin

# Leaves an existing installation as it is and only adds what is missing.
build/bin/mivora-admin init

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  trap - EXIT INT TERM
  exec build/bin/mivora "$@"
fi

old_display=${DISPLAY:-}
xvfb_start
if [ -n "$old_display" ]; then
  echo "The X display $old_display does not answer: started a virtual display $DISPLAY (Xvfb with openbox and trayer)."
else
  echo "No X display (DISPLAY is empty): started a virtual display $DISPLAY (Xvfb with openbox and trayer)."
fi
mkdir -p artifacts
shot="$MIVORA_ROOT/artifacts/first-window.png"
rm -f "$shot"

build/bin/mivora "$@" &
app_pid=$!

first_window() {
  xdotool search --onlyvisible --name Mivora >/dev/null 2>&1 ||
  xdotool search --onlyvisible --class mivora >/dev/null 2>&1
}
shown=
for _ in $(seq 600); do   # up to 60 s
  if first_window; then shown=1; break; fi
  pid_alive "$app_pid" || break
  sleep 0.1
done

if [ -n "$shown" ]; then
  sleep 3   # the login frame shows on the window's second tick; let it paint
  if x_screenshot "$shot"; then
    echo "Screenshot of the first window: $shot"
  else
    echo "Could not take a screenshot of the first window."
  fi
  echo "Waiting for the program to end (the login window closes by itself after about 30 s without input) ..."
elif pid_alive "$app_pid"; then
  echo "No window titled Mivora appeared within 60 s; waiting for the program to end ..."
fi

rc=0
wait "$app_pid" || rc=$?
app_pid=
echo "The program ended (exit code $rc)."
exit "$rc"
