#!/usr/bin/env bash
# Sharing in the real program against the stand-in services on 127.0.0.1: the share
# chooser refuses a project under 20 frames; with 20 it exports and opens the movie, YouTube signs in through a browser
# stand-in that follows the consent page to the loopback listener, uploads with the form's
# fields and opens the video's page, and stops an upload on Escape, keeping its form; Creatubbles signs in (a password with "&" and "="),
# loads galleries and creators, uploads, and opens the creation when asked.
#   share_services.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" share
export DAX_CAMERA=testsrc
WS="$HOME/Documents/DAX Animation"
P="clay"
IMAGES="$WS/$P/Images"
SVC_LOG="$T/services.log"
OPENED="$T/opened.txt"

# The desktop's web browser is a script that writes down what it was asked to open.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$T/browser.sh" <<EOS
#!/bin/sh
echo "\$1" >>"$OPENED"
EOS
chmod +x "$T/browser.sh"
cat >"$XDG_DATA_HOME/applications/stand-in-browser.desktop" <<EOS
[Desktop Entry]
Type=Application
Name=Stand-in browser
Exec=$T/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;video/quicktime;
EOS
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOS
[Default Applications]
x-scheme-handler/http=stand-in-browser.desktop
x-scheme-handler/https=stand-in-browser.desktop
video/quicktime=stand-in-browser.desktop
EOS

"$BUILD/bin/share_stand_in" >"$SVC_LOG" 2>&1 &
SVC_PID=$!
# The program's and the services' logs stay with the screenshots.
trap 'kill $SVC_PID 2>/dev/null || true; cp "$LOG" "$OUT/share-app.log" 2>/dev/null; cp "$SVC_LOG" "$OUT/share-services.log" 2>/dev/null; cleanup' EXIT
until_ok 10 test -s "$SVC_LOG" || fail "the stand-in services did not start"
PORT=$(head -1 "$SVC_LOG")
BASE="http://127.0.0.1:$PORT"
export DAX_YOUTUBE_CLIENT_ID="stand-in.apps" DAX_YOUTUBE_AUTH_URL="$BASE/auth"
export DAX_YOUTUBE_TOKEN_URL="$BASE/token" DAX_YOUTUBE_UPLOAD_URL="$BASE/upload"
export DAX_YOUTUBE_WATCH_URL="https://video.example/watch"
# The consent page's browser: follows the page's redirect to the studio's listener.
export DAX_BROWSER="curl -s -L -o /dev/null --max-time 30"
export DAX_CREATUBBLES_API="$BASE" DAX_CREATUBBLES_CLIENT_ID="0123abcd" DAX_CREATUBBLES_CLIENT_SECRET="4567ef"
export no_proxy="127.0.0.1,localhost" NO_PROXY="127.0.0.1,localhost"

jpeg_count() { find "$IMAGES" -maxdepth 1 -name '*.jpg' | wc -l; }
has_jpegs() { [ "$(jpeg_count)" -ge "$1" ]; }
snap_to() {
  local n
  for n in $(seq "$(( $(jpeg_count) + 1 ))" "$1"); do
    keys "$MAIN" space
    until_ok 10 has_jpegs "$n" || fail "snapshot $n wrote no picture"
  done
}
served() { grep -q "$1" "$SVC_LOG"; }
opened() { [ -f "$OPENED" ] && grep -q "$1" "$OPENED"; }
window_named() { wait_window "^$1\$"; }
gone() { until_ok 20 no_window "^$1\$" || fail "\"$1\" stays open"; }
share_button() { click 83 585; }

start_app
choose_workspace
wait_main
wait_screen share-splash splash
create_project "$P"
snap_to 5

# Under 20 frames: the chooser, then the alert about 20 frames.
share_button
CHOOSER=$(window_named Share)
sleep 0.5; shot share-chooser
keys "$CHOOSER" alt+y
ALERT=$(wait_alert)
sleep 0.3; shot share-under-20
keys "$ALERT" Return
until_ok 10 no_alert || fail "the 20-frame alert stays"
# The Share menu's YouTube item has its own alert about 20 images, and exports nothing.
keys "$MAIN" F10; sleep 0.5
xdotool key --delay 150 Right Right Right Right Down; sleep 0.5
xdotool key Return
ALERT=$(wait_alert)
sleep 0.3; shot share-under-20-menu
keys "$ALERT" Return
until_ok 10 no_alert || fail "the 20-images alert stays"
[ ! -e "$WS/$P/$P.mov" ] || fail "a movie was exported for fewer than 20 images"
[ -z "$(find_window "^Upload to YouTube$")" ] || fail "the YouTube form opened under 20 images"

snap_to 20
# Export and open: the movie is written into the project folder and opened.
share_button
CHOOSER=$(window_named Share)
keys "$CHOOSER" alt+e
until_ok 60 opened "$P/$P.mov" || fail "the exported movie was not opened"
[ -s "$WS/$P/$P.mov" ] || fail "no movie in the project folder"
# YouTube: the chooser's YouTube button exports the movie and opens the form.
share_button
CHOOSER=$(window_named Share)
keys "$CHOOSER" alt+y
FORM=$(window_named "Upload to YouTube")
until_ok 20 test -f "$WS/$P/$P.mov" || fail "no movie exported for the upload"
sleep 0.5; shot share-youtube-form
type_text "$FORM" "Clay cats"
keys "$FORM" Tab
type_text "$FORM" "cats, clay"
keys "$FORM" Tab
type_text "$FORM" "Our first film"
keys "$FORM" Tab space   # the private box
keys "$FORM" alt+u
# While the file goes the form shows its progress and the main window keeps drawing.
until_ok 30 served "POST /upload" || fail "no upload session was started"
sleep 0.3; shot share-youtube-progress
ALERT=$(wait_alert)
sleep 0.3; shot share-youtube-done
served "POST /token" || fail "the sign-in code was not redeemed"
SIZE=$(stat -c %s "$WS/$P/$P.mov")
grep -q "received $SIZE bytes" "$SVC_LOG" || fail "the service did not get the whole movie ($SIZE bytes)"
keys "$ALERT" Return
until_ok 10 opened "https://video.example/watch?v=standin42" || fail "the video's page was not opened"
gone "Upload to YouTube"
# Escape while the file goes stops the upload; the form stays under the alert that says so.
share_button
CHOOSER=$(window_named Share)
keys "$CHOOSER" alt+y
FORM=$(window_named "Upload to YouTube")
sleep 0.5
keys "$FORM" alt+u
until_ok 30 bash -c "[ \$(grep -c 'POST /upload' '$SVC_LOG') -ge 2 ]" || fail "no second upload session was started"
keys "$FORM" Escape
ALERT=$(wait_alert)
sleep 0.3; shot share-youtube-cancelled
keys "$ALERT" Return
until_ok 10 no_alert || fail "the cancelled-upload alert stays"
has_window "^Upload to YouTube$" || fail "Escape during the upload closed the form under it"
! grep -q "Gtk-CRITICAL" "$LOG" || fail "GTK complained during the cancelled upload: $(grep Gtk-CRITICAL "$LOG" | head -1)"
FORM=$(window_named "Upload to YouTube")
keys "$FORM" Escape
gone "Upload to YouTube"

# Creatubbles: sign in, then the form with the service's galleries and creators.
share_button
CHOOSER=$(window_named Share)
keys "$CHOOSER" alt+c
AUTH=$(window_named "Sign in to Creatubbles")
sleep 0.3; shot share-ctb-signin
type_text "$AUTH" "ann@example.com"
keys "$AUTH" Tab
type_text "$AUTH" "secret&=word"
keys "$AUTH" Return
UP=$(window_named "Share to Creatubbles")
sleep 0.5; shot share-ctb-form
served "GET /v2/galleries" || fail "galleries were not asked for"
type_text "$UP" "Clay cats"
keys "$UP" Tab
type_text "$UP" "Class 4"
keys "$UP" alt+u
until_ok 30 served "POST /v2/creations/c7/uploads" || fail "no upload link was asked for"
sleep 0.3; shot share-ctb-progress
until_ok 60 dialog_small || fail "no alert after the Creatubbles upload"
sleep 0.3; shot share-ctb-done
ALERT=$(dialog_small)
keys "$ALERT" Left space   # from the default "OK" to "Open Creation"
until_ok 10 opened "https://creatubbles.example/c7" || fail "the creation's page was not opened"
served "PUT /store/ping" || fail "no ping after the movie"
grep -q "creation name=Clay%20cats&creator_ids=u1$" "$SVC_LOG" || fail "the creation was not made with the title and the user"
grep -q "submission gallery_id=g1&creation_id=c7" "$SVC_LOG" || fail "the creation was not filed in its gallery"
echo "share run passed"
