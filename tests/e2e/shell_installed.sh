#!/usr/bin/env bash
# The installed studio: `cmake --install` puts the program, its resources, the desktop
# file, the project file type and the icons in place, and the installed program finds its
# resources.
#   shell_installed.sh <build dir>     (run under xvfb-run)
PREFIX="$(mktemp -d "${TMPDIR:-/tmp}/dax-shell-prefix-XXXXXX")"
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$1" --prefix "$PREFIX" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
export DAX_APP="$PREFIX/bin/dax-animation" DAX_RES="$PREFIX/share/dax-animation"
source "$(dirname "$0")/shell_lib.sh" "$1" installed
trap 'cleanup; rm -rf "$PREFIX"' EXIT
[ -x "$DAX_APP" ] || fail "no installed program"
for f in arial.ttf splash_normal.jpg snapshot_normal.jpg hd_export.rtm; do
  [ -f "$DAX_RES/$f" ] || fail "resource $f not installed"
done
DESKTOP="$PREFIX/share/applications/dax-animation.desktop"
[ -f "$DESKTOP" ] || fail "no desktop file"
desktop-file-validate "$DESKTOP" || fail "desktop file invalid"
grep -qx 'Exec=dax-animation %f' "$DESKTOP" || fail "desktop file does not hand the program a file"
grep -q '^Icon=dax-animation$' "$DESKTOP" || fail "desktop file names no icon"
grep -q '^MimeType=.*application/x-dax-animation-project;' "$DESKTOP" || fail "desktop file lists no project type"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/dax-animation.svg" ] || fail "no scalable icon"
for size in 48 128 256; do
  png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/dax-animation.png"
  [ -f "$png" ] || fail "no ${size} pixel icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "the ${size} pixel icon is $(identify -format '%wx%h' "$png")"
done

# The project file type: the install built the MIME database of the staged tree, so a ".dax"
# file there is a project (xdg-mime asks GIO, which reads the staged share/mime).
MIMEPKG="$PREFIX/share/mime/packages/dax-animation.xml"
[ -f "$MIMEPKG" ] || fail "no shared-mime-info package"
[ -f "$PREFIX/share/mime/mime.cache" ] || fail "the install did not build the MIME database"
[ -f "$PREFIX/share/icons/hicolor/icon-theme.cache" ] || fail "the install did not build the icon cache"
printf '<?xml version="1.0"?>\n<DAXAnimation>\n</DAXAnimation>\n' >"$PREFIX/x.dax"
type=$(cd "$PREFIX" && XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME="$PREFIX/none" \
       XDG_DATA_DIRS="$PREFIX/share:/usr/share" xdg-mime query filetype x.dax)
[ "$type" = "application/x-dax-animation-project" ] || fail "x.dax is \"$type\""

# Run from somewhere else: the resources are found beside the program, not in the build.
cd "$T"
start_app
choose_workspace
wait_main
wait_screen installed-start splash
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"

# A second launch goes straight to the window, and the session's SIGTERM ends it.
start_app
wait_main
no_alert || fail "the workspace was asked for again"
kill -TERM "$APP_PID"
until_ok 10 app_exited || fail "SIGTERM did not end the studio"
echo "PASS installed"
