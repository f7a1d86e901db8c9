#!/usr/bin/env bash
# Camera settings in the real program: Capture › Camera Settings… on the test-pattern camera
# lists brightness, contrast and saturation beside the live picture; raising the brightness
# makes the dialog's live picture and the capture tab's camera view brighter, the value is
# kept for the camera in the user settings and set again when the studio starts anew on the
# project, and Reset brings the camera's own look back.
#   capture_camera_settings.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" camsettings
export DAX_CAMERA=testsrc
CONFIG="$XDG_CONFIG_HOME/dax-animation/daxanimation-app.config"

# Mean brightness (0..1) of a part of a picture: mean <picture> <geometry>.
mean() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
brighter() { awk -v a="$1" -v b="$2" -v by="$3" 'BEGIN{exit !(a > b + by)}'; }
camera_mean() { mean "$(region "$1" 415 280 369 272)" 369x272+0+0; }
# The dialog's live picture: its 320 x 240 image sits at the dialog's left, below the border.
dialog_shot() {
  import -window root "$OUT/$1.png"
  eval "$(xdotool getwindowgeometry --shell "$DIALOG")"
  convert "$OUT/$1.png" -crop "300x220+$(( X + 22 ))+$(( Y + 22 ))" +repage "$T/$1-picture.png"
  echo "$T/$1-picture.png"
}
picture_mean() { mean "$(dialog_shot "$1")" 300x220+0+0; }
# The live picture has arrived in the dialog: the pattern's stripes, not the plain panel.
picture_shown() {
  local p; p=$(dialog_shot camsettings-waiting)
  awk -v s="$(convert "$p" -colorspace Gray -format '%[fx:standard_deviation]' info:)" 'BEGIN{exit !(s > 0.1)}'
}
# settle <var> <way> <ref> <getter> <shot>: takes shots until getter's mean is 0.1 brighter
# ("up") or darker ("down") than ref, for at most 10 s; the last reading goes to var.
settle() {
  local var=$1 way=$2 ref=$3 getter=$4 name=$5 v deadline=$(( $(date +%s) + 10 ))
  while :; do
    [ "$getter" = camera_mean ] && shot "$name"
    v=$("$getter" "$name")
    if [ "$way" = up ]; then brighter "$v" "$ref" 0.1 && break; else brighter "$ref" "$v" 0.1 && break; fi
    [ "$(date +%s)" -lt "$deadline" ] || break
    sleep 0.2
  done
  printf -v "$var" '%s' "$v"
}
close_settings() {
  keys "$DIALOG" Escape
  until_ok 10 no_window "^Camera Settings$" || fail "the dialog stays open"
}

launch_new_project look
shot camsettings-before
BEFORE=$(camera_mean camsettings-before)

open_settings
until_ok 10 picture_shown || fail "the dialog shows no live picture"
PIC_BEFORE=$(picture_mean camsettings-dialog)
# Brightness up by two pages (40 of -100..100; a horizontal scale counts Page Down up): Alt+B
# reaches its slider.
keys "$DIALOG" alt+b
keys "$DIALOG" Page_Down Page_Down
until_ok 10 grep -q 'brightness=40' "$CONFIG" || fail "the brightness was not kept in the user settings"
grep -q 'CAMERA-CONTROLS Test pattern @ lavfi' "$CONFIG" || fail "the values are not kept under the camera's name and bus"
settle PIC_AFTER up "$PIC_BEFORE" picture_mean camsettings-brighter
echo "dialog picture: $PIC_BEFORE before, $PIC_AFTER after"
brighter "$PIC_AFTER" "$PIC_BEFORE" 0.1 || fail "the dialog's live picture is not brighter ($PIC_BEFORE -> $PIC_AFTER)"
close_settings
settle AFTER up "$BEFORE" camera_mean camsettings-after
echo "camera view: $BEFORE before, $AFTER after"
brighter "$AFTER" "$BEFORE" 0.1 || fail "the camera view is not brighter ($BEFORE -> $AFTER)"

# The next day: the studio quits, starts again on the project, and its camera opens with
# the kept brightness.
keys "$MAIN" ctrl+q
until_ok 15 app_exited || fail "the studio did not quit"
"$APP" "$DAX" >"$LOG" 2>&1 &
APP_PID=$!
wait_main
until_ok 45 title_is "look - DAX Animation" || fail "the project did not open at the new start"
wait_camera() {  # the camera view is live: two shots a moment apart differ there
  shot camsettings-live-a; sleep 0.3; shot camsettings-live-b
  differs "$(region camsettings-live-a 415 280 369 272)" "$(region camsettings-live-b 415 280 369 272)" 0.01
}
until_ok 20 wait_camera || fail "no live camera picture at the new start"
settle AGAIN up "$BEFORE" camera_mean camsettings-again
echo "camera view after a new start: $AGAIN"
brighter "$AGAIN" "$BEFORE" 0.1 || fail "the kept brightness was not set again when the camera started"

# Reset: the camera's own look, and nothing kept.
open_settings
keys "$DIALOG" alt+r
until_ok 10 grep -q '<key>CAMERA-CONTROLS Test pattern @ lavfi</key>' "$CONFIG" || fail "no entry for the camera"
until_ok 10 bash -c "! grep -q 'brightness=40' '$CONFIG'" || fail "Reset left the kept brightness"
settle PIC_RESET down "$PIC_AFTER" picture_mean camsettings-reset
echo "dialog picture after Reset: $PIC_RESET"
brighter "$PIC_AFTER" "$PIC_RESET" 0.1 || fail "Reset did not bring the camera's own brightness back"
close_settings
app_running || fail "the program quit"
echo "camera settings run passed"
