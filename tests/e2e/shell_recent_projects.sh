#!/usr/bin/env bash
# Recent projects: two projects made in one session are listed at the next launch; a
# double click opens one, and Delete moves the other to the trash.
#   shell_recent_projects.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" recent_projects
WS="$HOME/Documents/DAX Animation"
# A name of this run only: the desktop trash of a shared mount outlives the run.
B="beta$$"

new_project() {
  click 206 341
  local dialog
  dialog=$(wait_window "^Create New Project$")
  type_text "$dialog" "$1"
  keys "$dialog" Return
  until_ok 20 test -f "$WS/$1/$1.dax" || fail "project $1 not created"
  wait_screen "recent-$1-capture" snapshot
}
# Fraction (0..1) of dark pixels in row <n> of the list (376, 206, 344, 164) of a shot:
# the row's name is printed in black on a light row.
row_ink() {
  local area top
  area=$(area_of "$1")
  top=$(awk -v n="$2" 'BEGIN{printf "%d", 600 - 370 + n * 164 / 7 + 3}')
  convert "$area" -crop "300x17+383+$top" +repage -colorspace Gray -threshold 35% -negate \
    -format "%[fx:mean]" info:
}
has_ink() { awk -v v="$(row_ink "$1" "$2")" 'BEGIN{exit !(v > 0.01)}'; }

start_app
choose_workspace
wait_main
wait_screen recent-empty splash
has_ink recent-empty 0 && fail "the empty list shows a name"
new_project alpha
keys "$MAIN" ctrl+w
wait_screen recent-closed splash
new_project "$B"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"

# Second launch: no workspace question, both projects listed, most recent first.
start_app
wait_main
no_alert || fail "the workspace was asked for again"
wait_screen recent-list splash
grep -m1 "first frame drawn" "$LOG" || true
has_ink recent-list 0 || fail "row 0 shows no name"
has_ink recent-list 1 || fail "row 1 shows no name"
has_ink recent-list 2 && fail "row 2 shows a name"
[ "$(sed -n 1p "$WS/projects.recent")" = "$WS/$B" ] || fail "$B is not the most recent"

# A double click on the second row opens alpha.
click 500 $(awk 'BEGIN{printf "%d", 370 - 1.5 * 164 / 7}') 2
until_ok 10 title_is "alpha - DAX Animation" || fail "alpha did not open"
wait_screen recent-opened snapshot
keys "$MAIN" ctrl+w
wait_screen recent-back splash

# alpha moved to the top; select the other project (row 1) and delete it.
click 500 $(awk 'BEGIN{printf "%d", 370 - 1.5 * 164 / 7}')
click 665 176
ALERT=$(wait_alert)
shot recent-delete-question
keys "$ALERT" Return
until_ok 10 no_alert || fail "the delete question stays open"
until_ok 10 test ! -e "$WS/$B" || fail "$B is still in the workspace"
# The desktop trash of the home folder, the trash at the top of its mount, or our own
# fallback beside the workspace.
TOP=$(df --output=target "$HOME" | tail -1)
TRASHED=$(ls -d "$XDG_DATA_HOME/Trash/files/$B" "$TOP/.Trash-$(id -u)/files/$B" "$WS/.dax-trash/$B" 2>/dev/null | head -1 || true)
[ -n "$TRASHED" ] || fail "$B is not in any trash"
[ -f "$TRASHED/$B.dax" ] || fail "the trashed project lost its file"
echo "trashed to $TRASHED"
rm -rf "$TRASHED" "$(dirname "$(dirname "$TRASHED")")/info/$B.trashinfo"
[ -f "$WS/alpha/alpha.dax" ] || fail "alpha was touched"
wait_screen recent-after-delete splash
has_ink recent-after-delete 0 || fail "alpha no longer listed"
has_ink recent-after-delete 1 && fail "the deleted project is still listed"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"
echo "PASS recent_projects"
