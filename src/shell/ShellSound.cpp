// The shell's sound object (see ShellSound.h). Effects are decoded once into stereo
// floats at the mixer's rate and played by one mixing source on the audio thread.
#include "shell/ShellSound.h"

#include <glib.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "document/document.h"
#include "media/audio_device.h"
#include "media/movie.h"
#include "media/reader.h"

struct ShellSound {
  MEDIA_AudioDevice *device;                 // SDL output, or the stub table when it fails
  int sourceID;                              // our mixing source, 0 when none
  std::mutex lock;                           // guards playing and position
  std::vector<std::vector<float>> effects;   // stereo, MEDIA_MIX_RATE, in load order
  int playing = -1;                          // index of the effect being played, -1 none
  size_t position = 0;                       // next sample of it
  std::atomic<int> plays{0};                 // effects started
};

static void mix_effects(void *user, float *out, int frames) {
  ShellSound *s = (ShellSound *)user;
  std::lock_guard<std::mutex> hold(s->lock);
  if (s->playing < 0) return;
  const std::vector<float> &pcm = s->effects[s->playing];
  size_t want = (size_t)frames * 2;
  size_t left = pcm.size() - s->position;
  size_t n = want < left ? want : left;
  for (size_t i = 0; i < n; i++) out[i] += pcm[s->position + i];
  s->position += n;
  if (s->position >= pcm.size()) s->playing = -1;
}

static int sound_init_mic(void *ref, const char *projectFolder) { return 0; }
static void sound_end_mic(void *ref) {}
static int sound_start_recording(void *ref) { return 1; }
static int sound_stop_recording(void *ref) { return 0; }
// The mixer rewinds an effect by itself when it has played out, so there is nothing to service.
static void sound_task_fx(void *ref) {}
static void sound_set_track_volume(void *ref, TAVMovieTrack *track, short volume) {}
static float sound_level(void *ref) { return 0.0f; }
// No microphone yet: no recording has been made, so its name is empty (never NULL).
static char *sound_audio_path(void *ref) {
  static char none[256] = "";
  return none;
}
static int sound_duration(void *ref) { return 0; }

static void sound_add_fx(void *ref, const char *path) {
  ShellSound *s = (ShellSound *)ref;
  MEDIA_Audio audio;
  memset(&audio, 0, sizeof audio);
  std::vector<float> pcm;
  if (MEDIA_readAudio(path, MEDIA_MIX_RATE, 2, &audio)) {
    pcm.assign(audio.samples, audio.samples + audio.frames * 2);
    MEDIA_freeAudio(&audio);
  } else {
    fprintf(stderr, "sound: cannot load effect %s\n", path);
  }
  // An effect that failed to load keeps its number, so later effects keep theirs.
  std::lock_guard<std::mutex> hold(s->lock);
  s->effects.push_back(pcm);
}

static void sound_start_fx(void *ref, int effect) {
  ShellSound *s = (ShellSound *)ref;
  std::lock_guard<std::mutex> hold(s->lock);
  // Starting an effect stops the one playing, so a number with no effect plays silence.
  s->playing = -1;
  if (effect < 1 || effect > (int)s->effects.size()) return;
  s->plays++;
  if (s->effects[effect - 1].empty()) return;
  s->playing = effect - 1;
  s->position = 0;
}

ShellSound *ShellSound_install(TAVDocument *document) {
  ShellSound *s = new ShellSound();
  // SDL would take over SIGINT and SIGTERM and turn them into events that nobody reads
  // here (its video and event parts are not used), so the studio could not be stopped.
  g_setenv("SDL_NO_SIGNAL_HANDLERS", "1", FALSE);
  s->device = MEDIA_sdlAudioDevice();
  if (!s->device || !s->device->openOutput(s->device->impl)) {
    fprintf(stderr, "sound: no output device; effects are silent\n");
    s->device = MEDIA_nullAudioDevice();
  }
  s->sourceID = s->device->addSource(s->device->impl, mix_effects, s);

  TAVSoundAPI *api = &document->sound_api;
  api->isPaused = false;
  api->isRecording = false;
  api->recordedSound = false;
  api->flasher = 0;
  api->soundLevel = 0;
  set_sound_init_mic(document, sound_init_mic, s);
  set_sound_end_mic(document, sound_end_mic, s);
  set_sound_startRecording(document, sound_start_recording, s);
  set_sound_stopRecording(document, sound_stop_recording, s);
  set_sound_addFX(document, sound_add_fx, s);
  set_sound_startFX(document, sound_start_fx, s);
  set_sound_taskFX(document, sound_task_fx, s);
  set_sound_setTrackVolume(document, sound_set_track_volume, s);
  set_sound_getSoundLevel(document, sound_level, s);
  set_sound_getAudioPath(document, sound_audio_path, s);
  set_sound_getDuation(document, sound_duration, s);
  return s;
}

void ShellSound_destroy(ShellSound *s) {
  if (!s) return;
  if (s->sourceID) s->device->removeSource(s->device->impl, s->sourceID);
  delete s;
}

int ShellSound_effectCount(ShellSound *s) {
  std::lock_guard<std::mutex> hold(s->lock);
  return (int)s->effects.size();
}
int ShellSound_playCount(ShellSound *s) { return s->plays.load(); }
