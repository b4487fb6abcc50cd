#!/usr/bin/env bash
# Fails when a file includes a folder of a higher layer or a folder that has no layer, or when a file outside
# the gui/, x11/ and app/ folders includes widgets or something from those folders, or when a file above the
# platform layer includes an X11 service: the layers are only worth their names while nothing crosses them
# upwards. Every include in quotes is the project's own: it starts with
# a layer's folder, or it is a form that uic made (ui_*.h).
#
#   tools/check-layers.sh [SRC_DIR]
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}

# Lower numbers are lower layers; a file may include its own layer and the ones below. The subsystems stand
# on each other as well: the organizer uses the menus, search uses both, sharing uses the menus.
declare -A layer=(
  [platform]=0 [common]=1 [store]=2 [text]=2
  [menus]=3 [startup]=3 [templates]=3
  [organizer]=4 [sharing]=4
  [search]=5
  [app]=6 [admin]=6
)

failed=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  own=${rel%%/*}
  [ -n "${layer[$own]+x}" ] || { echo "$rel: folder $own has no layer in tools/check-layers.sh"; failed=1; continue; }
  screen_allowed=
  case "$rel" in */gui/* | */x11/* | */wayland/* | app/*) screen_allowed=1 ;; esac
  while IFS= read -r included; do
    top=${included%%/*}
    if [ -z "${layer[$top]+x}" ]; then
      [[ "$included" == ui_*.h ]] || { echo "$rel includes $included, which is in no layer's folder"; failed=1; }
    elif [ "${layer[$top]}" -gt "${layer[$own]}" ]; then
      echo "$rel includes $included from a higher layer"; failed=1
    fi
    if [ -z "$screen_allowed" ] && [[ "$included" == */gui/* || "$included" == */x11/* ]]; then
      echo "$rel includes $included, which needs a screen"; failed=1
    fi
    # The display server's services are reached through the desktop seam (platform/Desktop.h) alone.
    if [[ "$included" == platform/x11/* && "$rel" != platform/* ]]; then
      echo "$rel includes $included: only the platform layer knows which display server runs"; failed=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if [ -z "$screen_allowed" ] && grep -Eq '^#include <Q(Widget|Dialog|MainWindow|MessageBox|Application|SystemTrayIcon)>' "$file"; then
    echo "$rel uses widgets outside a gui/ folder"; failed=1
  fi
done < <(find "$src" \( -name '*.h' -o -name '*.cpp' \) -print0)

[ "$failed" -eq 0 ] && echo "Every include stays within its layer."
exit "$failed"
