#!/usr/bin/env bash
# A wide project with a 1280 x 720 test pattern: three presses of Space write three
# 1280 x 720 pictures; the viewer, the camera view, the thumbnails, the frame editor, the
# time-lapse view, the camera chooser's preview and the camera settings show them at 16:9
# with bars; a stroke drawn in the editor lands under the pointer in the saved picture; and
# Export to Workspace writes the movie at 1280 x 720.
#   capture_hd.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" capture_hd
set -E
trap 'fail "stopped at line $LINENO: $BASH_COMMAND"' ERR
export DAX_CAMERA="testsrc:size=1280x720"
P="wide"

# mean <picture>: its mean colour as "r g b" (0..255).
mean() { convert "$1" -format '%[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] %[fx:int(255*mean.b+0.5)]' info:; }
# near <"r g b"> <r> <g> <b> <tolerance>
near() {
  local a=($1)
  for i in 0 1 2; do
    local want=$(( i == 0 ? $2 : i == 1 ? $3 : $4 )) d=$(( a[i] - (i == 0 ? $2 : i == 1 ? $3 : $4) ))
    [ "${d#-}" -le "$5" ] || return 1
  done
}
size_of() { identify -format '%wx%h' "$1"; }
# shows <is|is-not> <what> <colour "r g b"> <tolerance> <shot> <x> <y> <w> <h>: the region's
# mean colour is (or is not) near the colour.
shows() {
  local want="$1" what="$2" colour="$3" tolerance="$4" got
  got=$(mean "$(region "$5" "$6" "$7" "$8" "$9")")
  echo "$what: $got"
  if near "$got" $colour "$tolerance"; then [ "$want" = is ] || fail "$what: $got, like $colour"
  else [ "$want" = is-not ] || fail "$what: $got, not $colour"; fi
}
BAR="30 30 30" CRADLE="227 227 252"

# The new-project question offers the pattern's 1920 x 1080, 1280 x 720 and 640 x 480, the
# largest chosen: the second is taken, after the name, and Return pressed on the size creates
# the project.
launch_new_project "$P" -- alt+s Home Down
snap_frames 3
for f in "$IMAGES"/*.jpg; do
  [ "$(size_of "$f")" = "1280x720" ] || fail "$(basename "$f") is $(size_of "$f"), not 1280x720"
done
save_now
grep -q '<DAXAnimation width="1280" height="720"' "$DAX" || fail "the project file does not keep 1280 x 720: $(head -c 200 "$DAX")"

sleep 0.5
shot capture_hd-three
# The viewer (9, 274) and the camera view (409, 274) are 381 x 284; a 16:9 picture in them is
# 381 x 214.3 from y 308.8 to 523.2, with bars of the viewers' dark (#1E1E1E) above and below.
for view in 9 409; do
  for y in 278 527; do shows is "view at $view, bar at $y" "$BAR" 3 capture_hd-three $(( view + 10 )) $y 361 26; done
  shows is-not "view at $view, picture" "$BAR" 20 capture_hd-three $(( view + 10 )) 320 361 190
done
# Thumbnails: frame k's cell is the middle of the k-th third of the strip; its 64 x 48 place
# holds a 64 x 36 picture, with the cradle (227, 227, 252) above and below it.
for k in 0 1; do
  x=$(( (2 * k + 1) * 800 / 6 - 20 ))
  for y in 97 139; do shows is "thumbnail $k, cradle at $y" "$CRADLE" 12 capture_hd-three $x $y 40 2; done
  shows is-not "thumbnail $k, picture" "$CRADLE" 20 capture_hd-three $x 112 40 16
done

# The frame editor shows frame 0 letterboxed in its 640 x 480 viewer (154, 115): the picture
# is 640 x 360 from viewer y 60 to 420. A red pencil stroke dragged at screen y 250 (viewer
# y 135: 75 up the picture) lands 75 / 360 of the way up the saved picture.
ORIG=$(ls "$IMAGES" | grep '^Image' | sort | head -1)
click 133 120 2
wait_screen capture_hd-editor frameedit
# The editor slides in: it has settled once its viewer's lower bar is in place.
bar_settled() { shot capture_hd-editor; near "$(mean "$(region capture_hd-editor 170 120 600 50)")" $BAR 3; }
until_ok 10 bar_settled || true
for y in 120 540; do shows is "editor, bar at $y" "$BAR" 3 capture_hd-editor 170 $y 600 50; done
click 27 557          # pencil
click 103 475         # red
click 28 352          # brush: width 26
main_geometry
xdotool mousemove --sync "$(screen_px 250)" "$(screen_py 250)" mousedown 1
for x in 330 410 490 570 650; do xdotool mousemove --sync "$(screen_px $x)" "$(screen_py 250)"; sleep 0.03; done
xdotool mouseup 1
sleep 0.3
shot capture_hd-drawn
click 722 39          # done
wait_screen capture_hd-edited snapshot
CK="$IMAGES/ck_$ORIG"
until_ok 10 test -f "$CK" || fail "no ck_ picture"
[ "$(size_of "$CK")" = "1280x720" ] || fail "the edited picture is $(size_of "$CK")"
# The stroke ran over viewer x 96..496: picture column 2 x, row 720 - 150 from the top.
pixel() { convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)] %[fx:int(255*p{'"$2"','"$3"'}.g)] %[fx:int(255*p{'"$2"','"$3"'}.b)]' info:; }
is_red() { set -- $1; [ "$1" -gt 200 ] && [ "$2" -lt 60 ] && [ "$3" -lt 60 ]; }
on=$(pixel "$CK" 600 570)
echo "edited picture at 600,570: $on"
is_red "$on" || fail "the stroke is not under the pointer in the saved picture ($on)"
# Where units over the whole viewer would have put it (row 720 x (1 - 135 / 480) = 517):
# the stroke is 52 pixels wide, so that row is clear of it.
off=$(pixel "$CK" 600 505)
echo "edited picture at 600,505: $off"
is_red "$off" && fail "the stroke landed where the whole viewer maps, not the picture ($off)"

# The time-lapse tab's camera view (471, 380, 239 x 179): 239 x 134.4 from y 402.3 to 536.7.
click 650 584
wait_screen capture_hd-timelapse timelapse
sleep 0.3
shot capture_hd-timelapse
for y in 383 539; do shows is "time-lapse view, bar at $y" "$BAR" 3 capture_hd-timelapse 480 $y 220 17; done
click 450 584
wait_screen capture_hd-back snapshot

# The camera chooser previews the pattern as a snapshot will hold it, and the camera settings
# show the live picture so too: 320 x 180 in their 320 x 240 picture, with two bars of 30
# rows in the viewers' dark.
# bar_pixels <shot> <window>: the window's pixels of the bars' dark.
bar_pixels() {
  eval "$(xdotool getwindowgeometry --shell "$2")"
  convert "$OUT/$1.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage -fill white +opaque '#1E1E1E' \
    -fill black -opaque '#1E1E1E' -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}
expect_bars() {
  local n; n=$(bar_pixels "$1" "$2")
  echo "$1: $n pixels of the bars' dark"
  [ "$n" -ge 18000 ] && [ "$n" -le 20500 ] || fail "$1: the picture has $n pixels of bars, not about 2 x 320 x 30"
}
CHOOSER=$(open_chooser)
sleep 1
shot capture_hd-chooser
expect_bars capture_hd-chooser "$CHOOSER"
keys "$CHOOSER" Escape
until_ok 10 no_window "^Select Camera$" || fail "Cancel did not close the chooser"
open_settings
sleep 1
shot capture_hd-settings
expect_bars capture_hd-settings "$DIALOG"
keys "$DIALOG" Escape
until_ok 10 no_window "^Camera Settings$" || fail "the camera settings stay open"

# Export to Workspace (Ctrl+E) tells when the movie is written.
keys "$MAIN" ctrl+e
ALERT=$(wait_alert)
shot capture_hd-exported
keys "$ALERT" Return
MOVIE=$(find "$HOME/Documents" -name "$P.mov" | head -1)
[ -n "$MOVIE" ] || fail "no movie was exported"
probe=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$MOVIE")
echo "exported $MOVIE: $probe (width,height,frames)"
[ "$(echo "$probe" | cut -d, -f1,2)" = "1280,720" ] || fail "the movie is not at the project's size: $probe"
[ "$(echo "$probe" | cut -d, -f3)" -ge 3 ] || fail "the movie holds $probe"
echo "capture hd run passed"
