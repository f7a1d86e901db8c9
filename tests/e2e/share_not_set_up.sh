#!/usr/bin/env bash
# A build without client ids: the share chooser offers export only, with YouTube and
# Creatubbles greyed as not set up; closing it (Escape, like the close box) shows no alert;
# the Share menu's YouTube and Creatubbles items are greyed and do nothing.
#   share_not_set_up.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" share-off
export DAX_CAMERA=testsrc
unset DAX_YOUTUBE_CLIENT_ID DAX_CREATUBBLES_CLIENT_ID DAX_CREATUBBLES_CLIENT_SECRET
export DAX_YOUTUBE_CLIENT_ID="" DAX_CREATUBBLES_CLIENT_ID="" DAX_CREATUBBLES_CLIENT_SECRET=""
WS="$HOME/Documents/DAX Animation"
P="reel"

start_app
choose_workspace
wait_main
wait_screen share-off-splash splash
click 206 341
DIALOG=$(wait_window "^Create New Project$")
type_text "$DIALOG" "$P"
keys "$DIALOG" Return
until_ok 20 test -f "$WS/$P/$P.dax" || fail "project not created"
wait_screen share-off-capture snapshot

click 83 585
CHOOSER=$(wait_window "^Share$")
sleep 0.5; shot share-off-chooser
# The greyed buttons take no mnemonic: alt+y leaves the chooser open.
keys "$CHOOSER" alt+y
sleep 0.5
[ -n "$(find_window "^Share$")" ] || fail "a greyed YouTube button answered"
keys "$CHOOSER" Escape
until_ok 10 no_window "^Share$" || fail "Escape did not close the chooser"
sleep 0.5
no_alert || fail "closing the chooser showed an alert"

# The Share menu's items are greyed: choosing the first one does nothing.
keys "$MAIN" F10; sleep 0.5
xdotool key --delay 150 Right Right Right Right Down; sleep 0.5
shot share-off-menu
xdotool key Return; sleep 1
xdotool key Escape Escape
no_alert || fail "a greyed menu item answered"
[ -z "$(find_window "^Upload to YouTube$")" ] || fail "the YouTube form opened"
[ ! -e "$WS/$P/$P.mov" ] || fail "a movie was exported for a service that is not set up"
echo "share-off run passed"
