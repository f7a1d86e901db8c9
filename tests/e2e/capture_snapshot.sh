#!/usr/bin/env bash
# Capturing with the test-pattern camera: a new project, three presses of Space on the
# capture tab, the three pictures in Images, their thumbnails in the strip, the onion skin
# over the live picture, and the project file listing the three frames.
#   capture_snapshot.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" capture
export DAX_CAMERA=testsrc
WS="$HOME/Documents/DAX Animation"
P="film"
IMAGES="$WS/$P/Images"

jpeg_count() { find "$IMAGES" -maxdepth 1 -name '*.jpg' | wc -l; }
has_jpegs() { [ "$(jpeg_count)" -eq "$1" ]; }
# The camera view (409, 274, 381 x 284), a little inside its edges.
camera_of() { region "$1" 415 280 369 272; }
strip_of() { region "$1" 0 96 800 52; }

start_app
choose_workspace
wait_main
wait_screen capture-splash splash
click 206 341
DIALOG=$(wait_window "^Create New Project$")
type_text "$DIALOG" "$P"
smallest_frame_size "$DIALOG"  # the views' regions below are those of a 4:3 picture
keys "$DIALOG" Return
until_ok 20 test -f "$WS/$P/$P.dax" || fail "project not created"
wait_screen capture-empty snapshot

# The live picture moves: two shots a moment apart differ in the camera view.
shot capture-live-a; sleep 0.3; shot capture-live-b
differs "$(camera_of capture-live-a)" "$(camera_of capture-live-b)" 0.01 || fail "the camera view is not live"
EMPTY_STRIP=$(strip_of capture-empty)

for n in 1 2 3; do
  keys "$MAIN" space
  until_ok 10 has_jpegs "$n" || fail "snapshot $n wrote no picture ($(jpeg_count) in Images)"
done
sleep 0.5
shot capture-three
# Three thumbnails: the whole project fits the strip, so frame k's cell is the k-th third of
# it; the middle of every cell changed from the empty strip.
STRIP=$(strip_of capture-three)
for k in 0 1 2; do
  cell="$T/cell$k.png"; empty="$T/empty$k.png"
  x=$(( (2 * k + 1) * 800 / 6 - 30 ))
  convert "$STRIP" -crop "60x40+$x+6" +repage "$cell"
  convert "$EMPTY_STRIP" -crop "60x40+$x+6" +repage "$empty"
  echo "thumbnail $k: $(rmse "$cell" "$empty")"
  differs "$cell" "$empty" 0.1 || fail "no thumbnail for frame $k in the strip"
done

# The onion skin at full opacity hides the live picture: the view stops moving and shows
# the last frame. The slider (640, 180, 104 x 12) is dragged to its right end.
main_geometry
px() { awk -v a="$AX" -v w="$AW" -v x="$1" 'BEGIN{printf "%d", a + x * w / 800}'; }
py() { awk -v a="$AY" -v h="$AH" -v y="$2" 'BEGIN{printf "%d", a + (600 - y) * h / 600}'; }
xdotool mousemove --sync "$(px 650)" "$(py 0 186)" mousedown 1
xdotool mousemove --sync "$(px 700)" "$(py 0 186)" mousemove --sync "$(px 790)" "$(py 0 186)" mouseup 1
sleep 0.3
shot capture-onion-full-a; sleep 0.3; shot capture-onion-full-b
A=$(camera_of capture-onion-full-a); B=$(camera_of capture-onion-full-b)
differs "$A" "$B" 0.01 && fail "the onion skin at full opacity does not cover the live picture"
LAST=$(ls -t "$IMAGES"/*.jpg | head -1)
convert "$LAST" -resize 381x284\! -crop 369x272+6+6 +repage "$T/last.png"
echo "onion vs last frame: $(rmse "$A" "$T/last.png")"
differs "$A" "$T/last.png" 0.08 && fail "the onion skin does not show the last frame"

# Back to a third: the live picture moves under the onion skin again.
xdotool mousemove --sync "$(px 650)" "$(py 0 186)" mousedown 1
xdotool mousemove --sync "$(px 670)" "$(py 0 186)" mouseup 1
sleep 0.3
shot capture-onion; sleep 0.3; shot capture-onion-b
differs "$(camera_of capture-onion)" "$(camera_of capture-onion-b)" 0.005 || fail "no live picture under the onion skin"

# The autosave writes the project file within 10 s; it lists the three pictures.
listed() { [ "$(grep -o '<Image ' "$WS/$P/$P.dax" | wc -l)" -eq 3 ]; }
until_ok 25 listed || fail "the project file does not list three frames"
for f in "$IMAGES"/*.jpg; do
  grep -q "fileName=\"$(basename "$f")\"" "$WS/$P/$P.dax" || fail "$(basename "$f") is not in the project file"
done
echo "capture run passed"
