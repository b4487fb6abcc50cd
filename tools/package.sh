#!/usr/bin/env bash
# Builds the Debian package artifacts/mivora_VERSION_ARCH.deb: the programs stripped, their dependencies
# read from the libraries they link (dpkg-shlibdeps), the menu entry, icons, AppStream metadata, manual pages
# and shell completion as `cmake --install` lays them out below /usr.
#
#   ./tools/package.sh
#   sudo apt install ./artifacts/mivora_*.deb      # and: sudo apt remove mivora
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
source tools/install-deps.sh

mivora_install_deps
# What only packaging needs; the test command never asks for it.
MIVORA_PACKAGES=(dpkg-dev)
mivora_install_deps

mivora_build mivora mivora-program mivora-admin

version=$(sed -n 's/^project(Mivora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
[ -n "$version" ] || die "no version in CMakeLists.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"

say "Staging the installation below /usr ..."
DESTDIR="$root" cmake --install build --prefix /usr --strip >"$MIVORA_LOGS/package-install.log"
# Debian's manual pages are compressed, reproducibly (no name, no time stamp).
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
mkdir -p "$root/usr/share/doc/mivora"
gzip -9n <<EOT >"$root/usr/share/doc/mivora/changelog.gz"
mivora ($version) unstable; urgency=medium

  * Release $version.

 -- Mivora <mivora@localhost>  $(date -R -d @"${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")
EOT

# dpkg-shlibdeps wants a source package's control file to stand beside it; a throwaway one is enough.
mkdir -p "$work/debian"
printf 'Source: mivora\n\nPackage: mivora\nArchitecture: any\n' >"$work/debian/control"
binaries=("$root"/usr/bin/*)
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$MIVORA_LOGS/package-shlibdeps.log" |
         sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || die "dpkg-shlibdeps found no libraries (log: $MIVORA_LOGS/package-shlibdeps.log)"
# Loaded as plugins at run time, so no library names them: the X11 platform and both database drivers.
depends="$shlibs, qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-psql"

mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<EOT
Package: mivora
Version: $version
Architecture: $arch
Maintainer: Mivora <mivora@localhost>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Recommends: fonts-dejavu-core | fonts-freefont-ttf, xdg-utils
Section: utils
Priority: optional
Description: stored text items and text commands at a hot key
 A resident desktop program for Linux/X11: a global hot key pops up a menu of
 the team's shared knowledge items and templates, the user's personal ones, a
 temporary storage area, the last search results or about seventy text
 commands; choosing an item puts its text on the clipboard and returns the
 focus to the window the user was working in. The text commands also run in
 a shell as a filter (mivora text).
EOT

mkdir -p artifacts
rm -f artifacts/mivora_*.deb
deb="artifacts/mivora_${version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
say "Built $deb ($(du -h "$deb" | cut -f1)); install it with: sudo apt install ./$deb"
