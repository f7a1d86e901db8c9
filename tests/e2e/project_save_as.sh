#!/usr/bin/env bash
# File › Save As… in the real program: a 1280 x 720 project of two snapshots saved under a new
# name that nothing in the workspace has yet. The copy is a whole project of its own (its
# pictures, its file under the new name at the project's size, no file of the old name), the
# window names it, the original stays as it was, and a snapshot after it goes to the copy.
#   project_save_as.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" save_as
export DAX_CAMERA="testsrc:size=1280x720"

launch_new_project first alt+s Home Down shift+Tab
snap_frames 2
save_now
until_ok 20 frames_listed 2 || fail "the project file does not list two frames"
BEFORE=$(cd "$WS/first" && find . -type f -exec md5sum {} + | sort)

keys "$MAIN" ctrl+shift+s
PANEL=$(wait_window "^Save Project$")
sleep 0.3
keys "$PANEL" ctrl+a
type_text "$PANEL" "second"
# The name field's completion may take the first Return: press it until the panel goes.
answer() { keys "$PANEL" Return; sleep 0.5; no_window "^Save Project$"; }
until_ok 20 answer || fail "the save panel stays open"
COPY="$WS/second"
until_ok 20 test -f "$COPY/second.dax" || { shot save_as-failed; fail "no second.dax in $COPY ($(ls "$COPY" 2>&1))"; }
until_ok 10 title_is "second - DAX Animation" || fail "the window is \"$(xdotool getwindowname "$MAIN")\""
sleep 0.5
shot save_as-saved
no_alert || fail "an alert came up: the copy was reported as failed"
[ ! -e "$COPY/first.dax" ] || fail "the copy keeps the old name's project file"
grep -q '<DAXAnimation width="1280" height="720"' "$COPY/second.dax" || fail "the copy lost the frame size: $(head -c 120 "$COPY/second.dax")"
[ "$(grep -o '<Image ' "$COPY/second.dax" | wc -l)" -eq 2 ] || fail "the copy does not list two frames"
for f in "$WS/first/Images"/*.jpg; do
  cmp -s "$f" "$COPY/Images/$(basename "$f")" || fail "$(basename "$f") was not copied whole"
done
[ "$(cd "$WS/first" && find . -type f -exec md5sum {} + | sort)" = "$BEFORE" ] || fail "the original project changed"

# Work goes on in the copy.
DAX="$COPY/second.dax" IMAGES="$COPY/Images"
keys "$MAIN" space
until_ok 10 has_jpegs 3 || fail "the snapshot is not in the copy's Images ($(jpeg_count) there)"
save_now
until_ok 20 frames_listed 3 || fail "the copy does not list the new snapshot"
[ "$(find "$WS/first/Images" -name '*.jpg' | wc -l)" -eq 2 ] || fail "the snapshot went to the original"
echo "save as run passed"
