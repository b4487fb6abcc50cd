# A headless Wayland compositor for the tests: Debian's sway with no screen, no GPU and no input devices.
# sway refuses to run as root, so as root it runs as an unprivileged user made for the tests (created on the
# first start), with a runtime folder of its own. Sourced after common.sh.
#
#   sway_start    starts sway, exports MIVORA_WAYLAND_DISPLAY, MIVORA_SWAYSOCK, MIVORA_WAYLAND_RUNTIME and
#                 MIVORA_WAYLAND_USER (never WAYLAND_DISPLAY itself: the X11 tests in the same run would
#                 then get the Wayland services)
#   sway_run      runs a command as that user inside the compositor's session
#   sway_stop     stops it, keeps its log in $MIVORA_LOGS, removes the runtime folder
#
# MIVORA_WAYLAND_USER names the user (default mivora-wayland).

S_DIR=
S_PID=

s_fail() {
  warn "$1"
  [ -s "$S_DIR/sway.log" ] && { warn "--- sway.log"; tail -n 30 "$S_DIR/sway.log" >&2; }
  sway_stop
  return 1
}

# The user the compositor and the program run as; ourselves unless we are root.
s_user() {
  if is_root; then printf '%s\n' "${MIVORA_WAYLAND_USER:-mivora-wayland}"; else id -un; fi
}

s_ensure_user() {
  local user=$1
  is_root || return 0
  id "$user" >/dev/null 2>&1 && return 0
  useradd --create-home --shell /bin/bash --comment "Mivora Wayland tests" "$user" 2>"$S_DIR/useradd.log" ||
    id "$user" >/dev/null 2>&1
}

sway_run() {
  local user
  user=$(s_user)
  local env=(env XDG_RUNTIME_DIR="$MIVORA_WAYLAND_RUNTIME" WAYLAND_DISPLAY="$MIVORA_WAYLAND_DISPLAY"
             SWAYSOCK="$MIVORA_SWAYSOCK" HOME="$(getent passwd "$user" | cut -d: -f6)" LANG="${LANG:-C.UTF-8}")
  if is_root; then runuser -u "$user" -- "${env[@]}" "$@"; else "${env[@]}" "$@"; fi
}

sway_start() {
  local user sock= display=
  user=$(s_user)
  S_DIR=$(mktemp -d "${TMPDIR:-/tmp}/mivora-sway.XXXXXX")
  chmod 755 "$S_DIR"
  s_ensure_user "$user" || s_fail "Could not create the user $user for the compositor." || return 1
  mkdir -m 700 "$S_DIR/runtime"
  is_root && chown "$user:" "$S_DIR/runtime"
  # No XWayland (the tests reach the program as a Wayland client only) and no bar (nothing to test there).
  cat >"$S_DIR/config" <<'CONF'
xwayland disable
output HEADLESS-1 resolution 1920x1080
CONF
  chmod 644 "$S_DIR/config"
  : >"$S_DIR/sway.log"
  is_root && chown "$user:" "$S_DIR/sway.log"

  export MIVORA_WAYLAND_RUNTIME="$S_DIR/runtime" MIVORA_WAYLAND_USER="$user"
  local env=(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$S_DIR/runtime" WLR_BACKENDS=headless
             WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 HOME="$(getent passwd "$user" | cut -d: -f6)")
  if is_root; then
    runuser -u "$user" -- "${env[@]}" sway --config "$S_DIR/config" >>"$S_DIR/sway.log" 2>&1 &
  else
    "${env[@]}" sway --config "$S_DIR/config" >>"$S_DIR/sway.log" 2>&1 &
  fi
  S_PID=$!

  for _ in $(seq 100); do
    sock=$(find "$S_DIR/runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -print -quit 2>/dev/null)
    display=$(find "$S_DIR/runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' -quit 2>/dev/null)
    [ -n "$sock" ] && [ -n "$display" ] && break
    pid_alive "$S_PID" || break
    sleep 0.1
  done
  [ -n "$sock" ] && [ -n "$display" ] || s_fail "sway did not start (log above)." || return 1
  export MIVORA_SWAYSOCK=$sock MIVORA_WAYLAND_DISPLAY=$display
  sway_run swaymsg -t get_outputs >/dev/null 2>&1 || s_fail "sway does not answer on its socket." || return 1
  return 0
}

sway_stop() {
  # runuser stays the parent of sway, and passes the signal on.
  stop_pid "$S_PID"; S_PID=
  if [ -n "$S_DIR" ] && [ -d "$S_DIR" ]; then
    mkdir -p "$MIVORA_LOGS"
    [ -f "$S_DIR/sway.log" ] && cp "$S_DIR/sway.log" "$MIVORA_LOGS/sway.log" 2>/dev/null
    rm -rf "$S_DIR"
  fi
  S_DIR=
  unset MIVORA_WAYLAND_DISPLAY MIVORA_SWAYSOCK MIVORA_WAYLAND_RUNTIME MIVORA_WAYLAND_USER
  return 0
}

# Saves a picture of the whole compositor output; returns non-zero if it could not.
sway_screenshot() {
  sway_run grim - >"$1" 2>/dev/null && [ -s "$1" ]
}

# wl-copy serves the clipboard from a child it leaves behind; the paste proves two clients share it.
sway_clipboard_works() {
  printf 'from one client' | sway_run wl-copy && [ "$(sway_run timeout 5 wl-paste -n)" = 'from one client' ]
}
