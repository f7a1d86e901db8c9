#!/usr/bin/env bash
# Recording a voice-over on the audio tab: SDL's disk input plays speech into the
# microphone; a new project gets three frames, the audio tab's meter moves, two seconds are
# recorded with the record button, the track shows in the audio lane, a sound file is
# imported and a picture refused, the project is saved
# and opened again in a new run, and playing it sends the speech to the output.
#   audio_record.sh <build dir>     (run under xvfb-run)
source "$(dirname "$0")/shell_lib.sh" "$1" audio
export DAX_CAMERA=testsrc SDL_AUDIODRIVER=disk
P="voices"
AUDIO="$HOME/Documents/DAX Animation/$P/Audio"

espeak-ng -w "$T/speech.wav" "Once upon a time a little clay fox walked across the table, one frame at a time." \
  || fail "espeak-ng made no speech"
# Repeated, so the input still speaks however long a busy machine takes to reach the button.
ffmpeg -loglevel error -y -stream_loop 7 -i "$T/speech.wav" -f f32le -ac 2 -ar 48000 "$T/speech.raw" \
  || fail "no raw speech"
export SDL_DISKAUDIOFILEIN="$T/speech.raw" SDL_DISKAUDIOFILE="$T/played-1.raw"

lane_of() { region "$1" 0 38 800 55; }
meter_of() { region "$1" 430 459 340 50; }
recordings() { find "$AUDIO" -maxdepth 1 -regextype posix-extended -regex '.*/[A-Z0-9]{5}\.mov' | wc -l; }
# PCM stereo at 48 kHz: 384000 bytes hold 2 s.
temp_holds_2s() { [ -f "$AUDIO/record_temp.mov" ] && [ "$(stat -c %s "$AUDIO/record_temp.mov")" -gt 384000 ]; }
loud_raw() {  # loud_raw <f32le file>: it holds samples louder than -30 dBFS
  python3 - "$1" <<'EOF'
import array, sys
a = array.array('f'); data = open(sys.argv[1], 'rb').read(); a.frombytes(data[:len(data) // 4 * 4])
sys.exit(0 if any(abs(v) > 0.03 for v in a) else 1)
EOF
}
one_recording() { [ "$(recordings)" -eq 1 ] && [ ! -e "$AUDIO/record_temp.mov" ]; }

launch_new_project "$P"
snap_frames 3

click 550 583   # the audio tab
wait_screen audio-tab audio
EMPTY_LANE=$(lane_of audio-tab)
# Speech moves the meter before anything is recorded.
meter_lit() { shot audio-meter; differs "$(meter_of audio-meter)" "$(meter_of audio-tab)" 0.02; }
until_ok 10 meter_lit || fail "the level meter does not move with the speech"

click 509 223   # record
until_ok 20 temp_holds_2s || fail "the recording does not grow"
shot audio-recording
click 509 223   # stop
until_ok 10 one_recording || fail "no finished recording in Audio ($(ls "$AUDIO"))"
NAME=$(basename "$(find "$AUDIO" -maxdepth 1 -name '?????.mov')")
ffmpeg -loglevel error -y -i "$AUDIO/$NAME" -f f32le "$T/recorded.raw" || fail "$NAME does not decode"
loud_raw "$T/recorded.raw" || fail "$NAME holds no speech"
sleep 0.3
shot audio-recorded
echo "lane before and after: $(rmse "$(lane_of audio-recorded)" "$EMPTY_LANE")"
differs "$(lane_of audio-recorded)" "$EMPTY_LANE" 0.02 || fail "the track is not in the audio lane"

# The import button's chooser: a sound file typed by its path is copied into Audio as a
# second track; a picture is refused with the alert.
import_path() {
  click 705 222   # Import
  local chooser
  chooser=$(wait_window "^Import Audio$")
  keys "$chooser" ctrl+l
  focus "$chooser"; xdotool type --delay 0 "$1"
  keys "$chooser" Return
  until_ok 20 no_window "^Import Audio$" || fail "the import chooser stays open"
}
imported() { [ "$(find "$AUDIO" -maxdepth 1 -name 'Audio*.mov' | wc -l)" -eq 1 ]; }
import_path "$T/speech.wav"
until_ok 20 imported || fail "the imported sound is not in Audio ($(ls "$AUDIO"))"
no_alert || fail "an alert came up for a sound file"
import_path "$(find "$WS/$P/Images" -name '*.jpg' | head -1)"
ALERT=$(wait_alert)
shot audio-import-refused
keys "$ALERT" Return
until_ok 10 no_alert || fail "the alert stays open"

keys "$MAIN" ctrl+s
saved() { grep -q "$NAME" "$WS/$P/$P.dax"; }
until_ok 20 saved || fail "the saved project does not list $NAME"
keys "$MAIN" ctrl+q
until_ok 20 app_exited || fail "the studio did not quit"

# A new run opens the project from the recent list: the track is back in the lane, and
# playing sends its speech to the output (the disk driver writes what is played).
export SDL_DISKAUDIOFILE="$T/played-2.raw"
start_app
wait_main
wait_screen audio-splash-2 splash
open_first_recent "$P"
wait_screen audio-reopened snapshot
differs "$(lane_of audio-reopened)" "$EMPTY_LANE" 0.02 || fail "the reopened project shows no track"
# A click that lands while the opening slide still runs is not taken: press again after a
# pause longer than the whole movie.
played=""
for attempt in 1 2 3; do
  click 141 240   # first frame
  click 199 240   # play
  if until_ok 5 loud_raw "$T/played-2.raw"; then played=1; break; fi
done
[ -n "$played" ] || fail "playing the reopened project sends no speech to the output"
shot audio-played
echo "audio run passed"
