#!/usr/bin/env bash
# A kill in the middle of an editing session loses no drawing: a filled rectangle is drawn on
# frame 1, the program is killed (no done, no save), and the history file already holds the
# rectangle's record. Started again on the project, the frame opened in the editor shows it.
#   frameedit_kill.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" frameedit-kill
[ -n "${DAX_E2E_TRACE:-}" ] && set -x
source "$(dirname "$0")/frameedit_lib.sh"

make_two_frames
ORIG=$(ls "$IMAGES" | grep '^Image' | sort | head -1)
HISTORY="$WS/$P/Data/h_${ORIG%.jpg}.slg"
keys "$MAIN" ctrl+s
until_ok 15 grep -q "origFileName=\"$ORIG\"" "$DAX" || fail "the project was not saved"

click 60 120 2
wait_screen frameedit-kill-editor frameedit
click 91 557          # rectangle
click 29 297          # fill
click 103 475         # red
drag 300 420 500 540
until_ok 10 records_at_least "$HISTORY" 1 || fail "the rectangle was not recorded"
shot frameedit-kill-drawn
kill -9 "$APP_PID"
until_ok 10 app_exited || fail "the program did not die"
# Word 1 of the first record is the kind: 7, a rectangle; word 0 its status: 0, live.
read -r STATUS KIND <<< "$(od -An -t d4 -N 8 "$HISTORY")"
[ "$STATUS" = 0 ] && [ "$KIND" = 7 ] || fail "the history holds status $STATUS kind $KIND, not a live rectangle"

# Again, the same project from the recent list: the frame opened in the editor replays the
# rectangle.
start_app
wait_main
wait_screen frameedit-kill-restarted splash
click 545 176         # open the selected recent project
wait_screen frameedit-kill-reopened snapshot
click 60 120 2
wait_screen frameedit-kill-again frameedit
shot frameedit-kill-again
AREA=$(area_of frameedit-kill-again)
# The rectangle covered screen x 300..500, y 420..540: its middle, in the 800 x 600 area.
SEEN=$(pixel "$AREA" 400 $(( 600 - 480 )))
is_red "$SEEN" || fail "the reopened frame does not show the rectangle (got $SEEN)"
app_running || fail "the program quit"
echo "kill run passed: the reopened frame shows $SEEN"
