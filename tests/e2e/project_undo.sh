#!/usr/bin/env bash
# Undo and redo in the real program: six frames captured from the test-pattern camera, the
# last snapshot undone and redone; then all six selected and deleted (after the delete
# question), brought back with Ctrl+Z, deleted again with Ctrl+Shift+Z, back with Ctrl+Z and
# gone with Ctrl+Y, the saved file counted after each; the Edit menu names the step. The
# deleted pictures stay in Images while the project is open and are in the trash once the
# studio has quit.
#   project_undo.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" undo
export DAX_CAMERA=testsrc

step() {  # step <keys> <frames expected> <what>
  keys "$MAIN" "$1"
  save_now
  until_ok 20 frames_listed "$2" || fail "$3: the file lists $(grep -o '<Image ' "$DAX" | wc -l) frames, not $2"
  echo "$3: $2 frames"
}

launch_new_project undone
snap_frames 6
save_now
until_ok 20 frames_listed 6 || fail "the project file does not list six frames"
# The last snapshot taken back and given again.
step ctrl+z 5 "Ctrl+Z after six snapshots"
step ctrl+shift+z 6 "Ctrl+Shift+Z"

keys "$MAIN" ctrl+a
keys "$MAIN" Delete
ALERT=$(wait_alert)
keys "$ALERT" Return
until_ok 20 no_alert || fail "the delete question stays open"
save_now
until_ok 20 frames_listed 0 || fail "the six frames were not deleted"
[ "$(jpeg_count)" -eq 6 ] || fail "deleted pictures left Images while the project is open ($(jpeg_count) left)"
shot undo-deleted

# The Edit menu names what Ctrl+Z will undo.
main_geometry
xdotool mousemove "$(( WX + 52 ))" "$(( WY + MENU_H / 2 ))"
xdotool click 1
sleep 0.5
shot undo-edit-menu
xdotool key Escape

step ctrl+z 6 "Ctrl+Z"
shot undo-undone
step ctrl+shift+z 0 "Ctrl+Shift+Z"
shot undo-redone
step ctrl+z 6 "Ctrl+Z again"
step ctrl+y 0 "Ctrl+Y"

# Quitting closes the project: what it no longer uses goes to the trash.
keys "$MAIN" ctrl+q
until_ok 30 app_exited || fail "the studio did not quit"
APP_PID=""
trashed=$(find "$XDG_DATA_HOME/Trash/files" "$WS/.dax-trash" -maxdepth 1 -name '*.jpg' 2>/dev/null | wc -l || true)
[ "$trashed" -eq 6 ] || fail "expected the six deleted pictures in the trash, found $trashed"
[ "$(jpeg_count)" -eq 0 ] || fail "$(jpeg_count) deleted pictures are still in Images"
echo "undo run passed"
