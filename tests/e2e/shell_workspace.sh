#!/usr/bin/env bash
# The workspace question: a choice that cannot hold a workspace asks again, and
# cancelling the folder chooser quits without opening the studio.
#   shell_workspace.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" workspace
# Choosing Documents means its sub-folder "DAX Animation"; a file of that name is in the way.
echo "not a folder" > "$HOME/Documents/DAX Animation"

start_app
choose_workspace
ALERT=$(wait_alert)
shot workspace-ask-again
has_window "^DAX Animation" 700 && fail "the studio window opened with no workspace"
keys "$ALERT" Return
CHOOSER=$(wait_window "^Create New Project Workspace$")
keys "$CHOOSER" Escape
until_ok 10 app_exited || fail "cancelling the chooser did not quit"
wait "$APP_PID" && rc=0 || rc=$?
[ "$rc" -eq 0 ] || fail "exit status $rc after cancelling"
grep -q "<string>$HOME/Documents" "$XDG_CONFIG_HOME/dax-animation/daxanimation-app.config" 2>/dev/null &&
  fail "an unusable workspace was stored"
[ -f "$HOME/Documents/DAX Animation" ] || fail "the file in the way was touched"
echo "PASS workspace"
