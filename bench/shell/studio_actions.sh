#!/bin/bash
# Main-thread cost of the studio's everyday actions on a 300-frame project of one frame size,
# under Xvfb: the time from launch until the strip's thumbnails stand still, then per action
# the main thread's processor time (less its rate at rest just before) for arrow-key steps,
# moves of the zoom knob, the scroll bar and the playhead, the way into and out of the frame
# editor, pencil moves, moves of the key range slider with a background picture, and the
# editor's next-frame button. Run it once per size and compare.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" bench/shell/studio_actions.sh BUILD [WxH]
# (default 1920x1080; the screenshots land in BUILD/test-output/shell/actions-*.png)
BUILD="$1"; SIZE="${2:-1920x1080}"
source "$(dirname "$0")/../../tests/e2e/shell_lib.sh" "$BUILD" "actions-$SIZE"
W=${SIZE%x*} H=${SIZE#*x}
N=300
P="bench$SIZE"
export DAX_CAMERA="testsrc:size=$SIZE"
TICKS=$(getconf CLK_TCK)
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
main_cpu_ms() { awk -v t="$TICKS" '{print int(($14 + $15) * 1000 / t)}' "/proc/$APP_PID/task/$APP_PID/stat"; }

# The project: N pictures of the moving test pattern and the project file listing them.
make_project() {
  local dir="$1/$P" i name size=""
  mkdir -p "$dir/Images" "$dir/Audio" "$dir/Data"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=$SIZE:rate=30" -frames:v "$N" -q:v 3 "$dir/Images/in_%d.jpg"
  [ "$SIZE" = 640x480 ] || size=" width=\"$W\" height=\"$H\""
  {
    printf '<?xml version="1.0"?>\n<DAXAnimation%s>\n<Clips>\n' "$size"
    printf '\t<Clip id="0" name="clip0" framerate="10.000000" runtime="0" />\n</Clips>\n<Images>\n'
    for i in $(seq 0 $(( N - 1 ))); do
      name=$(printf 'Image%04x%d.jpg' $(( 0x5f000000 + i )) $(( i + 1 )))
      mv "$dir/Images/in_$(( i + 1 )).jpg" "$dir/Images/$name"
      printf '\t<Image clip_id="0" fileName="%s" drawHistoryFile="" origFileName="%s" timestamp="1328159488" visibleTime="100" chromaEnable="0" />\n' "$name" "$name"
    done
    printf '</Images>\n<Audio />\n</DAXAnimation>\n'
  } > "$dir/$P.dax"
}

# Screenshots as fast as they come for a while, named by milliseconds since SHOT0, and the
# first of them after which a region (800 x 600 units, y up) no longer changes.
SHOTS="$T/shots"
grab() {
  local end=$(( $(now_ms) + $1 ))
  rm -rf "$SHOTS"; mkdir -p "$SHOTS"
  while [ "$(now_ms)" -lt "$end" ]; do import -window root "$SHOTS/$(( $(now_ms) - SHOT0 )).miff"; done
}
still_from() {
  main_geometry
  local crop="$(( $3 * AW / 800 ))x$(( $4 * AH / 600 ))+$(screen_px "$1")+$(screen_py $(( $2 + $4 )))"
  local files first="" i
  files=($(ls "$SHOTS" | sort -n))
  convert "$SHOTS/${files[-1]}" -crop "$crop" +repage "$T/last.png"
  for (( i = ${#files[@]} - 1; i >= 0; i-- )); do
    convert "$SHOTS/${files[$i]}" -crop "$crop" +repage "$T/this.png"
    awk -v v="$(rmse "$T/this.png" "$T/last.png")" 'BEGIN{exit !(v < 0.01)}' || break
    first=${files[$i]%.miff}
  done
  echo "${first:-?} ms (first screenshot at ${files[0]%.miff} ms)"
}

REST=0
rest_rate() {  # the main thread's processor time per wall millisecond at rest
  local a b t
  a=$(main_cpu_ms); t=$(now_ms); sleep 3; b=$(main_cpu_ms)
  REST=$(awk -v c=$(( b - a )) -v w=$(( $(now_ms) - t )) 'BEGIN{print c / w}')
}
# per_action <label> <count> <command...>
per_action() {
  local label="$1" n="$2" a t c w; shift 2
  a=$(main_cpu_ms); t=$(now_ms)
  "$@"
  sleep 0.5
  c=$(( $(main_cpu_ms) - a )); w=$(( $(now_ms) - t ))
  awk -v c="$c" -v w="$w" -v r="$REST" -v n="$n" -v l="$label" -v s="$SIZE" \
    'BEGIN{printf "%s %s: %.1f ms of main-thread time per action (%d actions, %d ms in %d ms, %.0f of them at rest)\n", s, l, (c - r * w) / n, n, c, w, r * w}'
}
drag_along() {  # drag_along <y> <x0> <x1> <step> <pause>: there and back twice, in screen units
  main_geometry
  xdotool mousemove --sync "$(screen_px "$2")" "$(screen_py "$1")" mousedown 1
  local k x
  for k in 1 2; do
    for x in $(seq "$2" "$4" "$3") $(seq "$3" "-$4" "$2"); do
      xdotool mousemove "$(screen_px "$x")" "$(screen_py "$1")"; sleep "$5"
    done
  done
  xdotool mouseup 1
}
arrow_steps() { local i; for i in $(seq 1 30); do xdotool key Right; sleep 0.1; done; }
pencil_rows() {
  main_geometry
  xdotool mousemove --sync "$(screen_px 200)" "$(screen_py 250)" mousedown 1
  local k x
  for k in 1 2 3; do
    for x in $(seq 200 10 780); do xdotool mousemove "$(screen_px "$x")" "$(screen_py $(( 250 + k * 60 )))"; sleep 0.015; done
  done
  xdotool mouseup 1
}
next_frames() { local i; for i in $(seq 1 10); do click 601 59; sleep 0.2; done; }

WS="$HOME/Documents/DAX Animation"
start_app
choose_workspace
wait_main
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true
make_project "$WS"

SHOT0=$(now_ms)
"$APP" "$WS/$P/$P.dax" >"$LOG" 2>&1 &
APP_PID=$!
grab 4000
wait_main
echo "$SIZE launch with the project: the strip stands still from $(still_from 0 94 800 55) after the start"
shot "actions-$SIZE-open"

rest_rate
click 200 400
per_action "capture tab, Right arrow" 30 arrow_steps
per_action "capture tab, zoom knob move" 84 drag_along 11 690 770 4 0.02

click 750 583
wait_screen "actions-$SIZE-timeline" timeline
rest_rate
click 600 400
per_action "timeline tab, Right arrow" 30 arrow_steps
shot "actions-$SIZE-timeline-stepped"
per_action "timeline tab, zoom knob move" 84 drag_along 11 690 770 4 0.02
main_geometry; xdotool mousemove --sync "$(screen_px 700)" "$(screen_py 11)" click 1; sleep 0.5
per_action "timeline tab, scroll bar move" 152 drag_along 29 25 765 20 0.02
per_action "timeline tab, playhead move" 396 drag_along 154 5 795 8 0.02
shot "actions-$SIZE-timeline-moved"

SHOT0=$(now_ms); click 53 240; grab 3000
echo "$SIZE into the frame editor: the viewer stands still from $(still_from 154 115 640 480) after the click"
wait_screen "actions-$SIZE-editor" frameedit
rest_rate
click 27 557; click 103 475; click 28 352   # pencil, red, width 26
per_action "editor, pencil move" 177 pencil_rows
shot "actions-$SIZE-drawn"
ffmpeg -v error -y -f lavfi -i "smptebars=size=$SIZE" -frames:v 1 "$T/background.jpg"
click 44 236; sleep 0.3                                     # keying on
click 115 236; sleep 0.3; click 300 400; sleep 0.3          # key colour from the green bar
click 76 168
DIALOG=$(wait_window "^Select Chroma Key Image$")
keys "$DIALOG" ctrl+l; focus "$DIALOG"; xdotool type --delay 0 "$T/background.jpg"; keys "$DIALOG" Return
until_ok 10 no_window "^Select Chroma Key Image$" || fail "the picture chooser stays open"
sleep 1
per_action "editor, key range slider move" 164 drag_along 98 14 136 3 0.02
shot "actions-$SIZE-keyed"
per_action "editor, next frame button" 10 next_frames

SHOT0=$(now_ms); click 722 39; grab 3000
echo "$SIZE out of the frame editor: the viewer stands still from $(still_from 9 274 381 284) after the click"
shot "actions-$SIZE-back"
