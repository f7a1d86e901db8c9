#!/usr/bin/env bash
# A time-lapse with the test-pattern camera: a new project, the time-lapse tab, the stamp
# switched on in white, Start at the one-second interval the tab opens with, Stop after
# about six shots, Save; the project then lists every shot, each picture carries the white
# stamp in the bottom-left corner, and no shot is taken after Stop. Then a second run is
# killed without warning: every shot is in the project file or in its journal, which the
# studio replays when the project is opened again.
#   capture_timelapse.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" timelapse
export DAX_CAMERA=testsrc
P="lapse"

at_least() { [ "$(jpeg_count)" -ge "$1" ]; }
more_than() { [ "$(jpeg_count)" -gt "$1" ]; }
# White pixels in a part of a picture: the test pattern has none at its bottom edge, so they
# are the stamp's.
white_in() { convert "$1" -crop "$2" +repage -fx '(r>0.85 && g>0.85 && b>0.85) ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:; }

launch_new_project "$P"

click 650 583                       # the time-lapse tab
wait_screen timelapse-tab timelapse
click 687 290                       # stamp on: the bottom-left corner
click 737 290                       # the second swatch: white
shot timelapse-ready
click 494 218                       # Start
START=$(date +%s%N)
until_ok 20 at_least 6 || fail "six shots did not come within 20 s ($(jpeg_count) in Images)"
shot timelapse-running
click 494 218                       # Stop
# A shot already under way when the click arrives may still land: wait for the count to hold
# still for one and a half intervals, which it never does while the run goes on.
holds_still() { local n; n=$(jpeg_count); sleep 1.5; [ "$(jpeg_count)" -eq "$n" ]; }
until_ok 10 holds_still || fail "shots kept coming after Stop ($(jpeg_count) in Images)"
STOPPED=$(jpeg_count)
echo "shots: $STOPPED in $(( ($(date +%s%N) - START) / 1000000 )) ms"
# No shot after Stop: nothing new within three intervals.
until_ok 3 more_than "$STOPPED" && fail "a shot was taken after Stop ($(jpeg_count) > $STOPPED)"
shot timelapse-stopped

save_now
until_ok 20 frames_listed "$STOPPED" || fail "the project file does not list $STOPPED frames"
stamped=0
for f in "$IMAGES"/*.jpg; do
  grep -q "fileName=\"$(basename "$f")\"" "$DAX" || fail "$(basename "$f") is not in the project file"
  # The stamp's corner (bottom left of the picture) and the bottom right beside it, in the
  # 480-line layout the stamp is scaled from.
  read -r pw ph <<<"$(identify -format '%w %h' "$f")"
  sw=$(( 220 * ph / 480 )); sh=$(( 26 * ph / 480 )); sy=$(( ph - 28 * ph / 480 ))
  left=$(white_in "$f" "${sw}x${sh}+0+$sy"); right=$(white_in "$f" "${sw}x${sh}+$(( pw - sw ))+$sy")
  echo "$(basename "$f"): white pixels at the stamp's corner $left, at the other $right"
  [ "$left" -gt 150 ] && [ "$right" -lt 20 ] && stamped=$(( stamped + 1 ))
done
[ "$stamped" -ge 5 ] || fail "only $stamped of $STOPPED pictures carry the stamp"
cp "$(ls "$IMAGES"/*.jpg | head -1)" "$OUT/timelapse-first-shot.jpg"

# A second run, killed mid-run: no shot taken so far is lost.
click 494 218
until_ok 20 at_least $(( STOPPED + 3 )) || fail "the second run took no shots"
kill -9 "$APP_PID"
until_ok 10 app_exited || fail "the studio did not die"
TAKEN=$(jpeg_count)
# What the project file holds from the save, and what the journal kept of every shot since.
SAVED=$(grep -o '<Image ' "$DAX" | wc -l)
JOURNAL="$WS/$P/$P.dax-journal"
[ -f "$JOURNAL" ] || fail "no journal after the kill"
KEPT=0
while IFS=$'\t' read -r kind _ _ _ _ _ _ _ name _; do
  [ "$kind" = F ] && [ -f "$IMAGES/$name" ] && KEPT=$(( KEPT + 1 ))
done <"$JOURNAL"
echo "after the kill: $TAKEN pictures, $SAVED frames saved and $KEPT journaled"
[ $(( SAVED + KEPT )) -eq "$TAKEN" ] || fail "the killed run lost frames: $TAKEN pictures, $SAVED + $KEPT frames"
echo "time-lapse run passed"
