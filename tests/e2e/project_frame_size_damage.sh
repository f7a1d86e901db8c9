#!/usr/bin/env bash
# Project files whose frame size is damaged or hostile, opened with `dax-animation PROJECT`:
# a recorded size no project can have (too thin, too many pixels, junk after the number)
# counts as none, so the project opens at its pictures' size and not one picture is
# rewritten, and the file then records that size; a file without a size whose first picture
# no frame can hold (12000 x 9000) is not opened: an alert says why and nothing is written.
#   project_frame_size_damage.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" frame_size_damage
set -E
trap 'fail "stopped at line $LINENO: $BASH_COMMAND"' ERR
export DAX_CAMERA=testsrc
start_app
choose_workspace
wait_main
wait_screen size-start splash
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"

ff() { ffmpeg -nostdin -v error -y "$@" || fail "ffmpeg could not make a fixture"; }
ff -f lavfi -i testsrc=size=1920x1080 -frames:v 1 "$T/hd.jpg"
ff -f lavfi -i testsrc2=size=12000x9000 -frames:v 1 -q:v 8 "$T/huge.jpg"
# make_project <name> <root attributes> : three frames of the 1920 x 1080 picture.
make_project() {
  local d="$T/$1" i
  mkdir -p "$d/Images" "$d/Audio" "$d/Data"
  {
    printf '<?xml version="1.0"?>\n<DAXAnimation%s>\n<Clips>\n' "$2"
    printf '\t<Clip id="0" name="clip0" framerate="10.000000" runtime="300" />\n</Clips>\n<Images>\n'
    for i in 1 2 3; do
      cp "$T/hd.jpg" "$d/Images/F$i.jpg"
      printf '\t<Image clip_id="0" fileName="F%d.jpg" visibleTime="100" />\n' "$i"
    done
    printf '</Images>\n<Audio />\n</DAXAnimation>\n'
  } >"$d/$1.dax"
}
pictures() { (cd "$T/$1/Images" && md5sum F1.jpg F2.jpg F3.jpg); }
open_with() {
  "$APP" "$@" >"$LOG" 2>&1 &
  APP_PID=$!
  wait_main
}

n=0
for attrs in ' width="16" height="4000"' ' width="7680" height="7680"' ' width="1920px" height="1080"'; do
  n=$((n + 1))
  name="hostile$n"
  make_project "$name" "$attrs"
  before=$(pictures "$name")
  open_with "$T/$name"
  until_ok 45 title_is "$name - DAX Animation" || fail "[$attrs] did not open: $(xdotool getwindowname "$MAIN")"
  wait_screen "size-$name" snapshot
  no_alert || fail "[$attrs] an alert came up"
  keys "$MAIN" ctrl+q
  until_ok 20 app_exited || fail "the studio did not quit"
  [ "$(pictures "$name")" = "$before" ] || fail "[$attrs] pictures were rewritten"
  grep -q '^<DAXAnimation width="1920" height="1080">$' "$T/$name/$name.dax" ||
    fail "[$attrs] the file records $(sed -n 2p "$T/$name/$name.dax")"
  "$APP" --info "$T/$name" | grep -q '"fileName": "F3.jpg"' || fail "[$attrs] the saved file does not read"
done

make_project large ""
cp "$T/huge.jpg" "$T/large/Images/F1.jpg"
all() { (cd "$T/large" && find . -type f -exec md5sum {} + | sort); }
before=$(all)
open_with "$T/large"
ALERT=$(wait_alert)
shot size-too-large-alert
grep -q "first picture 12000 x 9000" "$LOG" || fail "the studio did not say why: $(cat "$LOG")"
title_is "DAX Animation" || fail "something opened: $(xdotool getwindowname "$MAIN")"
keys "$ALERT" Return
until_ok 10 no_alert || fail "the alert stays open"
title_is "DAX Animation" || fail "something opened after the alert"
[ "$(all)" = "$before" ] || fail "files changed: $(diff <(echo "$before") <(all))"
app_running || fail "the studio quit"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"
echo "PASS frame_size_damage"
