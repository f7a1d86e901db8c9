#!/usr/bin/env bash
# Import through the real program's import dialog: three PNGs chosen at once from the
# Pictures folder (where the dialog opens), then a short movie with sound typed into the
# location field. The strip must show the pictures' colours, and the saved project file
# must list the frames in order with their durations, the movie's group and its sound track,
# which starts with the movie's first frame, in the project file and in the exported movie.
#   import_dialog.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" import
WS="$HOME/Documents/DAX Animation"
P="imports"
DAX="$WS/$P/$P.dax"
IMAGES="$WS/$P/Images"
PICS="$HOME/Pictures"
MOVIE="$T/moving/walk.mov"
mkdir -p "$PICS" "$T/moving"

# Fixtures: solid red, green and blue pictures, named so that the dialog lists them in that
# order, and one second of a test pattern at 5 fps with a tone.
ff() { ffmpeg -nostdin -v error -y "$@" || fail "ffmpeg could not make a fixture"; }
ff -f lavfi -i color=c=0xF00000:s=320x240 -frames:v 1 "$PICS/a-red.png"
ff -f lavfi -i color=c=0x00E000:s=320x240 -frames:v 1 "$PICS/b-green.png"
ff -f lavfi -i color=c=0x0000F0:s=320x240 -frames:v 1 "$PICS/c-blue.png"
ff -f lavfi -i testsrc=size=320x240:rate=5:duration=1 -f lavfi -i sine=frequency=440:duration=1 \
   -pix_fmt yuv420p -c:a aac "$MOVIE"

jpeg_count() { find "$IMAGES" -maxdepth 1 -name 'Image*.jpg' | wc -l; }
has_jpegs() { [ "$(jpeg_count)" -eq "$1" ]; }
# Share (0..1) of the strip's pixels near a colour; the strip is the lane of thumbnails.
strip_share() {  # strip_share <shot> <#rrggbb>
  local area out="$T/$1-strip.png"
  area=$(area_of "$1")
  convert "$area" -crop "800x70+0+$(( 600 - 155 ))" +repage "$out"
  convert "$out" -fuzz 18% -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
    -format '%[fx:mean]' info:
}
above() { awk -v v="$1" -v t="$2" 'BEGIN{exit !(v > t)}'; }
saved() { [ -f "$DAX" ] && [ "$(grep -o '<Image ' "$DAX" | wc -l)" -eq "$1" ]; }
# One attribute of every frame, in file order (the writer wraps long elements).
attr() { tr '\n' ' ' <"$DAX" | grep -o "<Image [^>]*" | sed -n "s/.*[[:space:]]$1=\"\([^\"]*\)\".*/\1/p"; }

start_app
choose_workspace
wait_main
wait_screen import-splash splash
create_project "$P"
shot import-before
for c in '#F00000' '#00E000' '#0000F0'; do
  s=$(strip_share import-before "$c")
  above "$s" 0.02 && fail "the empty strip already shows $c ($s)"
done

# The three pictures: the dialog opens in Pictures; select everything and confirm.
keys "$MAIN" ctrl+i
CHOOSER=$(wait_window "^Import$")
sleep 0.5
shot import-dialog
keys "$CHOOSER" ctrl+a
keys "$CHOOSER" Return
until_ok 20 no_window "^Import$" || fail "the import dialog stays open"
until_ok 20 has_jpegs 3 || fail "three pictures gave $(jpeg_count) images"

# The movie, by its path.
keys "$MAIN" ctrl+i
CHOOSER=$(wait_window "^Import$")
keys "$CHOOSER" ctrl+l
focus "$CHOOSER"; xdotool type --delay 0 "$MOVIE"
keys "$CHOOSER" Return
until_ok 20 no_window "^Import$" || fail "the import dialog stays open after the movie"
until_ok 30 has_jpegs 8 || fail "the movie's five frames did not arrive ($(jpeg_count) images)"
until_ok 20 test -f "$WS/$P/Audio/Audio00000.mov" || fail "the movie's sound was not written"
no_alert || fail "an alert came up"

# Everything shows in the strip once the document has drawn again.
strip_ok() {
  shot import-after
  for c in '#F00000' '#00E000' '#0000F0'; do
    above "$(strip_share import-after "$c")" 0.01 || return 1
  done
}
until_ok 10 strip_ok || fail "the strip does not show the three pictures"
echo "strip shares: red $(strip_share import-after '#F00000') green $(strip_share import-after '#00E000') blue $(strip_share import-after '#0000F0')"

keys "$MAIN" ctrl+s
until_ok 20 saved 8 || fail "the saved project does not list eight frames"
names=($(attr fileName))
times=($(attr visibleTime))
clips=($(attr clip_id))
# Image names end in the image counter: 1, 2, 3 for the pictures, 4..8 for the movie.
for i in $(seq 0 7); do
  [[ "${names[$i]}" =~ ^Image[0-9a-f]+$(( i + 1 ))\.jpg$ ]] || fail "frame $i is ${names[$i]}"
done
[ "${times[*]}" = "100 100 100 200 200 200 200 200" ] || fail "durations are ${times[*]}"
[ "${clips[0]}${clips[1]}${clips[2]}" = "000" ] || fail "single pictures were grouped: ${clips[*]}"
for i in 4 5 6 7; do [ "${clips[$i]}" = "${clips[3]}" ] || fail "the movie's frames are not one group: ${clips[*]}"; done
[ "${clips[3]}" != "0" ] || fail "the movie's frames are not grouped"
grep -q 'audioMovieFile="Audio00000.mov"' "$DAX" || fail "no audio track for the movie's sound"
# The movie's sound starts where its first frame (the fourth) starts.
first_start=$(( times[0] + times[1] + times[2] ))
track_start=$(tr '\n' ' ' <"$DAX" | grep -o '<AudioFile [^>]*' | sed -n 's/.*[[:space:]]startTime="\([^"]*\)".*/\1/p')
[ "$track_start" = "$first_start" ] || fail "the sound starts at ${track_start} ms, its first frame at ${first_start} ms"
# In the export the tone is heard from there on, and not before: the first loud sample of the
# sound, decoded at 8 kHz, is within 25 ms of the first frame's start.
"$APP" --export "$WS/$P" --output "$T/export.mov" 2>"$T/export.log" || { cat "$T/export.log" >&2; fail "the export failed"; }
ffmpeg -nostdin -v error -i "$T/export.mov" -map 0:a:0 -ac 1 -ar 8000 -f s16le "$T/export.pcm" ||
  fail "the export has no sound to decode"
loud_at=$(od -An -v -td2 -w2 "$T/export.pcm" | awk '!found { v = $1 < 0 ? -$1 : $1; if (v > 2000) { print int(NR * 1000 / 8000); found = 1 } }')
[ -n "$loud_at" ] || fail "the exported sound is silent"
echo "sound: track starts at $track_start ms, first frame at $first_start ms, export loud from $loud_at ms"
[ $(( loud_at - first_start )) -le 25 ] && [ $(( first_start - loud_at )) -le 25 ] ||
  fail "the exported tone starts at $loud_at ms, not at $first_start ms"
# Each saved picture is at the project's size and holds its source's colour.
# The middle of the picture: a 4:3 source in a project of another shape has bars beside it.
px() { convert "$IMAGES/$1" -gravity center -crop 50%x50%+0+0 +repage -resize 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
read -r r g b <<<"$(px "${names[0]}")"; [ "$r" -gt 200 ] && [ "$g" -lt 40 ] || fail "first frame is $r $g $b, not red"
read -r r g b <<<"$(px "${names[1]}")"; [ "$g" -gt 190 ] && [ "$r" -lt 40 ] || fail "second frame is $r $g $b, not green"
read -r r g b <<<"$(px "${names[2]}")"; [ "$b" -gt 200 ] && [ "$g" -lt 40 ] || fail "third frame is $r $g $b, not blue"
# The project's size: the one its file records, 640 x 480 when it records none.
want=$(sed -n 's/.*<DAXAnimation width="\([0-9]*\)" height="\([0-9]*\)".*/\1x\2/p' "$DAX")
size=$(identify -format '%wx%h' "$IMAGES/${names[5]}")
[ "$size" = "${want:-640x480}" ] || fail "imported frames are $size, the project's size is ${want:-640x480}"

# The dialog keeps its choice for pictures of another shape. The pictures above went in whole,
# with bars beside them; a picture imported with "Fill the frame" chosen covers the frame to its
# edges, and so does the next one, after a restart, with the dialog left as it opens. A chooser
# cancelled after the choice was changed keeps nothing.
edge() { convert "$IMAGES/$1" -gravity West -crop 2%x50%+0+0 +repage -resize 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
read -r r g b <<<"$(edge "${names[0]}")"; [ $(( r + g + b )) -lt 40 ] || fail "the first picture has no bar beside it: $r $g $b"
CONFIG="$XDG_CONFIG_HOME/dax-animation/daxanimation-app.config"
kept_shape() { tr -d ' \n\t' <"$CONFIG" | grep -o '<key>IMPORT_SHAPE</key><string>[a-z]*</string>' | sed 's/.*<string>\(.*\)<\/string>/\1/'; }
# import_path <file> [key...]: one picture imported, the keys pressed in the dialog first;
# NEW is the name of the image it became.
import_path() {
  local file="$1" chooser before count; shift
  before=$(ls "$IMAGES"); count=$(jpeg_count)
  keys "$MAIN" ctrl+i
  chooser=$(wait_window "^Import$")
  if [ $# -gt 0 ]; then keys "$chooser" "$@"; fi
  shot "import-choice-$(basename "$file" .png)"
  keys "$chooser" ctrl+l
  focus "$chooser"; xdotool type --delay 0 "$file"
  keys "$chooser" Return
  until_ok 20 no_window "^Import$" || fail "the import dialog stays open for $file"
  until_ok 20 has_jpegs $(( count + 1 )) || fail "$file did not arrive ($(jpeg_count) images)"
  NEW=$(ls "$IMAGES" | grep -vxF "$before" | grep '^Image.*\.jpg$') || fail "no new image for $file"
  [ "$(echo "$NEW" | wc -l)" -eq 1 ] || fail "$file became more than one image: $NEW"
}
import_path "$PICS/a-red.png" alt+s Down
RED=$NEW
[ "$(kept_shape)" = crop ] || fail "the config keeps \"$(kept_shape)\", not crop"
keys "$MAIN" ctrl+s
until_ok 20 saved 9 || fail "the saved project does not list nine frames"
keys "$MAIN" ctrl+q
until_ok 20 app_exited || fail "the studio did not quit"

start_app
wait_main
wait_screen import-splash-2 splash
open_first_recent "$P"
title_is "$P - DAX Animation" || fail "the project did not open again"
keys "$MAIN" ctrl+i
CHOOSER=$(wait_window "^Import$")
keys "$CHOOSER" alt+s Up
shot import-choice-cancelled
keys "$CHOOSER" Escape
until_ok 20 no_window "^Import$" || fail "the import dialog stays open after Escape"
[ "$(kept_shape)" = crop ] || fail "a cancelled dialog changed the kept choice to \"$(kept_shape)\""
import_path "$PICS/b-green.png"
GREEN=$NEW
read -r r g b <<<"$(edge "$RED")"; echo "cropped red at its edge: $r $g $b"
[ "$r" -gt 200 ] && [ "$g" -lt 40 ] || fail "the picture imported with the crop has $r $g $b at its edge, not red"
read -r r g b <<<"$(edge "$GREEN")"; echo "after the restart, green at its edge: $r $g $b"
[ "$g" -gt 190 ] && [ "$r" -lt 40 ] || fail "the picture imported after the restart has $r $g $b at its edge, not green"
[ "$(identify -format '%wx%h' "$IMAGES/$GREEN")" = "${want:-640x480}" ] || fail "the cropped frame is not at the project's size"
if grep -q IMPORT_SHAPE "$WS/$P/DAXSettings.txt" 2>/dev/null; then fail "the project's settings file took the import choice"; fi
# From the keyboard alone: the path typed, the shape chosen, and Return with the shape's closed
# list focused answers Import (a closed list would open instead) with the choice made there.
count=$(jpeg_count); before=$(ls "$IMAGES")
keys "$MAIN" ctrl+i
CHOOSER=$(wait_window "^Import$")
keys "$CHOOSER" ctrl+l
focus "$CHOOSER"; xdotool type --delay 0 "$PICS/c-blue.png"
keys "$CHOOSER" alt+s Up
shot import-choice-keyboard
keys "$CHOOSER" Return
until_ok 20 no_window "^Import$" || fail "Return on the shape choice did not answer the import dialog"
until_ok 20 has_jpegs $(( count + 1 )) || fail "Return on the shape choice imported nothing ($(jpeg_count) images)"
BLUE=$(ls "$IMAGES" | grep -vxF "$before" | grep '^Image.*\.jpg$') || fail "no new image for the keyboard import"
[ "$(kept_shape)" = fit ] || fail "the keyboard's choice was not kept: \"$(kept_shape)\""
read -r r g b <<<"$(edge "$BLUE")"; echo "imported from the keyboard, whole, blue at its edge: $r $g $b"
[ $(( r + g + b )) -lt 40 ] || fail "the picture imported whole from the keyboard has no bar beside it: $r $g $b"
app_running || fail "the program quit"
echo "import run passed"
