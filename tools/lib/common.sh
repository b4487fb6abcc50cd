# Helpers shared by the tools/ scripts. Sourced, never run on its own.

MIVORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
MIVORA_LOGS=${MIVORA_LOGS:-$MIVORA_ROOT/artifacts/logs}

# Qt warns on every start when the locale is plain "C"; C.UTF-8 is built into Debian 12's libc.
if [ -z "${LANG:-}" ] && [ -z "${LC_ALL:-}" ]; then export LANG=C.UTF-8; fi

say() { printf '%s\n' "$*"; }
warn() { printf '%s\n' "$*" >&2; }
die() { warn "error: $*"; exit 1; }

is_root() { [ "$(id -u)" -eq 0 ]; }

# Runs a command as root: directly when we are root (CI, fresh machines), else through sudo.
as_root() {
  if is_root; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else die "root rights needed (no sudo available) for: $*"
  fi
}

# A child we started stays a zombie until waited for, so "kill -0" alone would call it alive.
pid_alive() {
  local pid=$1 state
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# Stops one process we started: politely first, then by force after a few seconds.
stop_pid() {
  local pid=${1:-}
  [ -n "$pid" ] || return 0
  if pid_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do pid_alive "$pid" || break; sleep 0.1; done
    if pid_alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  fi
  wait "$pid" 2>/dev/null || true
}

# Configures and builds into build/: the targets named, or everything without a name. The full
# output goes to a log so that the scripts stay readable; its tail is shown when something breaks.
mivora_build() {
  local log="$MIVORA_LOGS/build.log" targets=()
  [ "$#" -eq 0 ] || targets=(--target "$@")
  mkdir -p "$MIVORA_LOGS"
  say "Building ${*:-everything} into build/ (log: ${log#"$MIVORA_ROOT"/}) ..."
  if ! ( cd "$MIVORA_ROOT" &&
         cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
         cmake --build build -j"$(nproc)" "${targets[@]}" ) >"$log" 2>&1; then
    # With a parallel build the first error can sit far above the tail, so show both.
    warn "Build failed. First errors in $log:"
    grep -E -m 30 'error:|CMake Error|undefined reference' "$log" >&2 || true
    warn "Last lines:"
    tail -n 25 "$log" >&2
    return 1
  fi
  say "Build done."
}
