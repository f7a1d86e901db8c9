#!/usr/bin/env bash
# Opening projects from outside and the things a new user meets first: a typed name with
# special characters, the window class the desktop file names, Help › About, "Export and
# Show Movie" with no movie player, and `dax-animation PROJECT` with a folder, a project
# file (relative to where it starts), a file that is no project, and a damaged project.
#   shell_open_project.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" open_project
# A step that fails outside a check says where, instead of ending the run silently.
set -E
trap 'fail "stopped at line $LINENO: $BASH_COMMAND"' ERR
export DAX_CAMERA=testsrc
WS="$HOME/Documents/DAX Animation"
DESKTOP="$(dirname "$0")/../../resources/dax-animation.desktop"

start_app
choose_workspace
wait_main
wait_screen open-start splash

# With the frame size focused: Return in its open list picks a size and leaves the question
# open, Escape still cancels, and Enter answers Create, which without a name is refused.
visible_windows() { xdotool search --onlyvisible --class dax-animation 2>/dev/null | wc -l; }
more_windows() { [ "$(visible_windows)" -gt "$1" ]; }
just_windows() { [ "$(visible_windows)" -eq "$1" ]; }
click 206 341
DIALOG=$(wait_window "^Create New Project$")
WINDOWS=$(visible_windows)
keys "$DIALOG" alt+s space
until_ok 10 more_windows "$WINDOWS" || fail "the frame sizes' list does not open"
shot open-question-list
xdotool key Down Return
until_ok 10 just_windows "$WINDOWS" || fail "Return in the frame sizes' list does not close it"
shot open-question-picked
has_window "^Create New Project$" || fail "Return in the frame sizes' list answered the question"
no_alert || fail "Return in the frame sizes' list answered the question"
keys "$DIALOG" Escape
until_ok 10 no_window "^Create New Project$" || fail "Escape on the frame size does not cancel"
no_alert || fail "Escape on the frame size brought up an alert"
click 206 341
DIALOG=$(wait_window "^Create New Project$")
keys "$DIALOG" alt+s KP_Enter
ALERT=$(wait_alert)
shot open-question-unnamed
no_window "^Create New Project$" || fail "the question stays open under the alert"
keys "$ALERT" Return
until_ok 10 no_alert || fail "the alert stays open"
made=$(find "$WS" -mindepth 1 -maxdepth 1 -type d)
[ -z "$made" ] || fail "an unnamed question made a project: $made"

# The name loses its special characters and keeps no space at its end.
click 206 341
DIALOG=$(wait_window "^Create New Project$")
type_text "$DIALOG" "Dino/2 ?*"
keys "$DIALOG" Return
until_ok 20 test -f "$WS/dino2/dino2.dax" || fail "no project folder \"dino2\": $(ls "$WS")"
[ ! -e "$WS/dino2 " ] || fail "a folder with a trailing space was made"
wait_screen open-capture snapshot
images() { find "$WS/dino2/Images" -maxdepth 1 -name '*.jpg' | wc -l; }
has_images() { [ "$(images)" -ge "$1" ]; }
for n in 1 2 3; do
  keys "$MAIN" space
  until_ok 10 has_images "$n" || fail "snapshot $n wrote no picture"
done

# Startup notification pairs the window with the desktop file through its class.
class=$(sed -n 's/^StartupWMClass=//p' "$DESKTOP")
[ -n "$class" ] || fail "the desktop file names no StartupWMClass"
xprop -id "$MAIN" WM_CLASS | grep -q "\"$class\"" || fail "window class $(xprop -id "$MAIN" WM_CLASS) is not $class"

# Help › About: F10 opens the menu bar at File, Left wraps round to Help, and Up reaches
# its last item (the help pages above it are greyed without a web address).
keys "$MAIN" F10
keys "$MAIN" Left
keys "$MAIN" Up
keys "$MAIN" Return
ABOUT=$(wait_window "^About DAX Animation$")
shot open-about
keys "$ABOUT" Escape
until_ok 10 no_window "^About DAX Animation$" || fail "the About box stays open"

# File › Export and Show Movie is the ninth item: with no movie player installed the user is
# told where the movie is, instead of nothing happening.
if [ -z "$(gio mime video/quicktime 2>/dev/null | sed -n 's/^Default application.*: //p')" ]; then
  keys "$MAIN" F10
  for i in 1 2 3 4 5 6 7 8 9; do keys "$MAIN" Down; done
  keys "$MAIN" Return
  ALERT=$(wait_alert)
  shot open-export-show
  [ -f "$WS/dino2/dino2.mov" ] || fail "no movie was exported"
  keys "$ALERT" Return
  until_ok 10 no_alert || fail "the alert stays open"
else
  echo "a movie player is installed: the no-player alert is not checked"
fi
keys "$MAIN" ctrl+s
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"

# A project folder on the command line opens at once.
open_with() {
  "$APP" "$@" >"$LOG" 2>&1 &
  APP_PID=$!
  wait_main
}
open_with "$WS/dino2"
until_ok 45 title_is "dino2 - DAX Animation" || fail "the folder did not open: $(xdotool getwindowname "$MAIN")"
wait_screen open-folder snapshot
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"

# So does the project file, named relative to where the studio starts.
(cd "$WS" && exec "$APP" dino2/dino2.dax) >"$LOG" 2>&1 &
APP_PID=$!
wait_main
until_ok 45 title_is "dino2 - DAX Animation" || fail "the file did not open: $(xdotool getwindowname "$MAIN")"
grep -qx "$WS/dino2" "$WS/projects.recent" || fail "the project is not listed by its full path"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"

# A file that is no project: the studio starts and says so.
echo "not a project" >"$T/notes.txt.bak"
open_with "$T/notes.txt.bak"
ALERT=$(wait_alert)
shot open-not-a-project
keys "$ALERT" Return
until_ok 10 no_alert || fail "the alert stays open"
title_is "DAX Animation" || fail "something opened: $(xdotool getwindowname "$MAIN")"
app_running || fail "the studio quit"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"

# A damaged project: the studio starts, tells the user, opens nothing and changes nothing.
mkdir -p "$T/broken/Images"
printf '\x01\xff<<DAX' >"$T/broken/broken.dax"
before=$(md5sum "$T/broken/broken.dax")
open_with "$T/broken"
ALERT=$(wait_alert)
shot open-damaged
keys "$ALERT" Return
until_ok 10 no_alert || fail "the alert stays open"
title_is "DAX Animation" || fail "something opened: $(xdotool getwindowname "$MAIN")"
[ "$(md5sum "$T/broken/broken.dax")" = "$before" ] || fail "the damaged file was changed"
app_running || fail "the studio quit"
echo "PASS open_project"
