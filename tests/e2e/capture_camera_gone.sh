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

launch_new_project gone -- alt+s Home
snap_frames 3
until_ok 30 grep -q "stopped delivering frames" "$LOG" || fail "the pattern did not end"
keys "$MAIN" space
sleep 2
shot camera_gone-ended
[ "$(jpeg_count)" -eq 3 ] || fail "Space with the camera gone wrote a picture ($(jpeg_count) in Images)"

CHOOSER=$(open_chooser)
shot camera_gone-chooser
keys "$CHOOSER" Escape
until_ok 10 no_window "^Select Camera$" || fail "the chooser stays open"
# The camera restarts; a press before its first frame is refused, so press until one lands.
snapped() { keys "$MAIN" space; sleep 0.5; has_jpegs 4; }
until_ok 20 snapped || fail "no snapshot after the camera was chosen again ($(jpeg_count) in Images)"
shot camera_gone-back
for f in "$IMAGES"/*.jpg; do
  [ "$(identify -format '%wx%h' "$f")" = "1920x1080" ] || fail "$(basename "$f") is not 1920x1080"
done
save_now
until_ok 20 frames_listed 4 || fail "the project file lists $(grep -o '<Image ' "$DAX" | wc -l) frames, not 4"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"
echo "camera gone run passed"
