#!/usr/bin/env bash
# First launch: workspace question, start screen, a new project "  My Film  ", Ctrl+S,
# the save question after a change, and a quit that asks nothing.
#   shell_first_launch.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" first_launch
# The camera is the test pattern, so a snapshot can change the project.
export DAX_CAMERA="testsrc:size=640x480:rate=15"
# Choosing Documents itself gives its sub-folder "DAX Animation".
WS="$HOME/Documents/DAX Animation"

start_app
choose_workspace
wait_main
wait_screen start-screen splash
grep -q "TAVANIMATION-WORKSPACE" "$XDG_CONFIG_HOME/dax-animation/daxanimation-app.config" || fail "workspace not stored"
grep -q "<string>$WS</string>" "$XDG_CONFIG_HOME/dax-animation/daxanimation-app.config" || fail "wrong workspace stored"
[ -f "$WS/DAXSettings.txt" ] || fail "launch preferences not written at first launch"
grep -m1 "first frame drawn" "$LOG" || true

# "Create a New Project" (78, 309, 256, 65).
click 206 341
DIALOG=$(wait_window "^Create New Project$")
type_text "$DIALOG" "  My Film  "
shot new-project-dialog
keys "$DIALOG" Return
P="$WS/my film"
until_ok 20 test -f "$P/my film.dax" || fail "project file not created"
for d in Audio Data Images; do [ -d "$P/$d" ] || fail "no $d folder"; done
wait_screen capture-tab snapshot
# A freshly made project has been written: no asterisk in the title.
until_ok 5 title_is "my film - DAX Animation" || fail "title is $(xdotool getwindowname "$MAIN")"

# Ctrl+S writes the project file.
rm -f "$P/my film.dax"
keys "$MAIN" ctrl+s
until_ok 10 test -f "$P/my film.dax" || fail "Ctrl+S wrote no project file"
grep -q "DAXAnimation" "$P/my film.dax" || fail "project file has no DAXAnimation root"

# A snapshot (Snap, 420, 195, 159, 56) is a change: quitting now asks, and Cancel keeps
# the studio running.
click 499 223
until_ok 15 sh -c 'ls "$1"/Images/*.jpg' _ "$P" || fail "Snap added no picture"
until_ok 5 title_is "*my film - DAX Animation" || fail "title is $(xdotool getwindowname "$MAIN") after a change"
keys "$MAIN" ctrl+q
ALERT=$(wait_alert)
shot save-question
keys "$ALERT" Escape
until_ok 10 no_alert || fail "the save question stays open"
app_running || fail "Cancel quit the studio"
keys "$MAIN" ctrl+s
until_ok 5 title_is "my film - DAX Animation" || fail "Ctrl+S left the title $(xdotool getwindowname "$MAIN")"
grep -q "Image" "$P/my film.dax" || fail "the saved file does not hold the snapshot"

# Nothing changed since: Ctrl+Q quits at once.
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "quit with no changes did not end the studio"
no_alert || fail "a question was asked"
grep -q "my film" "$WS/projects.recent" || fail "project not in projects.recent"
echo "PASS first_launch"
