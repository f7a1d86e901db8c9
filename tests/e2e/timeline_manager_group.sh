#!/usr/bin/env bash
# Grouping on the timeline manager tab in the real program: six frames captured from the
# test-pattern camera, frames 1 to 3 selected on the strip, the tab's group button pressed,
# the group's cradle looked for on the strip and the group looked for in the saved file; then
# the last frame's duration typed into the tab's duration field; last, Delete on the tab with
# one frame selected (no question) and with the group's three (the delete question first).
#   timeline_manager_group.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" manager
export DAX_CAMERA=testsrc

# pixel <shot> <x> <y>: "r g b" (0..255) at a point of the 800 x 600 screen (y up).
pixel() {
  local area
  area=$(area_of "$1")
  convert "$area" -crop "1x1+$2+$(( 599 - $3 ))" +repage -depth 8 txt:- |
    sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}
# The group's cradle is brown (red well above blue); a lone frame's is pale lavender.
brown() { set -- $(pixel "$1" "$2" "$3"); [ "$1" -gt $(( $3 + 40 )) ]; }
lavender() { set -- $(pixel "$1" "$2" "$3"); [ "$3" -gt 220 ] && [ "$1" -gt 180 ]; }
clip_ids() { grep -o '<Image clip_id="[0-9]*"' "$DAX" | sed 's/.*="\(.*\)"/\1/' | tr '\n' ' '; }

launch_new_project grouped
snap_frames 6

# The whole project fills the strip (six cells of 133 units); frame 1, then Shift-click frame 3.
keys "$MAIN" ctrl+a
LANE_Y=120
click 200 $LANE_Y
main_geometry
xdotool mousemove --sync "$(screen_px 466)" "$(screen_py $LANE_Y)"
xdotool keydown shift click 1 keyup shift

click 750 583   # the Timeline tab
wait_screen manager-tab timeline
shot manager-selected
click 476 289   # group
# Frame 5 alone, so the group shows its own cradle rather than the selection's colour.
click 733 $LANE_Y
# Off the strip, so that no tool-tip covers it.
main_geometry
xdotool mousemove "$(screen_px 560)" "$(screen_py 330)"
# Between the thumbnails (each 63 units wide in the middle of its 133-unit cell) the cradle shows.
CRADLE_Y=105
GAPS_IN=(145 255 280 520) GAP_OUT=(15 120 545 660)
shown_grouped() {
  local x
  shot manager-grouped
  for x in "${GAPS_IN[@]}"; do brown manager-grouped "$x" $CRADLE_Y || return 1; done
  for x in "${GAP_OUT[@]}"; do lavender manager-grouped "$x" $CRADLE_Y || return 1; done
}
describe() { local x; for x in "$@"; do printf '%s: %s; ' "$x" "$(pixel manager-grouped "$x" $CRADLE_Y)"; done; }
until_ok 10 shown_grouped ||
  fail "no group cradle under frames 1-3 only (in: $(describe "${GAPS_IN[@]}") out: $(describe "${GAP_OUT[@]}"))"
echo "cradle in the group: $(describe "${GAPS_IN[@]}")"
echo "cradle outside it: $(describe "${GAP_OUT[@]}")"

# The duration field: frame 5 alone, typed to half a second.
click 689 409
focus "$MAIN"; xdotool type --delay 30 "0.5"
keys "$MAIN" Return

save_now
until_ok 20 frames_listed 6 || fail "the project file does not list six frames"
IDS=($(clip_ids))
[ "${#IDS[@]}" -eq 6 ] || fail "expected 6 frames in the file, got ${#IDS[@]}"
G=${IDS[1]}
[ "$G" != 0 ] || fail "frame 1 is in no group: ${IDS[*]}"
[ "${IDS[*]}" = "0 $G $G $G 0 0" ] || fail "frames' groups are [${IDS[*]}], expected [0 $G $G $G 0 0]"
grep -q "<Clip id=\"$G\"" "$DAX" || fail "the file has no clip $G"
echo "saved groups: ${IDS[*]}"
TIMES=$(grep -o 'visibleTime="[0-9]*"' "$DAX" | sed 's/.*="\(.*\)"/\1/' | tr '\n' ' ')
[ "$TIMES" = "100 100 100 100 100 500 " ] || fail "frame durations are [$TIMES], expected frame 5 at 500 ms"
echo "saved durations: $TIMES"

# Delete on the tab: one frame goes without a question; two are asked about first.
keys "$MAIN" Delete
save_now
until_ok 20 frames_listed 5 || fail "Delete with one frame selected did not delete it at once"
no_alert || fail "Delete with one frame selected asked first"
# Five frames of 100 ms fill the strip now (cells of 160 units); a click on the group selects
# its three frames.
click 400 $LANE_Y
keys "$MAIN" Delete
ALERT=$(wait_alert)
shot manager-delete-question
keys "$ALERT" Return
until_ok 20 no_alert || fail "the delete question stays open"
save_now
until_ok 20 frames_listed 2 || fail "the group's three frames were not deleted after the question"
IDS=($(clip_ids))
[ "${IDS[*]}" = "0 0" ] || fail "frames left: groups [${IDS[*]}], expected [0 0]"
echo "deleted: one frame at once, a group of three after the question"
app_running || fail "the program quit"
echo "manager group run passed"
