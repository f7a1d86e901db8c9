#!/usr/bin/env bash
# Reordering and playing back in the real program: twelve frames captured from the
# test-pattern camera, frames 0 and 1 dragged after frame 3 on the strip, the saved order
# checked, then playback: the playhead moves while it plays and stops at the end.
#   timeline_reorder_play.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" timeline
export DAX_CAMERA=testsrc

# The frames' picture names in the order the project file lists them.
saved_order() { grep -o 'fileName="[^"]*"' "$DAX" | sed 's/fileName="\(.*\)"/\1/' | tr '\n' ' '; }

launch_new_project reel
snap_frames 12

# Select all (the whole project fills the strip: 12 cells of 66.7 units), then frame 0
# alone, then Shift-click frame 1.
keys "$MAIN" ctrl+a
sleep 0.3
LANE_Y=120
click 33 $LANE_Y
main_geometry
xdotool mousemove --sync "$(screen_px 100)" "$(screen_py $LANE_Y)"
xdotool keydown shift click 1 keyup shift
save_now
until_ok 20 frames_listed 12 || fail "the project file does not list twelve frames"
BEFORE=($(saved_order))
[ "${#BEFORE[@]}" -eq 12 ] || fail "expected 12 names, got ${#BEFORE[@]}"

# Drag the two frames by frame 0 over the right half of frame 3 (x 200..266).
xdotool mousemove --sync "$(screen_px 33)" "$(screen_py $LANE_Y)" mousedown 1
for x in 60 120 180 250; do
  xdotool mousemove --sync "$(screen_px $x)" "$(screen_py $LANE_Y)"
  sleep 0.05
done
shot timeline-dragging
xdotool mouseup 1
sleep 0.3
shot timeline-dropped
save_now
expected="${BEFORE[2]} ${BEFORE[3]} ${BEFORE[0]} ${BEFORE[1]} ${BEFORE[*]:4} "
reordered() { [ "$(saved_order)" = "$expected" ]; }
until_ok 15 reordered || fail "saved order is [$(saved_order)], expected [$expected]"
echo "saved order after the drag: $(saved_order)"

# Playback from the first frame: the info area and the viewer change while it plays,
# and nothing changes any more once it has reached the end.
click 141 240   # first frame
sleep 0.3
shot timeline-start
click 199 240   # play
sleep 0.4
shot timeline-playing
INFO_START=$(region timeline-start 265 169 121 35)
INFO_PLAYING=$(region timeline-playing 265 169 121 35)
differs "$INFO_PLAYING" "$INFO_START" 0.01 || fail "the playhead did not move during playback"
sleep 2
shot timeline-end-a
sleep 0.5
shot timeline-end-b
INFO_A=$(region timeline-end-a 265 169 121 35)
INFO_B=$(region timeline-end-b 265 169 121 35)
differs "$INFO_A" "$INFO_B" 0.001 && fail "playback did not stop at the end"
differs "$INFO_A" "$INFO_PLAYING" 0.01 || fail "the end looks like the middle of playback"
app_running || fail "the program quit"
echo "timeline run passed"
