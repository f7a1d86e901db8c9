#!/usr/bin/env bash
# Drives dax-installer through its wizard under Xvfb and checks silent mode.
#   installer_wizard.sh <build dir>
# Run under xvfb-run. Screenshots go to <build>/test-output/installer/.
set -euo pipefail
BUILD="$1"
OUT="$BUILD/test-output/installer"
mkdir -p "$OUT"
T="$(mktemp -d "${TMPDIR:-/tmp}/dax-inst-e2e-XXXXXX")"
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config"
mkdir -p "$HOME"
APP_PID=""
INST_PID=""
cleanup() {
  [ -n "$INST_PID" ] && kill "$INST_PID" 2>/dev/null || true
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; import -window root "$OUT/failure.png" 2>/dev/null || true; exit 1; }

# until <seconds> <command...>: retries the command every 0.1 s until it succeeds.
until_ok() {
  local deadline=$(( $(date +%s%N) + $1 * 1000000000 )); shift
  while ! "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# An installed layout of our own: the program finds its resources at ../share/dax-installer.
make_tree() {
  local root="$1" apps="${2:-$DEMO_APP}" second="${3:-extras.tar}"
  mkdir -p "$root/bin" "$root/share/dax-installer/packages"
  cp "$BUILD/bin/dax-installer" "$root/bin/"
  cp "$BUILD/share/dax-installer/"*.png "$root/share/dax-installer/"
  local stage="$T/stage"
  rm -rf "$stage" && mkdir -p "$stage/a" "$stage/b"
  # The first package waits for the test's go-ahead, so its progress page can be seen.
  cat > "$stage/a/install.sh" <<SH
touch '$T/started'
i=0
while [ ! -f '$T/go' ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i+1)); done
echo done > '$T/first-done'
exit 0
SH
  printf 'exit 3\n' > "$stage/b/install.sh"
  cat > "$stage/b/Info.plist" <<'PL'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Errors</key><dict>
<key>3</key><dict><key>en</key><string>Not enough free space on the disk</string></dict>
</dict></dict></plist>
PL
  (cd "$stage/a" && tar cf "$root/share/dax-installer/packages/base.tar" install.sh)
  (cd "$stage/b" && tar cf "$root/share/dax-installer/packages/extras.tar" install.sh Info.plist)
  printf 'echo ok > "%s/extras-ok"\nexit 0\n' "$T" > "$stage/b/install.sh"
  (cd "$stage/b" && tar cf "$root/share/dax-installer/packages/extras-good.tar" install.sh)
  cat > "$root/share/dax-installer/installer.plist" <<PL
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>name</key><dict><key>en</key><string>DAX Animation</string></dict>
<key>version</key><string>1.0</string>
<key>applications_to_close</key><array><string>$apps</string></array>
<key>packages</key><array>
 <dict><key>name</key><dict><key>en</key><string>DAX Animation</string></dict><key>version</key><string>1.0</string>
  <key>file</key><string>base.tar</string><key>type</key><string>tar+sh</string>
  <key>hidden</key><false/><key>request_privileges</key><false/></dict>
 <dict><key>name</key><dict><key>en</key><string>Sample Projects</string></dict><key>version</key><string>1.0</string>
  <key>file</key><string>$second</string><key>type</key><string>tar+sh</string>
  <key>hidden</key><false/><key>request_privileges</key><false/></dict>
</array></dict></plist>
PL
}

shot() { import -window root "$OUT/$1.png"; }
# The sidebar dot of step i is blue while that step is shown. The window has no frame
# (no window manager) and centres itself, so positions are relative to its corner.
WX=0
WY=0
dot_is_blue() {
  local x=$(( WX + 29 )) y=$(( WY + 60 + 25 * $1 + 9 ))
  local rgb
  rgb=$(import -window root -crop "1x1+$x+$y" -depth 8 txt:- | tail -1 | sed -n 's/.*srgba\?(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
  set -- $rgb
  [ -n "${3:-}" ] && [ "$3" -gt $(( $1 + 60 )) ]
}
# Text has been drawn in a region of the window (some pixel there is dark).
has_ink() {
  local m
  m=$(import -window root -crop "$3x$4+$(( WX + $1 ))+$(( WY + $2 ))" png:- | convert - -colorspace gray -format "%[fx:minima]" info:)
  awk -v m="$m" 'BEGIN { exit !(m < 0.35) }'
}
left_applications_page() { dot_is_blue 2 || dot_is_blue 3; }
window_count() { xdotool search --onlyvisible --class dax-installer 2>/dev/null | wc -l; }
has_windows() { [ "$(window_count)" -ge "$1" ]; }
click() { xdotool mousemove $(( WX + $1 )) $(( WY + $2 )) click 1; }
NEXT=(564 423)
PREV=(444 423)

# start_wizard <tree> <log> <what>: opens the tree's wizard and finds its window.
start_wizard() {
  "$1/bin/dax-installer" 2> "$2" &
  INST_PID=$!
  until_ok 20 has_windows 1 || fail "$3 did not appear"
  WIN=$(xdotool search --onlyvisible --class dax-installer | head -1)
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  WX=$X
  WY=$Y
}
# Close on the last page ends the wizard cleanly.
close_wizard() {
  click "${NEXT[@]}"
  until_ok 10 bash -c "! kill -0 $INST_PID" || fail "Close did not end the installer"
  wait "$INST_PID" || fail "the wizard exited with an error"
  INST_PID=""
}
# start_app <name>: a long-running process under that name for the wizard to close.
start_app() {
  cp /bin/sleep "$T/$1"
  "$T/$1" 300 &
  APP_PID=$!
}

export LANGUAGE=en
# Names of our own, so that runs side by side never list or stop each other's processes.
DEMO_APP="daxdemo-$$"
LATE_APP="daxlate-$$"
make_tree "$T/inst"
start_app "$DEMO_APP"

start_wizard "$T/inst" "$T/installer.log" "the wizard window"
[ "$WIDTH" -eq 637 ] && [ "$HEIGHT" -eq 448 ] || fail "window is ${WIDTH}x$HEIGHT, not 637x448"
until_ok 10 dot_is_blue 0 || fail "introduction page not drawn"
shot 1-introduction

click "${NEXT[@]}"
until_ok 10 dot_is_blue 1 || fail "applications page not shown"
until_ok 10 has_ink 240 143 80 16 || fail "the application is not listed"
shot 2-applications

# Back returns to the introduction, Install comes back to the list.
click "${PREV[@]}"
until_ok 10 dot_is_blue 0 || fail "Back did not return to the introduction"
click "${NEXT[@]}"
until_ok 10 dot_is_blue 1 || fail "applications page not shown again"
kill -0 "$APP_PID" || fail "the test application is gone too early"

click "${NEXT[@]}"
until_ok 10 has_windows 2 || fail "no force-quit question"
DIALOG=$(xdotool search --onlyvisible --class dax-installer | grep -vx "$WIN" | head -1)
dialog_drawn() {
  eval "$(xdotool getwindowgeometry --shell "$DIALOG")"
  local m
  m=$(import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" png:- | convert - -colorspace gray -format "%[fx:minima]" info:)
  awk -v m="$m" 'BEGIN { exit !(m < 0.35) }'
}
until_ok 10 dialog_drawn || fail "force-quit question not drawn"
shot 2b-force-quit-question
xdotool windowfocus --sync "$DIALOG" key Return

until_ok 10 bash -c "! kill -0 $APP_PID" || fail "forcing the application to quit did not end it"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
until_ok 10 dot_is_blue 2 || fail "progress page not shown after the application quit"
until_ok 20 test -f "$T/started" || fail "first package did not start"
until_ok 10 has_ink 197 172 150 20 || fail "no step text on the progress page"
until_ok 10 has_ink 197 238 150 20 || fail "no package name on the progress page"
shot 3-progress
touch "$T/go"

until_ok 30 dot_is_blue 3 || fail "summary page not shown"
until_ok 10 has_ink 192 158 415 30 || fail "no result text on the summary page"
shot 4-summary
test -f "$T/first-done" || fail "first package did not finish"
EXPECTED='Installation failed with error 3 ("Not enough free space on the disk") in "Sample Projects" package.'
grep -qF "$EXPECTED" "$T/installer.log" || { cat "$T/installer.log"; fail "summary text differs"; }

close_wizard

# An application that quits by itself while its page is shown lets the wizard move on
# within the one-second check, and a configuration that succeeds ends on the success page.
touch "$T/go"
make_tree "$T/inst2" "$LATE_APP" extras-good.tar
start_app "$LATE_APP"
start_wizard "$T/inst2" "$T/installer2.log" "the second wizard"
until_ok 10 dot_is_blue 0 || fail "introduction page not drawn"
click "${NEXT[@]}"
until_ok 10 dot_is_blue 1 || fail "applications page not shown for the second wizard"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
# One check a second, so the page is left well within two and a half.
until_ok 3 left_applications_page || fail "wizard stayed on the applications page after the application quit"
until_ok 30 dot_is_blue 3 || fail "summary page not reached"
test -f "$T/extras-ok" || fail "second package of the good configuration did not run"
until_ok 10 has_ink 192 158 415 30 || fail "no result text on the summary page"
shot 5-summary-success
close_wizard

# With nothing to close the wizard goes from Install straight to the progress page.
make_tree "$T/inst3" "no-such-app-running" extras-good.tar
start_wizard "$T/inst3" "$T/installer3.log" "the third wizard"
until_ok 10 dot_is_blue 0 || fail "introduction page not drawn"
click "${NEXT[@]}"
until_ok 30 dot_is_blue 3 || fail "summary page not reached without applications to close"
close_wizard

# Silent mode: same configuration, no window, the failed package's code as exit status.
rm -f "$T/first-done"
make_tree "$T/silent"
set +e
env -u DISPLAY "$T/silent/bin/dax-installer" --type silent 2> "$T/silent.log"
rc=$?
set -e
[ "$rc" -eq 3 ] || { cat "$T/silent.log"; fail "silent mode exited with $rc, not 3"; }
test -f "$T/first-done" || fail "silent mode did not install the first package"
echo "installer wizard and silent mode: ok"

# Only "--type silent" means silent: the others start the wizard, which cannot open a
# display here, so nothing gets installed.
for args in "--type" "--type wizard" "--type --kind silent" "--silent"; do
  rm -f "$T/first-done"
  set +e
  # shellcheck disable=SC2086
  env -u DISPLAY timeout 20 "$T/silent/bin/dax-installer" $args 2> "$T/args.log"
  rc=$?
  set -e
  [ "$rc" -ne 124 ] || fail "'$args' hung"
  [ ! -f "$T/first-done" ] || fail "'$args' installed silently"
  grep -qi "display" "$T/args.log" || { cat "$T/args.log"; fail "'$args' did not try to open the wizard"; }
done
echo "installer arguments: ok"
