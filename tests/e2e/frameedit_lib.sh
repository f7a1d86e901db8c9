# Helpers for the frame editor's end-to-end runs (sourced by tests/e2e/frameedit_*.sh after
# shell_lib.sh): a project of two frames from the test-pattern camera, drags in screen units,
# and pixels of picture files.
export DAX_CAMERA=testsrc
WS="$HOME/Documents/DAX Animation"
P="paint"
DAX="$WS/$P/$P.dax"
IMAGES="$WS/$P/Images"

jpeg_count() { find "$IMAGES" -maxdepth 1 -name 'Image*.jpg' | wc -l; }
has_jpegs() { [ "$(jpeg_count)" -eq "$1" ]; }
px() { awk -v a="$AX" -v w="$AW" -v x="$1" 'BEGIN{printf "%d", a + x * w / 800}'; }
py() { awk -v a="$AY" -v h="$AH" -v y="$1" 'BEGIN{printf "%d", a + (600 - y) * h / 600}'; }
# drag <x0> <y0> <x1> <y1>: a press, a few moves and a release, in screen units.
drag() {
  main_geometry
  xdotool mousemove --sync "$(px "$1")" "$(py "$2")" mousedown 1
  local i
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --sync "$(px $(( $1 + ($3 - $1) * i / 6 )))" "$(py $(( $2 + ($4 - $2) * i / 6 )))"
    sleep 0.03
  done
  xdotool mouseup 1
}
# The RGB of a picture file's pixel as "r g b".
pixel() { convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)] %[fx:int(255*p{'"$2"','"$3"'}.g)] %[fx:int(255*p{'"$2"','"$3"'}.b)]' info:; }
is_red() { set -- $1; [ "$1" -gt 200 ] && [ "$2" -lt 60 ] && [ "$3" -lt 60 ]; }
records_at_least() { [ $(( $(stat -c %s "$1" 2>/dev/null || echo 0) / 32 )) -ge "$2" ]; }

# A new project of two captured frames, shown on the capture screen.
make_two_frames() {
  start_app
  choose_workspace
  wait_main
  wait_screen frameedit-splash splash
  # the editor's points below are those of a 4:3 picture
  create_project "$P" "${SMALLEST_SIZE_KEYS[@]}"
  for n in 1 2; do
    keys "$MAIN" space
    until_ok 10 has_jpegs "$n" || fail "snapshot $n wrote no picture"
  done
}
