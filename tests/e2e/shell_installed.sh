#!/usr/bin/env bash
# The installed studio: `cmake --install` puts the program, its resources, the desktop
# file and the icon in place, and the installed program finds its resources.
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
grep -q '^Exec=dax-animation' "$DESKTOP" || fail "desktop file does not start the program"
grep -q '^Icon=dax-animation$' "$DESKTOP" || fail "desktop file names no icon"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/dax-animation.svg" ] || fail "no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$DESKTOP" || fail "desktop file invalid"; fi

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
