#!/usr/bin/env bash
# The export panel of the real program (File › Export…, Ctrl+Shift+E): three captured frames
# exported as an animated GIF at a chosen width and as a PNG sequence at a chosen rate, the
# format picked in the panel's list with the keyboard, then a QuickTime movie at a size
# chosen, answered with Return on that choice. Each export is then shown by the desktop's
# viewer (a stand-in that writes down what it was given).
#   project_export_panel.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" export_panel
OPENED="$T/opened.txt"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$T/viewer.sh" <<EOS
#!/bin/sh
echo "\$1" >>"$OPENED"
EOS
chmod +x "$T/viewer.sh"
cat >"$XDG_DATA_HOME/applications/stand-in-viewer.desktop" <<EOS
[Desktop Entry]
Type=Application
Name=Stand-in viewer
Exec=$T/viewer.sh %f
MimeType=image/gif;image/png;video/quicktime;
EOS
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOS
[Default Applications]
image/gif=stand-in-viewer.desktop
image/png=stand-in-viewer.desktop
video/quicktime=stand-in-viewer.desktop
EOS
export DAX_CAMERA=testsrc

launch_new_project "exports"
snap_frames 3
save_now
FOLDER="$WS/exports"
opened() { [ -f "$OPENED" ] && grep -qx "$1" "$OPENED"; }
png_count() { find "$FOLDER" -maxdepth 1 -name 'exports_*.png' | wc -l; }

# export_as <shot> <Down presses in the format list> <field mnemonic> <value> [in-field]
# Return is pressed in the name field, or with "in-field" right after the value is typed.
export_as() {
  local panel
  keys "$MAIN" ctrl+shift+e
  panel=$(wait_window "^Export Project to Movie$")
  sleep 0.3
  keys "$panel" alt+f
  for _ in $(seq 1 "$2"); do keys "$panel" Down; done
  keys "$panel" "$3"
  keys "$panel" ctrl+a
  type_text "$panel" "$4"
  if [ "${5:-}" != in-field ]; then
    keys "$panel" Tab
    sleep 0.3
    shot "$1"
    keys "$panel" alt+n
  else
    sleep 0.3
    shot "$1"
  fi
  keys "$panel" Return
  until_ok 20 no_window "^Export Project to Movie$" || fail "the export panel stays open ($1)"
}

# The project's size is its pictures'; a width of 320 keeps that shape.
probe() { ffprobe -v error -select_streams v:0 -show_entries "$2" -of csv=p=0 "$1"; }
first_jpeg=$(find "$IMAGES" -maxdepth 1 -name '*.jpg' | head -1)
IFS=, read -r PW PH < <(probe "$first_jpeg" stream=width,height)
GH=$(( ((PH * 320 * 2 + PW) / (2 * PW)) & ~1 ))

# Animated GIF, 320 wide: the fourth format in the list.
export_as export_panel-gif 3 alt+w 320
until_ok 60 opened "$FOLDER/exports.gif" || fail "the GIF was not shown ($(cat "$OPENED" 2>/dev/null))"
[ "$(probe "$FOLDER/exports.gif" stream=codec_name,width,height)" = "gif,320,$GH" ] ||
  fail "the GIF is $(probe "$FOLDER/exports.gif" stream=codec_name,width,height)"
# Three frames of 100 ms (the capture screen's default rate of 10): 10 hundredths each.
[ "$(probe "$FOLDER/exports.gif" packet=duration | tr '\n' ' ')" = "10 10 10 " ] ||
  fail "the GIF's delays are $(probe "$FOLDER/exports.gif" packet=duration | tr '\n' ' ')"

# PNG sequence at 30 pictures a second: the fifth format; 300 ms give 9 pictures. Return in
# the rate field takes the 30 typed there and answers the panel.
export_as export_panel-png 4 alt+p 30 in-field
until_ok 60 opened "$FOLDER/exports_00001.png" || fail "the sequence was not shown ($(cat "$OPENED"))"
[ "$(png_count)" -eq 9 ] || fail "the sequence has $(png_count) pictures, not 9"
# The panel keeps the width chosen for the GIF.
[ "$(probe "$FOLDER/exports_00009.png" stream=codec_name,width,height)" = "png,320,$GH" ] ||
  fail "the last picture is $(probe "$FOLDER/exports_00009.png" stream=codec_name,width,height)"

# From the keyboard alone: the QuickTime movie (the first format, four up from the sequence),
# "Within 1280 x 720" chosen in the size's closed list, and Return there answers Export
# instead of opening the list; the movie keeps the project's shape inside that box.
keys "$MAIN" ctrl+shift+e
PANEL=$(wait_window "^Export Project to Movie$")
sleep 0.3
keys "$PANEL" alt+f Up Up Up Up
keys "$PANEL" alt+s Down
sleep 0.3
shot export_panel-mov
keys "$PANEL" Return
until_ok 20 no_window "^Export Project to Movie$" || fail "Return on the size choice did not answer the export panel"
until_ok 60 opened "$FOLDER/exports.mov" || fail "the movie was not written and shown ($(cat "$OPENED"))"
SCALE_W=$(awk -v w="$PW" -v h="$PH" 'BEGIN{s = 1280 / w; if (720 / h < s) s = 720 / h; printf "%d", int(w * s / 2 + 0.5) * 2}')
SCALE_H=$(awk -v w="$PW" -v h="$PH" 'BEGIN{s = 1280 / w; if (720 / h < s) s = 720 / h; printf "%d", int(h * s / 2 + 0.5) * 2}')
[ "$(probe "$FOLDER/exports.mov" stream=codec_name,width,height)" = "h264,$SCALE_W,$SCALE_H" ] ||
  fail "the movie is $(probe "$FOLDER/exports.mov" stream=codec_name,width,height), not ${SCALE_W}x$SCALE_H"
no_alert || fail "an alert came up"
# What was written, to look at beside the screenshots.
ffmpeg -nostdin -v error -y -i "$FOLDER/exports.gif" -vf "select=eq(n\,1)" -frames:v 1 "$OUT/export_panel-gif-frame.png" || true
cp "$FOLDER/exports_00005.png" "$OUT/export_panel-png-frame.png" || true
shot export_panel-after
echo "export panel: GIF and PNG sequence written and shown"
