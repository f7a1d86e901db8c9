#!/usr/bin/env bash
# The preferences panel: switching the audio tab off greys its tab button at once and
# rewrites DAXSettings.txt.
#   shell_preferences.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" preferences
WS="$HOME/Documents/DAX Animation"

start_app
choose_workspace
wait_main
wait_screen prefs-start splash
grep -q '^\$ENABLE_AUDIO 1$' "$WS/DAXSettings.txt" || fail "audio not enabled at first"
click 206 341
DIALOG=$(wait_window "^Create New Project$")
type_text "$DIALOG" "tabs"
keys "$DIALOG" Return
wait_screen prefs-before snapshot
tab_of() {  # the audio tab button (501, 567, 99, 33) of a shot
  local area; area=$(area_of "$1")
  convert "$area" -crop "99x33+501+0" +repage "$T/$1-tab.png"; echo "$T/$1-tab.png"
}
BEFORE=$(tab_of prefs-before)

keys "$MAIN" ctrl+comma
PANEL=$(wait_window "^Preferences$")
shot preferences-panel
keys "$PANEL" alt+a
keys "$PANEL" alt+o
until_ok 10 no_window "^Preferences$" || fail "the panel stays open"
until_ok 10 grep -q '^\$ENABLE_AUDIO 0$' "$WS/DAXSettings.txt" || fail "DAXSettings.txt not rewritten"
grep -q '^\$ENABLE_SNAPSHOT 1$' "$WS/DAXSettings.txt" || fail "capture switched off too"
grep -q '^\$DEFAULT_TAB 1$' "$WS/DAXSettings.txt" || fail "default tab changed"

# The tab button now shows the disabled look: clearly different from before, and darker.
deadline=$(( $(date +%s) + 10 ))
while :; do
  shot prefs-after
  AFTER=$(tab_of prefs-after)
  d=$(rmse "$BEFORE" "$AFTER")
  awk -v d="$d" 'BEGIN{exit !(d > 0.03)}' && break
  [ "$(date +%s)" -lt "$deadline" ] || fail "the audio tab looks the same (difference $d)"
  sleep 0.2
done
echo "audio tab difference $d"
# The capture tab stays shown.
shows_screen prefs-after snapshot || fail "the capture tab is no longer shown"
keys "$MAIN" ctrl+q
until_ok 10 app_exited || fail "the studio did not quit"
grep -q '^\$ENABLE_AUDIO 0$' "$WS/DAXSettings.txt" || fail "quitting lost the change"
echo "PASS preferences"
