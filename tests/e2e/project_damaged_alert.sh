#!/usr/bin/env bash
# Opening a damaged project file from File › Open Project: an alert names the file and says
# it cannot be read, the project that was open stays open (title, frames) and nothing in
# either folder is written.
#   project_damaged_alert.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" damaged_alert
export DAX_CAMERA=testsrc
launch_new_project good
snap_frames 3
save_now
until_ok 20 frames_listed 3 || fail "the good project does not list its frames"

BAD="$WS/bad"
mkdir -p "$BAD/Images" "$BAD/Audio" "$BAD/Data"
head -c 3000 /dev/urandom > "$BAD/bad.dax"
sums() { (cd "$WS" && find . -type f ! -name '*.dax-journal' -exec md5sum {} + | sort); }
BEFORE=$(sums)

keys "$MAIN" ctrl+o
CHOOSER=$(wait_window "^Open Project$")
keys "$CHOOSER" ctrl+l
focus "$CHOOSER"; xdotool type --delay 0 "$BAD/bad.dax"
keys "$CHOOSER" Return
ALERT=$(wait_alert)
until_ok 10 no_window "^Open Project$" || fail "the open panel stays open"
shot damaged-alert
title_is "good - DAX Animation" || fail "the open project changed: $(xdotool getwindowname "$MAIN")"
[ "$(sums)" = "$BEFORE" ] || fail "files changed: $(diff <(echo "$BEFORE") <(sums))"
keys "$ALERT" Return
until_ok 10 no_alert || fail "the alert stays open"
# Still the good project, and it still works: a fourth snapshot joins it.
title_is "good - DAX Animation" || fail "the open project changed after the alert"
keys "$MAIN" space
until_ok 10 has_jpegs 4 || fail "the fourth snapshot wrote no picture ($(jpeg_count) in Images)"
save_now
until_ok 20 frames_listed 4 || fail "the good project did not take a fourth frame"
[ "$(md5sum < "$BAD/bad.dax")" = "$(echo "$BEFORE" | awk '$2=="./bad/bad.dax"{print $1"  -"}')" ] ||
  fail "the damaged file was changed"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"
echo "damaged project run passed"
