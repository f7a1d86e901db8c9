#!/usr/bin/env bash
# The camera chooser with the test-pattern camera: it opens from the Capture menu with the
# pattern listed and previewed; Cancel, and OK on the same device, both leave the live
# picture running.
#   capture_chooser.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" chooser
export DAX_CAMERA=testsrc
WS="$HOME/Documents/DAX Animation"

camera_of() { region "$1" 415 280 369 272; }
live() {
  shot "$1-a"; sleep 0.3; shot "$1-b"
  differs "$(camera_of "$1-a")" "$(camera_of "$1-b")" 0.01
}
start_app
choose_workspace
wait_main
wait_screen chooser-splash splash
create_project reel
live chooser-before || fail "the camera view is not live"

CHOOSER=$(open_chooser)
sleep 1
shot chooser-dialog
# The preview shows the moving pattern: two shots of the dialog differ.
eval "$(xdotool getwindowgeometry --shell "$CHOOSER")"
convert "$OUT/chooser-dialog.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$T/d1.png"
sleep 0.3; shot chooser-dialog-b
convert "$OUT/chooser-dialog-b.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$T/d2.png"
differs "$T/d1.png" "$T/d2.png" 0.005 || fail "the chooser shows no live preview"
keys "$CHOOSER" Escape
until_ok 10 no_window "^Select Camera$" || fail "Cancel did not close the chooser"
until_ok 10 live chooser-cancelled || fail "no live picture after Cancel"

CHOOSER=$(open_chooser)
keys "$CHOOSER" alt+o  # the OK button's mnemonic: Return would open the device list
until_ok 10 no_window "^Select Camera$" || fail "OK did not close the chooser"
until_ok 10 live chooser-same || fail "no live picture after choosing the same camera"
echo "chooser run passed"
