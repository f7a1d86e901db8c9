#!/usr/bin/env bash
# Nothing captured is lost by a crash: twenty snapshots with the test-pattern camera, the
# studio killed (SIGKILL) right after the last picture appears, before any autosave could
# list them all; the command line then shows all twenty frames in capture order, and the
# studio reopening the project saves them into the project file and removes the journal.
#   project_crash_journal.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" crash_journal
export DAX_CAMERA=testsrc
launch_new_project crash
JOURNAL="$WS/crash/crash.dax-journal"

snap_frames 20
kill -9 "$APP_PID"
KILLED_AT=$(date +%s%N)
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "frames listed in the project file at the kill: $(grep -o '<Image ' "$DAX" | wc -l)"
[ -f "$JOURNAL" ] || fail "no journal beside the project file"

# The capture count at the end of each picture's name gives the order they were taken in.
counts() {
  "$APP" --info "$WS/crash" 2>/dev/null |
    python3 -c 'import json,sys; print(" ".join(f["fileName"][13:-4] for f in json.load(sys.stdin)["frames"]))'
}
got=$(counts)
want=$(seq -s ' ' 1 20)
[ "$got" = "$want" ] || fail "after the kill --info shows frames [$got], not [$want]"

# The studio opens the project with them and saves at once; the journal goes.
"$APP" "$WS/crash" >"$LOG" 2>&1 &
APP_PID=$!
wait_main
until_ok 20 title_is "crash - DAX Animation" || fail "the project did not open: $(xdotool getwindowname "$MAIN")"
until_ok 20 frames_listed 20 || fail "the project file lists $(grep -o '<Image ' "$DAX" | wc -l) frames, not 20"
until_ok 10 test ! -e "$JOURNAL" || fail "the journal stays after the save"
[ "$(counts)" = "$want" ] || fail "reopened, the frames are [$(counts)]"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"
echo "crash journal run passed"
