# Helpers for the studio's end-to-end runs (sourced by tests/e2e/shell_*.sh).
# Each run gets its own HOME, XDG_CONFIG_HOME and (through xvfb-run -a) its own display.
# Waits poll with a deadline; nothing sleeps a fixed time to let the program catch up.
set -euo pipefail

BUILD="$1"
RUN_NAME="$2"
OUT="$BUILD/test-output/shell"
APP="${DAX_APP:-$BUILD/bin/dax-animation}"
RES="${DAX_RES:-$BUILD/share/dax-animation}"
mkdir -p "$OUT"
T="$(mktemp -d "${TMPDIR:-/tmp}/dax-shell-e2e-XXXXXX")"
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" XDG_DATA_HOME="$T/home/.local/share"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy DAX_TRACE_STARTUP=1
unset DAX_UPDATE_URL
mkdir -p "$HOME/Documents"
APP_PID=""
LOG="$T/app.log"
cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then kill "$APP_PID" 2>/dev/null || true; fi
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($RUN_NAME): $*" >&2
  import -window root "$OUT/${RUN_NAME}-failure.png" 2>/dev/null || true
  [ -f "$LOG" ] && sed 's/^/  app: /' "$LOG" >&2
  exit 1
}

# until_ok <seconds> <command...>: retries every 0.1 s until the command succeeds.
until_ok() {
  local deadline=$(( $(date +%s%N) + $1 * 1000000000 )); shift
  while ! "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

start_app() {
  "$APP" >"$LOG" 2>&1 &
  APP_PID=$!
}
app_running() { kill -0 "$APP_PID" 2>/dev/null; }
app_exited() { ! kill -0 "$APP_PID" 2>/dev/null; }

# The newest visible window whose title matches, and whose size is at least the given
# width (the main window and the alerts share the title "DAX Animation").
find_window() {
  local name="$1" minw="${2:-0}" id w
  for id in $(xdotool search --onlyvisible --name "$name" 2>/dev/null || true); do
    w=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') || w=""
    # An "if" (and "|| true" on the search), so that no window, or a narrower one (an alert
    # over the main one), is no failed command for a caller's ERR trap.
    if [ -n "$w" ] && [ "$w" -ge "$minw" ]; then echo "$id"; fi
  done | tail -1
}
has_window() { [ -n "$(find_window "$@")" ]; }
no_window() { [ -z "$(find_window "$@")" ]; }
# wait_window <title> [min width] -> id
wait_window() {
  until_ok 45 has_window "$@" || fail "no window \"$1\""
  find_window "$@"
}
dialog_small() {  # a "DAX Animation" window narrower than the main one: an alert
  local id w
  for id in $(xdotool search --onlyvisible --name "^DAX Animation$" 2>/dev/null || true); do
    w=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') || w=""
    [ "$w" -lt 700 ] && { echo "$id"; return 0; }
  done
  return 1
}
wait_alert() { until_ok 20 dialog_small || fail "no alert"; dialog_small; }
no_alert() { ! dialog_small >/dev/null; }

# Without a window manager, keyboard focus has to be given by hand.
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }
keys() { local id="$1"; shift; focus "$id"; xdotool key --clearmodifiers "$@"; }
type_text() { focus "$1"; xdotool type --delay 30 "$2"; }

# Geometry of the main window's GL area: it keeps 4:3, centred below the menu bar.
MAIN=""
MENU_H=0
main_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$MAIN")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
  local availH=$(( WH - MENU_H ))
  AW=$WW; AH=$(( WW * 3 / 4 ))
  if [ "$AH" -gt "$availH" ]; then AH=$availH; AW=$(( availH * 4 / 3 )); fi
  AX=$(( WX + (WW - AW) / 2 )); AY=$(( WY + MENU_H + (availH - AH) / 2 ))
}
wait_main() {
  # "DAX Animation", or "NAME - DAX Animation" once a project is open
  MAIN=$(wait_window "DAX Animation$" 700)
  main_geometry
  # The window opens with an 800 x 600 GL area under the menu bar.
  MENU_H=$(( WH - 600 ))
  main_geometry
  [ "$AW" -eq 800 ] && [ "$AH" -eq 600 ] || fail "GL area is ${AW}x${AH}, not 800x600"
}
pointer_at() { xdotool getmouselocation | grep -q "^x:$1 y:$2 "; }
# click <x> <y> [count]: a click at a point of the 800 x 600 screen (y up), scaled.
click() {
  main_geometry
  local px py
  px=$(awk -v a="$AX" -v w="$AW" -v x="$1" 'BEGIN{printf "%d", a + x * w / 800}')
  py=$(awk -v a="$AY" -v h="$AH" -v y="$2" 'BEGIN{printf "%d", a + (600 - y) * h / 600}')
  # (--sync would wait for a motion that never comes when the pointer is already there)
  xdotool mousemove "$px" "$py"
  until_ok 5 pointer_at "$px" "$py" || fail "the pointer did not reach $px,$py"
  xdotool click --repeat "${3:-1}" --delay 80 1
}

title_is() { [ "$(xdotool getwindowname "$MAIN")" = "$1" ]; }
shot() { import -window root "$OUT/$1.png"; }
# The GL area of the last screenshot, as its own picture.
area_of() { main_geometry; convert "$OUT/$1.png" -crop "${AW}x${AH}+${AX}+${AY}" +repage "$T/$1-area.png"; echo "$T/$1-area.png"; }
# Root-mean-square difference (0..1) between a picture and an artwork resource.
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'; }
# region <shot> <x> <y> <w> <h>: a part of the 800 x 600 screen (y up) as its own picture.
region() {
  local area out="$T/$1-$2-$3.png"
  area=$(area_of "$1")
  convert "$area" -crop "$4x$5+$2+$(( 600 - $3 - $5 ))" +repage "$out"
  echo "$out"
}
# differs <picture> <picture> <threshold>: their root-mean-square difference is above it.
differs() { awk -v v="$(rmse "$1" "$2")" -v t="$3" 'BEGIN{exit !(v > t)}'; }
# The artwork pictures at a quarter of their size, made once per run (comparisons at
# that size are quick and still tell the screens apart).
small_art() {
  [ -f "$T/art-$1.png" ] || convert "$RES/$1_normal.jpg" -resize 200x150! "$T/art-$1.png"
  echo "$T/art-$1.png"
}
# shows_screen <shot> <artwork>: the area is nearer that screen's artwork than any other.
shows_screen() {
  local area best="" bestv=9 v a
  area=$(area_of "$1")
  convert "$area" -resize 200x150! "$area"
  for a in splash snapshot audio timelapse timeline frameedit; do
    v=$(rmse "$area" "$(small_art "$a")")
    if awk -v v="$v" -v b="$bestv" 'BEGIN{exit !(v < b)}'; then best=$a; bestv=$v; fi
  done
  echo "$1: nearest artwork $best ($bestv)"
  [ "$best" = "$2" ]
}
# Waits until a fresh screenshot shows the screen.
wait_screen() {
  local name="$1" art="$2" deadline=$(( $(date +%s) + 20 ))
  while :; do
    shot "$name"
    if shows_screen "$name" "$art"; then return 0; fi
    [ "$(date +%s)" -lt "$deadline" ] || fail "$name does not show the $art screen"
    sleep 0.2
  done
}

# First launch: the workspace alert, then the folder chooser, which opens in Documents.
# With a path, the path is typed into the chooser's location field; without one, the
# chooser's own folder (Documents) is accepted.
choose_workspace() {
  local ws="${1:-}" alert chooser
  alert=$(wait_alert)
  shot "${RUN_NAME}-workspace-alert"
  keys "$alert" Return
  chooser=$(wait_window "^Create New Project Workspace$")
  if [ -n "$ws" ]; then
    keys "$chooser" ctrl+l
    focus "$chooser"; xdotool type --delay 0 "$ws/"
  fi
  keys "$chooser" Return
  until_ok 20 no_window "^Create New Project Workspace$" || fail "workspace chooser stays open"
}

# ---- runs on a project of captured frames ----
# The window point (pixels) of a point of the 800 x 600 screen (y up); main_geometry first.
screen_px() { awk -v a="$AX" -v w="$AW" -v x="$1" 'BEGIN{printf "%d", a + x * w / 800}'; }
screen_py() { awk -v a="$AY" -v h="$AH" -v y="$1" 'BEGIN{printf "%d", a + (600 - y) * h / 600}'; }
# In the new-project question: the frame size set to the last (smallest) one offered, 640 x 480
# with the test pattern, and the name field focused again.
SMALLEST_SIZE_KEYS=(alt+s End shift+Tab)
smallest_frame_size() { keys "$1" "${SMALLEST_SIZE_KEYS[@]}"; }
# create_project <name> [key...] [-- key...]: from the start screen, a new project of that name
# up to the capture screen; the keys, when given, are pressed in the new-project question before
# the name is typed (a frame size chosen, say), those after "--" once it is typed, and then
# Return wherever they left the focus. Sets DAX (its file) and IMAGES (its picture folder) in WS.
create_project() {
  DAX="$WS/$1/$1.dax"
  IMAGES="$WS/$1/Images"
  local name="$1" before=() after=() dialog
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do before+=("$1"); shift; done
  if [ $# -gt 0 ]; then shift; fi
  after=("$@")
  click 206 341
  dialog=$(wait_window "^Create New Project$")
  if [ ${#before[@]} -gt 0 ]; then keys "$dialog" "${before[@]}"; fi
  type_text "$dialog" "$name"
  if [ ${#after[@]} -gt 0 ]; then keys "$dialog" "${after[@]}"; fi
  shot "${RUN_NAME}-question"
  keys "$dialog" Return
  until_ok 20 test -f "$DAX" || fail "project not created"
  wait_screen "${RUN_NAME}-capture" snapshot
}
# launch_new_project <name> [key...] [-- key...]: first launch into Documents, then create_project.
launch_new_project() {
  WS="$HOME/Documents/DAX Animation"
  start_app
  choose_workspace
  wait_main
  wait_screen "${RUN_NAME}-splash" splash
  create_project "$@"
}
# open_first_recent <name>: from the start screen, opens the first recent project, up to three
# tries, and returns once the window's title names the project (or after the last try). A
# press on the list that lands before the start screen takes input selects nothing, and Open
# then asks for a project file: that question is closed and the choice made again.
open_first_recent() {
  local name="$1" attempt
  for attempt in 1 2 3; do
    click 550 358   # the first recent project
    click 545 177   # Open
    if until_ok 5 title_is "$name - DAX Animation"; then break; fi
    if has_window "^Open Project$"; then keys "$(find_window "^Open Project$")" Escape; fi
    until_ok 10 no_window "^Open Project$" || fail "the project question stays open"
  done
}

jpeg_count() { find "$IMAGES" -maxdepth 1 -name '*.jpg' | wc -l; }
has_jpegs() { [ "$(jpeg_count)" -eq "$1" ]; }
# snap_frames <n>: n frames captured with the space bar, each waited for in Images.
snap_frames() {
  local n
  for n in $(seq 1 "$1"); do
    keys "$MAIN" space
    until_ok 10 has_jpegs "$n" || fail "snapshot $n wrote no picture ($(jpeg_count) in Images)"
  done
}
frames_listed() { [ "$(grep -o '<Image ' "$DAX" | wc -l)" -eq "$1" ]; }
# Ctrl+S, then a wait until the project file has been written again.
save_now() {
  local before; before=$(stat -c %Y.%s "$DAX" 2>/dev/null || echo none)
  keys "$MAIN" ctrl+s
  until_ok 10 bash -c "[ \"\$(stat -c %Y.%s '$DAX')\" != '$before' ]" || true
}

# ---- the camera chooser ----
# The Capture menu is the fourth of the bar; each key waits for the menu it opens.
open_chooser() {
  keys "$MAIN" F10; sleep 0.5
  xdotool key --delay 150 Right Right Right; sleep 0.5
  # The open menu's first item is highlighted; a click on it, found under the Capture title.
  local menus
  menus=$(xdotool search --onlyvisible --class "dax-animation" 2>/dev/null | while read -r id; do
    eval "$(xdotool getwindowgeometry --shell "$id")"; [ "$WIDTH" -lt 400 ] && echo "$X $Y"; done | head -1)
  [ -n "$menus" ] || return 1
  set -- $menus
  xdotool mousemove --sync $(( $1 + 30 )) $(( $2 + 12 )) click 1
  wait_window "^Select Camera$"
}
# Capture › Camera Settings…: sets DIALOG to the dialog's window.
open_settings() {
  main_geometry
  # The Capture menu's title is the fourth in the bar; its third item is Camera Settings….
  xdotool mousemove "$(( WX + 160 ))" "$(( WY + 12 ))" click 1
  sleep 0.5
  xdotool key Down Down Down Return
  DIALOG=$(wait_window "^Camera Settings$")
}
