#!/usr/bin/env bash
# Short play and looping in the real program: ten frames captured from the test-pattern
# camera at 2 frames a second, then View › Short Play (Ctrl+Shift+P) on the capture tab: the
# camera view shows the last six frames in turn, then the live picture again, and the
# playhead is back on the last frame. Then View › Loop Playback (Ctrl+L), kept in
# DAXSettings.txt, and a play that is still running past the project's end.
#   timeline_short_play.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" shortplay
export DAX_CAMERA=testsrc

camera_of() { region "$1" 415 280 369 272; }   # the camera view, a little inside its edges
viewer_of() { region "$1" 15 280 369 272; }    # the viewer, likewise
launch_new_project short
snap_frames 10

# Two frames a second: the frame-rate field (13, 165, 44 x 25), "2" and Return.
click 35 177
sleep 0.3
keys "$MAIN" 2 Return
# The pointer rests over the camera view, which has no tool-tip to cover the info area.
main_geometry
xdotool mousemove "$(screen_px 600)" "$(screen_py 400)"
sleep 0.5
save_now
until_ok 10 grep -q 'visibleTime="500"' "$DAX" || fail "the frames were not re-timed to 500 ms"

# The info area's first line ("N/10 frames") for every frame, stepped to with the arrows.
frames_line() { region "$1" 280 184 106 20; }
line_of() {  # line_of <shot>: the frame whose info line the shot shows, or -1
  local k line; line=$(frames_line "$1")
  for k in 0 1 2 3 4 5 6 7 8 9; do
    differs "$line" "$T/line$k.png" 0.002 || { echo "$k"; return; }
  done
  echo -1
}
for k in 9 8 7 6 5 4 3 2 1 0; do
  sleep 0.3
  shot "sp-step-$k"
  cp "$(frames_line "sp-step-$k")" "$T/line$k.png"
  if [ "$k" -gt 0 ]; then keys "$MAIN" Left; fi
done
for k in 1 2 3 4 5 6 7 8 9; do keys "$MAIN" Right; done
sleep 0.3
shot sp-before
[ "$(line_of sp-before)" = 9 ] || fail "the arrows did not bring the playhead back to the last frame"
differs "$T/line8.png" "$T/line9.png" 0.002 || fail "the info area reads the same on frames 8 and 9"

# Before: the camera view is live, and it is not the viewer's picture.
shot sp-live-a; sleep 0.3; shot sp-live-b
differs "$(camera_of sp-live-a)" "$(camera_of sp-live-b)" 0.01 || fail "the camera view is not live"
LIVE_GAP=$(rmse "$(camera_of sp-live-b)" "$(viewer_of sp-live-b)")
echo "camera view against the viewer, live: $LIVE_GAP"

# Short play: six frames of 500 ms, frames 4 to 9. The camera view shows what the viewer
# shows, frame after frame.
keys "$MAIN" ctrl+shift+p
START=$(date +%s%N)
ms() { echo $(( ($(date +%s%N) - START) / 1000000 )); }
seen=""
n=0
while [ "$(ms)" -lt 2700 ]; do
  shot "sp-during-$n"
  at=$(ms)
  k=$(line_of "sp-during-$n")
  gap=$(rmse "$(camera_of "sp-during-$n")" "$(viewer_of "sp-during-$n")")
  echo "short play shot $n by $at ms: frame $k, camera view against the viewer $gap"
  [ "$k" -ge 4 ] || fail "shot $n of the short play is not on one of the last six frames"
  awk -v g="$gap" -v l="$LIVE_GAP" 'BEGIN{exit !(g < 0.002 && g < l / 4)}' ||
    fail "shot $n: the camera view does not show the short play's frame"
  seen="$seen $k"
  n=$(( n + 1 ))
done
# The shots are taken as fast as the machine allows: the first lands early in the short play
# (frame 4, or a later one on a busy machine), and the frames only ever move on.
first=$(echo $seen | cut -d' ' -f1)
[ "$first" -le 6 ] || fail "the short play's first shot is on frame $first, not near frame 4"
prev=-1
for k in $seen; do [ "$k" -ge "$prev" ] || fail "the short play went back (frames$seen)"; prev=$k; done
[ "$(echo $seen | tr ' ' '\n' | sort -u | wc -l)" -ge 2 ] || fail "the short play did not move on (frames$seen)"

# Over after three seconds: the live picture again, and the playhead on the last frame.
over() { [ "$(ms)" -ge 3600 ]; }
until_ok 10 over
shot sp-after-a; sleep 0.3; shot sp-after-b
differs "$(camera_of sp-after-a)" "$(camera_of sp-after-b)" 0.01 || fail "the camera view is not live after the short play"
[ "$(line_of sp-after-b)" = 9 ] || fail "the playhead is not back on the last frame after the short play"

# Loop Playback: a check item whose state the launch preferences keep.
grep -q '^\$LOOP_PLAYBACK 0$' "$WS/DAXSettings.txt" || fail "looping is on at first"
keys "$MAIN" ctrl+l
until_ok 10 grep -q '^\$LOOP_PLAYBACK 1$' "$WS/DAXSettings.txt" || fail "Ctrl+L did not switch looping on"

# Playing from the last frame starts at frame 0 and would end after 5 s; looped, the viewer
# still changes at 6 s and after.
keys "$MAIN" Return
PLAY=$(date +%s%N)
past() { [ $(( ($(date +%s%N) - PLAY) / 1000000 )) -ge "$1" ]; }
until_ok 10 past 5900
shot sp-loop-a
until_ok 5 past 6700
shot sp-loop-b
ka=$(line_of sp-loop-a); kb=$(line_of sp-loop-b)
echo "looped playback: frame $ka at 5.9 s, frame $kb at 6.7 s"
# Without looping it would stand on the last frame from 5 s on.
[ "$ka" -ge 0 ] && [ "$ka" -le 3 ] || fail "at 5.9 s playback is not early in a second pass (frame $ka)"
[ "$kb" -gt "$ka" ] || fail "at 6.7 s the looped playback has not moved on (frame $kb)"
keys "$MAIN" Return
keys "$MAIN" ctrl+l
until_ok 10 grep -q '^\$LOOP_PLAYBACK 0$' "$WS/DAXSettings.txt" || fail "Ctrl+L did not switch looping off"
app_running || fail "the program quit"
echo "short play run passed"
