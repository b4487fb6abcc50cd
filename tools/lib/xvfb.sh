# A virtual X screen like a small desktop: Xvfb on a display number it picks itself, openbox as
# window manager (focus and activation behave as on a desktop) and trayer as the system tray
# host (the program lives in the tray). Sourced after common.sh.
#
#   xvfb_start   starts all three, exports DISPLAY
#   xvfb_stop    stops what xvfb_start started, keeps the logs in $MIVORA_LOGS, removes temp files

X_DIR=
X_PID=
X_WM_PID=
X_TRAY_PID=
X_OLD_DISPLAY=
X_OLD_RUNTIME=

# Waits up to $1 tenths of a second for the command that follows to succeed.
x_wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

x_fail() {
  local f
  warn "$1"
  for f in "$X_DIR"/*.log; do [ -s "$f" ] && { warn "--- $f"; cat "$f" >&2; }; done
  xvfb_stop
  return 1
}

xvfb_start() {
  local disp
  X_DIR=$(mktemp -d "${TMPDIR:-/tmp}/mivora-x.XXXXXX")
  X_OLD_DISPLAY=${DISPLAY-}
  X_OLD_RUNTIME=${XDG_RUNTIME_DIR-}

  # A display number that no server answers on, neither by lock file nor by socket: a chroot shares the
  # abstract X sockets of the machine around it, so a free lock file alone does not make a number free.
  disp=$(( 100 + RANDOM % 800 ))
  while [ -e "/tmp/.X$disp-lock" ] || xdpyinfo -display ":$disp" >/dev/null 2>&1; do
    disp=$(( disp + 1 ))
  done
  Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >"$X_DIR/xvfb.log" 2>&1 &
  X_PID=$!
  export DISPLAY=":$disp"
  x_wait_for 100 xdpyinfo || x_fail "Xvfb on $DISPLAY does not answer." || return 1
  kill -0 "$X_PID" 2>/dev/null || x_fail "Xvfb on $DISPLAY did not start (another server has the number)." || return 1

  # Qt complains on every start when this is missing; a private one also keeps runs apart.
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR:-/nonexistent}" ]; then
    mkdir -m 700 "$X_DIR/runtime" && export XDG_RUNTIME_DIR="$X_DIR/runtime"
  fi

  # A window manager that could not connect the moment the server came up gets another try.
  local attempt
  for attempt in 1 2 3; do
    openbox --sm-disable >>"$X_DIR/openbox.log" 2>&1 &
    X_WM_PID=$!
    x_wait_for 100 x_wm_ready && break
    stop_pid "$X_WM_PID"; X_WM_PID=
    sleep 1
  done
  [ -n "$X_WM_PID" ] || x_fail "openbox did not take over $DISPLAY." || return 1

  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    >"$X_DIR/trayer.log" 2>&1 &
  X_TRAY_PID=$!
  x_wait_for 100 xdotool search --class trayer || x_fail "trayer did not open its tray on $DISPLAY." || return 1
  return 0
}

# The window manager announces itself on the root window once it manages the screen.
x_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

xvfb_stop() {
  local f
  stop_pid "$X_TRAY_PID"; X_TRAY_PID=
  stop_pid "$X_WM_PID"; X_WM_PID=
  stop_pid "$X_PID"; X_PID=
  if [ -n "$X_DIR" ] && [ -d "$X_DIR" ]; then
    mkdir -p "$MIVORA_LOGS"
    for f in xvfb openbox trayer; do
      [ -f "$X_DIR/$f.log" ] && cp "$X_DIR/$f.log" "$MIVORA_LOGS/$f.log" 2>/dev/null
    done
    if [ "${XDG_RUNTIME_DIR:-}" = "$X_DIR/runtime" ]; then
      if [ -n "$X_OLD_RUNTIME" ]; then export XDG_RUNTIME_DIR=$X_OLD_RUNTIME; else unset XDG_RUNTIME_DIR; fi
    fi
    rm -rf "$X_DIR"
    if [ -n "$X_OLD_DISPLAY" ]; then export DISPLAY=$X_OLD_DISPLAY; else unset DISPLAY; fi
  fi
  X_DIR=
  return 0
}

# Saves a picture of the whole screen and prints nothing; returns non-zero if it could not.
x_screenshot() { import -window root "$1" >/dev/null 2>&1; }
