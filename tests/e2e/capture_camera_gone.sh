#!/usr/bin/env bash
# A camera that goes away mid-session at 1920 x 1080: the test pattern ends after 150 frames,
# as an unplugged camera would. The three frames taken before stay, Space writes nothing while
# the camera is gone, and choosing the camera again (the chooser, closed at once) brings the
# live picture back: the next Space writes a 1920 x 1080 frame, and the project lists all four.
#   capture_camera_gone.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" camera_gone
set -E
trap 'fail "stopped at line $LINENO: $BASH_COMMAND"' ERR
export DAX_CAMERA="testsrc:size=1920x1080:frames=150"
# Dark (text) pixels in the left half of the status line, the window's bottom 20 rows.
status_text() {
  main_geometry
  convert "$OUT/$1.png" -crop "$(( WW / 2 ))x20+$WX+$(( WY + WH - 20 ))" +repage -colorspace gray \
    -threshold 40% -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}

launch_new_project gone -- alt+s Home
snap_frames 3
until_ok 30 grep -q "stopped delivering frames" "$LOG" || fail "the pattern did not end"
keys "$MAIN" space
sleep 2
shot camera_gone-ended
[ "$(jpeg_count)" -eq 3 ] || fail "Space with the camera gone wrote a picture ($(jpeg_count) in Images)"
GONE_TEXT=$(status_text camera_gone-ended)
echo "status line with the camera gone: $GONE_TEXT text pixels"
[ "$GONE_TEXT" -gt 300 ] || fail "the status line does not say the camera is gone ($GONE_TEXT text pixels)"

CHOOSER=$(open_chooser)
shot camera_gone-chooser
keys "$CHOOSER" Escape
until_ok 10 no_window "^Select Camera$" || fail "the chooser stays open"
# The camera restarts; a press before its first frame is refused, so press until one lands.
snapped() { keys "$MAIN" space; sleep 0.5; has_jpegs 4; }
until_ok 20 snapped || fail "no snapshot after the camera was chosen again ($(jpeg_count) in Images)"
shot camera_gone-back
BACK_TEXT=$(status_text camera_gone-back)
echo "status line with the camera back: $BACK_TEXT text pixels"
[ "$BACK_TEXT" -lt 50 ] || fail "the camera's message stays once it is back ($BACK_TEXT text pixels)"
for f in "$IMAGES"/*.jpg; do
  [ "$(identify -format '%wx%h' "$f")" = "1920x1080" ] || fail "$(basename "$f") is not 1920x1080"
done
save_now
until_ok 20 frames_listed 4 || fail "the project file lists $(grep -o '<Image ' "$DAX" | wc -l) frames, not 4"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"
echo "camera gone run passed"
