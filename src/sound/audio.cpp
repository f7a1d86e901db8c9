// The audio tab: record a voice-over while the movie plays, import a sound file, watch the
// microphone's level, and read and set the selected track's properties. Recording runs on
// the record-audio timer, whose tick moves the movie and the playhead, reads the level and
// blinks the record button; the views only draw what the ticks and clicks left behind.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>

#include "sound/audio.h"

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "media/movie.h"
#include "media/player.h"
#include "project/project.h"
#include "timeline/timeline.h"
#include "project/undo_document.h"

namespace {

enum { kKeyLeft = 2, kKeyRight = 3, kKeyDelete = 127 };
const float kRecordTimerRate = 50.0f;  // record-audio ticks per second
const unsigned kFlasherPeriod = 50;    // ticks per blink of the record button: 1 Hz
const float kVolumeTravel = 108.0f;    // the volume knob's run, units

TAVMovie *project_movie(TAVDocument *d) {
  return d->project && d->project->movie ? d->project->movie->movie : nullptr;
}

TAVTrack *first_selected_track(TAVDocument *d) {
  if (!d->project || !d->project->movie) return nullptr;
  for (TAVTrack *t = d->project->movie->firstTrack; t; t = t->next)
    if (t->selected) return t;
  return nullptr;
}

void set_help(TAVView *view, TAVEvent *event, const char *text) {
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->contextHelp, text);
  TAVDocument_contextHelpEvent(view, event);
}

void set_title(TAVView *view, TAVEvent *event, const char *text) {
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->title, text);
}

// A rectangle of the meters picture (the lit look) over the view, from its left edge.
void draw_lit(TAVView *view, float width) {
  if (width <= 0 || !TAVGlobal.audioMeters) return;
  const TAVRect f = view->frame;
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, TAVGlobal.audioMeters);
  glColor4f(1, 1, 1, 1);
  DrawTexturedRect(TAVRect_create(0, 0, width, f.height), TAVRect_create(f.x, f.y, width, f.height));
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  glDisable(GL_TEXTURE_RECTANGLE);
}

void mute_movie(TAVDocument *d) {
  TAVMovie *movie = project_movie(d);
  if (!movie || !d->preferences.muteWhileRecord) return;
  d->sound_api.volumeBeforeMute = TAVMovie_volume(movie);
  d->sound_api.mutedForRecording = true;
  TAVMovie_setVolume(movie, 0);
}

void unmute_movie(TAVDocument *d) {
  if (!d->sound_api.mutedForRecording) return;
  d->sound_api.mutedForRecording = false;
  if (TAVMovie *movie = project_movie(d)) TAVMovie_setVolume(movie, d->sound_api.volumeBeforeMute);
}

void start_recording(TAVDocument *d) {
  TAVProject *project = d->project;
  TAVSoundAPI *sound = &d->sound_api;
  if (!project) return;
  sound->startTime = d->timeline.currentTime;
  TAVFrame *last = project->firstClip ? project->firstClip->lastFrame : nullptr;
  // On the last frame the movie has nothing left to play under the voice: start from 0.
  if (last && d->timeline.currentTime > project->runtime - last->visibleTime) sound->startTime = 0;
  project->audioCount += 1;
  TAVDocument_setCurrentTime(d, d->timeline.currentTime);
  if (sound->startRecording && sound->startRecording(sound->soundreference)) {
    sound->isRecording = true;
    sound->flasher = 0;
    mute_movie(d);
    if (TAVMovie *movie = project_movie(d)) TAVMovie_start(movie);
    d->playback.playing = 1;
    float rate = kRecordTimerRate;
    TAVDocument_request(d, TAV_REQUEST_RECORD_AUDIO_TIMER, &rate);
  } else {
    TAVDocument_request(d, TAV_REQUEST_ALERT_WARNING,
                        (void *)"No microphone could be opened. Please connect a microphone "
                                "and try again.");
  }
  project->modified = 1;
}

void stop_recording(TAVDocument *d) {
  TAVProject *project = d->project;
  TAVSoundAPI *sound = &d->sound_api;
  if (TAVMovie *movie = project_movie(d)) TAVMovie_stop(movie);
  const int ok = sound->stopRecording ? sound->stopRecording(sound->soundreference) : 0;
  sound->isRecording = false;
  d->playback.playing = 0;
  sound->recordedSound = true;
  unmute_movie(d);
  if (!project) return;
  if (ok) {
    sound->duration = sound->getDuration ? sound->getDuration(sound->soundreference) : 0;
    const char *name = sound->getAudioPath ? sound->getAudioPath(sound->soundreference) : "";
    TAVDocument_beginStep(d, "Record Sound");
    TAVProject_appendAudioTrack(project, name, 0, (float)sound->startTime, (float)sound->duration, 256, 0, 0);
    TAVDocument_endStep(d);
    TAVDocument_setCurrentTime(d, sound->startTime + sound->duration);
  }
  project->modified = 1;
}

void set_volume_from(TAVDocument *d, float x) {
  TAVTrack *track = first_selected_track(d);
  if (!track) return;
  const float fraction = std::fmin(1.0f, std::fmax(0.0f, x / kVolumeTravel));
  TAVProject_setTrackVolume(d->project, track, (int16_t)lrintf(fraction * 256.0f));
}

void print_black(TAVDocument *d, const char *text) {
  glColor4f(0, 0, 0, 1);
  glPrint(d->font, "%s", text);
  glColor4f(1, 1, 1, 1);
}

}  // namespace

int TAVDocument_recordAudio_tick(TAVDocument *document) {
  TAVSoundAPI *sound = &document->sound_api;
  if (!sound->isRecording) {
    // The recording was ended elsewhere (another button, leaving the tab): the movie gets
    // its sound back, and one still playing goes on under the ordinary playback timer.
    unmute_movie(document);
    if (document->playback.playing) TAVDocument_request(document, TAV_REQUEST_PLAYBACK_TIMER, nullptr);
    return 0;
  }
  if (document->playback.playing) TAVDocument_playbackTick(document);
  sound->flasher += 1;
  // The document's own tick waits while the movie plays, so the level is read here.
  if (sound->getSoundLevel) sound->soundLevel = sound->getSoundLevel(sound->soundreference);
  return 1;
}

// The import button ends a recording without a track, and the movie that carried it.
static void end_recording_for_import(TAVDocument *document) {
  TAVSoundAPI *sound = &document->sound_api;
  const bool wasRecording = sound->isRecording;
  if (sound->stopRecording) sound->stopRecording(sound->soundreference);
  sound->isRecording = false;
  if (!wasRecording) return;
  // The movie played only to carry the recording.
  TAVDocument_stopPlayback(document);
  unmute_movie(document);
}

void RootAudioViewCallback(TAVView *view, TAVEvent *event) {
  StandardAudioViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_MOUSE_DRAG && view->mouseView &&
      view->mouseView->callback == AudioTrackVolumeControlCallback &&
      !TAVRect_containsPoint(view->mouseView->frame, TAVPoint_create(event->x, event->y))) {
    // The knob follows a drag that has left the slider, so either end can be reached.
    set_volume_from(d, event->x - view->mouseView->frame.x);
    return;
  }
  if (event->code != TAV_EVENT_KEY_DOWN) return;
  switch (event->key) {
    case kKeyDelete: TAVDocument_request(d, TAV_REQUEST_DELETE_WARNING, &d->deleteFlag); break;
    case kKeyRight: nextFrame(d); break;
    case kKeyLeft: prevFrame(d); break;
    default: break;
  }
}

void AudioRecordCallback(TAVView *view, TAVEvent *event) {
  StandardAudioViewCallback(view, event);
  set_help(view, event, "record audio");
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_CLICK) {
    if (d->sound_api.isRecording) stop_recording(d);
    else start_recording(d);
    return;
  }
  if (event->code != TAV_EVENT_DRAW) return;
  if (d->preferences.primaryColors) primaryColor(view, 2);
  if (!d->sound_api.isRecording) return;
  // Recording: the lit look, blinking with the pressed look once a second.
  const bool pressedLook = d->sound_api.flasher % kFlasherPeriod >= kFlasherPeriod / 2;
  const uint32_t picture = pressedLook ? TAVGlobal.audioActive : TAVGlobal.audioMeters;
  if (!picture) return;
  DrawViewIn(picture, view);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  glDisable(GL_TEXTURE_RECTANGLE);
}

void AudioImportCallback(TAVView *view, TAVEvent *event) {
  StandardAudioViewCallback(view, event);
  set_help(view, event, "import audio from file");
  if (event->code != TAV_EVENT_CLICK) return;
  end_recording_for_import(event->document);
  TAVDocument_beginStep(event->document, "Import Sound");
  TAVDocument_request(event->document, TAV_REQUEST_IMPORT_AUDIO, (void *)"Import Audio");
  TAVDocument_endStep(event->document);
}

void AudioLevelMeterCallback(TAVView *view, TAVEvent *event) {
  StandardAudioViewCallback(view, event);
  TAVDocument_contextHelpEvent(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  // 0 dB reads 120 and fills 120/255 of the bar; no reading at all (no input) leaves it dark.
  const float level = event->document->sound_api.soundLevel;
  const float width = std::fmin(view->frame.width, view->frame.width * level / 255.0f);
  draw_lit(view, width);
}

void AudioRecordIndicatorCallback(TAVView *view, TAVEvent *event) {
  StandardAudioViewCallback(view, event);
  TAVDocument_contextHelpEvent(view, event);
  if (event->code == TAV_EVENT_DRAW && event->document->sound_api.isRecording) draw_lit(view, view->frame.width);
}

static void label(TAVView *view, TAVEvent *event, const char *title, int centred) {
  StandardAudioViewCallback(view, event);
  set_title(view, event, title);
  if (event->code == TAV_EVENT_DRAW) glPrintTitle(event->document->font, view, centred);
}

void AudioLevelMeterLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "sound level", 0); }
void AudioRecordIndicatorLabelCallback(TAVView *view, TAVEvent *event) {
  label(view, event, event->document->sound_api.isRecording ? "recording" : "record", 1);
}
void AudioPropertiesLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "audio track properties", 0); }
void AudioTrackIdLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "track id:", 0); }
void AudioTrackStartLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "start time:", 0); }
void AudioTrackDurationLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "duration:", 0); }
void AudioTrackVolumeLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "track volume:", 0); }

void TAV_audioTrackProperty(TAVDocument *document, int which, char *text, size_t size) {
  const TAVTrack *t = first_selected_track(document);
  if (!t) {
    snprintf(text, size, "-");
  } else if (which == 0) {
    snprintf(text, size, "%lu", (unsigned long)t->trackID);
  } else {
    snprintf(text, size, "%.3f", (which == 1 ? t->startTime : t->duration) * 0.001);
  }
}

static void property_display(TAVView *view, TAVEvent *event, int which) {
  StandardAudioViewCallback(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  char text[64];
  TAV_audioTrackProperty(event->document, which, text, sizeof text);
  print_black(event->document, text);
}

void AudioTrackIdDisplayCallback(TAVView *view, TAVEvent *event) { property_display(view, event, 0); }
void AudioTrackStartDisplayCallback(TAVView *view, TAVEvent *event) { property_display(view, event, 1); }
void AudioTrackDurationDisplayCallback(TAVView *view, TAVEvent *event) { property_display(view, event, 2); }

void AudioTrackVolumeControlCallback(TAVView *view, TAVEvent *event) {
  StandardAudioViewCallback(view, event);
  set_help(view, event, "adjust audio track volume");
  TAVDocument *d = event->document;
  switch (event->code) {
    case TAV_EVENT_DRAW:
      if (const TAVTrack *t = first_selected_track(d)) {
        TAV_drawSliderKnobShaded(t->volume / 256.0f * kVolumeTravel, 7.0f, 4.0f, 0.5f);
      } else {
        TAV_drawSliderKnobShaded(kVolumeTravel, 5.0f, 4.0f, 0.7f);
      }
      break;
    case TAV_EVENT_MOUSE_DOWN:
      TAVDocument_beginGesture(d, "Change Volume");
      set_volume_from(d, event->x);
      break;
    case TAV_EVENT_MOUSE_DRAG:
      if (d->rootView && d->rootView->mouseView == view) set_volume_from(d, event->x);
      break;
    case TAV_EVENT_MOUSE_UP: case TAV_EVENT_RELEASE: TAVDocument_endGesture(d); break;
    default: break;
  }
}
