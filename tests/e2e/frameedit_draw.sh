#!/usr/bin/env bash
# Drawing on a frame in the real program: two frames captured from the test-pattern camera,
# frame 1 opened in the editor by a double click, a thick red pencil stroke and a filled
# rectangle dragged with the mouse, one undo (the rectangle goes), done; then the "ck_"
# picture holds the stroke and not the rectangle, the original is unchanged, and the saved
# project file names the "ck_" picture.
#   frameedit_draw.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" frameedit
[ -n "${DAX_E2E_TRACE:-}" ] && set -x
source "$(dirname "$0")/frameedit_lib.sh"

make_two_frames
ORIG=$(ls "$IMAGES" | grep '^Image' | sort | head -1)
HIST="${ORIG%.jpg}.slg"
cp "$IMAGES/$ORIG" "$T/original.jpg"

# The first frame's cell on the strip, double-clicked.
click 60 120 2
wait_screen frameedit-editor frameedit

# Pencil, red, a wide brush; a stroke across the lower half of the viewer (154..794 x 115..595).
click 27 557          # pencil
click 103 475         # red
click 28 352          # brush slider half way: width 26
drag 250 250 650 250
until_ok 10 records_at_least "$WS/$P/Data/h_$HIST" 3 || fail "the stroke was not recorded"
# Rectangle tool, filled, in the upper half.
click 91 557          # rectangle
click 29 297          # fill
drag 300 420 500 540
shot frameedit-drawn
# One undo takes the rectangle away.
click 686 97
sleep 0.3
shot frameedit-undone
# Done: back to the capture screen, the picture saved as ck_.
click 722 39
wait_screen frameedit-back snapshot
CK="$IMAGES/ck_$ORIG"
until_ok 10 test -f "$CK" || fail "no ck_ picture"
keys "$MAIN" ctrl+s
names_ck() { grep -q "fileName=\"ck_$ORIG\"" "$DAX"; }
until_ok 15 names_ck || fail "the project file does not name ck_$ORIG: $(grep -o 'fileName="[^"]*"' "$DAX" | tr '\n' ' ')"
grep -q "origFileName=\"$ORIG\"" "$DAX" || fail "the original name is gone from the project file"

# Editor (x, y) -> image pixel (col, row): the picture is 640 x 480 units over W x H pixels.
read -r W H <<< "$(identify -format '%w %h' "$CK")"
col() { echo $(( $1 * W / 640 )); }
row() { echo $(( (480 - $2) * H / 480 )); }
# The stroke ran at screen y 250 = viewer y 135, x 96..496; the rectangle covered
# viewer x 146..346, y 305..425.
ON_STROKE=$(pixel "$CK" "$(col 300)" "$(row 300 135)")
is_red "$ON_STROKE" || fail "the stroke is not in the saved picture (got $ON_STROKE)"
IN_RECT=$(pixel "$CK" "$(col 246)" "$(row 246 365)")
WAS=$(pixel "$T/original.jpg" "$(col 246)" "$(row 246 365)")
is_red "$IN_RECT" && ! is_red "$WAS" && fail "the undone rectangle is in the saved picture ($IN_RECT)"
set -- $IN_RECT; a=($WAS)
[ $(( ($1 - a[0]) * ($1 - a[0]) + ($2 - a[1]) * ($2 - a[1]) + ($3 - a[2]) * ($3 - a[2]) )) -lt 1200 ] \
  || fail "inside the undone rectangle the picture changed: $IN_RECT, was $WAS"
cmp -s "$IMAGES/$ORIG" "$T/original.jpg" || fail "the original picture changed"
app_running || fail "the program quit"
echo "frame editor run passed: stroke $ON_STROKE, rectangle area $IN_RECT (was $WAS)"
