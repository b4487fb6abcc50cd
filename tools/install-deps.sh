#!/usr/bin/env bash
# The one list of Debian packages that building, running and testing need, and the code that
# installs whichever of them are missing. Sourced by tools/run.sh and tools/test.sh; can also be
# run on its own.
#
# qt6-base-dev already depends on libgl-dev, libglx-dev, libopengl-dev and libvulkan-dev, which
# Qt6Gui's CMake package looks for, so they need no line of their own.

MIVORA_PACKAGES=(
  # toolchain, and the formatter whose verdict the test command checks
  g++ cmake make clang-format
  # Qt 6: headers, moc/uic, the xcb platform plugin and both SQL drivers
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql
  # X11 (hot key, key injection) and the test/benchmark frameworks
  libx11-dev libxtst-dev libgtest-dev libgmock-dev libbenchmark-dev
  # embedded and server databases
  sqlite3 libsqlite3-dev postgresql
  # the certificates of the test server that speaks TLS
  openssl
  # a screen for GUI runs and tests: virtual X server, window manager, tray host, and tools to
  # find windows, read the clipboard, query the display and take screenshots
  xvfb openbox trayer xdotool xclip x11-utils imagemagick
  # Wayland: Qt's wayland platform plugin, a headless compositor for the tests, and tools to type,
  # use the clipboard of another client and take screenshots there
  qt6-wayland sway wtype wl-clipboard grim
  # the compositor's clipboard and keyboard protocols: the client library, the generator of their glue and
  # the keymaps Virtual Type uploads
  libwayland-dev libwayland-bin libxkbcommon-dev
  # the fuzz targets: clang 14 and its runtimes (libFuzzer, address and undefined-behaviour sanitizers)
  clang-14 libclang-rt-14-dev
  # checks the installed menu entry and the autostart entry
  desktop-file-utils
  # check the AppStream metadata and the manual pages as the desktop's software centre and man read them
  appstream groff-base
  # without any font Qt draws no text under Xvfb
  fonts-dejavu-core
  # the modern item-text scheme and password hashes (XChaCha20-Poly1305, Argon2id, found through pkg-config);
  # passphrases kept in the desktop's keyring through libsecret's command, and a private session bus and
  # keyring for its test
  pkg-config libsodium-dev libsecret-tools gnome-keyring dbus-daemon dbus-bin
  # time and peak memory of a filter beside its shell tool (bench/filter_side_by_side.sh)
  time
)

mivora_missing_packages() {
  local p
  for p in "${MIVORA_PACKAGES[@]}"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || printf '%s\n' "$p"
  done
}

mivora_install_deps() {
  local missing log rc=0 policy=/usr/sbin/policy-rc.d added_policy=
  mapfile -t missing < <(mivora_missing_packages)
  [ "${#missing[@]}" -eq 0 ] && return 0

  log=${MIVORA_LOGS:-/tmp}/apt.log
  mkdir -p "$(dirname "$log")"
  printf 'Installing %d missing Debian package(s): %s (log: %s)\n' "${#missing[@]}" "${missing[*]}" "$log"

  # Without systemd (containers, chroots, CI) the postgresql package would try to start Debian's
  # own cluster, which nothing here uses. Forbid service starts for the length of the install only.
  if [ ! -d /run/systemd/system ] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" >/dev/null && as_root chmod 755 "$policy" && added_policy=1
  fi

  {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  } >"$log" 2>&1 || rc=$?

  [ -n "$added_policy" ] && as_root rm -f "$policy"

  if [ "$rc" -ne 0 ] || [ -n "$(mivora_missing_packages)" ]; then
    echo "error: package installation failed; last lines of $log:" >&2
    tail -n 30 "$log" >&2
    return 1
  fi
  echo "Packages installed."
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  source "$(dirname "$0")/lib/common.sh"
  mivora_install_deps
fi
