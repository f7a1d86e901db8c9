// The sound engine (see Sound.h). Effects are decoded once into stereo floats at the mixer's
// rate and played by one mixing source on the audio thread. The microphone's samples come
// from the audio thread through the capture ring: the main thread reads the level from it,
// and a recording's own thread writes the file from it, so a slow disk never holds up the
// screen and the audio thread never waits for either.
#include "sound/Sound.h"
#include "sound/recording_files.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "media/audio_device.h"
#include "media/capture_ring.h"
#include "media/movie.h"
#include "media/reader.h"
#include "media/writer.h"
#include "project/project_files.h"

namespace {

const char kTempName[] = "record_temp.mov";
const auto kStopWait = std::chrono::seconds(2);  // longest a stop waits for the file
const int kLevelWindowMs = 100;                  // longest stretch one level reading covers

// A recording being written: shared by the engine and the thread that writes it, so a stop
// that gives up waiting leaves the thread a record to finish with.
struct Recording {
  MEDIA_CaptureRing *ring = nullptr;
  MEDIA_SoundWriter *writer = nullptr;
  int channels = 1;
  int64_t cursor = 0;        // next frame of the ring to write
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;         // the engine asked for the end
  int64_t stopAt = 0;        // ring frame where the recording ends
  bool done = false;         // the file is closed
  bool ok = false;           // and complete
  int64_t frames = 0;        // frames written (silence for lost ones included)
  int64_t lost = 0;          // frames the writer fell too far behind to save
};

// The writing thread: every 20 ms, whatever the ring has gained goes into the file.
void write_recording(std::shared_ptr<Recording> r) {
  const int64_t chunk = 4096;
  std::vector<float> buffer((size_t)(chunk * r->channels));
  bool ok = true;
  for (;;) {
    bool stopping;
    int64_t stopAt;
    {
      std::unique_lock<std::mutex> hold(r->lock);
      r->wake.wait_for(hold, std::chrono::milliseconds(20), [&] { return r->stop; });
      stopping = r->stop;
      stopAt = r->stopAt;
    }
    while (ok) {
      const int64_t room = stopping ? stopAt - r->cursor : chunk;
      if (room <= 0) break;
      int64_t lost = 0;
      const int64_t n = r->ring->read(&r->cursor, room < chunk ? room : chunk, buffer.data(), &lost);
      if (lost > 0) {
        // Silence where samples were lost keeps the rest of the recording in time.
        r->lost += lost;
        std::vector<float> quiet((size_t)(chunk * r->channels), 0.0f);
        for (int64_t left = lost; left > 0 && ok; left -= chunk)
          ok = MEDIA_soundWriterAdd(r->writer, quiet.data(), left < chunk ? left : chunk) != 0;
        r->frames += lost;
      }
      if (n <= 0) break;
      ok = ok && MEDIA_soundWriterAdd(r->writer, buffer.data(), n) != 0;
      r->frames += n;
    }
    if (stopping || !ok) break;
  }
  if (r->lost > 0)
    fprintf(stderr, "sound: the recording fell behind; %lld frames are silence\n", (long long)r->lost);
  ok = MEDIA_closeSoundWriter(r->writer) && ok;
  r->writer = nullptr;
  std::lock_guard<std::mutex> hold(r->lock);
  r->ok = ok;
  r->done = true;
  r->wake.notify_all();
}

// Waits until the recording's file is closed, at most kStopWait. 1 when it is.
bool wait_closed(Recording *r) {
  std::unique_lock<std::mutex> hold(r->lock);
  return r->wake.wait_for(hold, kStopWait, [&] { return r->done; });
}

bool is_file(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

long long file_size(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 ? (long long)st.st_size : -1;
}


}  // namespace

struct Sound {
  MEDIA_AudioDevice *device = nullptr;        // SDL output and input, or the stub table
  int sourceID = 0;                           // the effects' mixing source, 0 when none
  // effects
  std::mutex fxLock;                          // guards playing and position
  std::vector<std::vector<float>> fx;         // stereo, MEDIA_MIX_RATE, in load order
  int playing = -1;                           // index of the effect being played, -1 none
  size_t position = 0;                        // next sample of it
  std::atomic<int> plays{0};                  // effects started
  // microphone
  bool micOpen = false;                       // init_mic opened the input
  int64_t levelCursor = 0;                    // ring frame up to which the level was read
  float level = 0;                            // the last reading, kept while nothing new came
  std::vector<float> levelSamples;            // scratch of the level reading
  std::shared_ptr<Recording> recording;       // the file being written, null when none
  std::mt19937 names{std::random_device{}()}; // draws the recordings' names
  // the Part's record
  long duration = 0;                          // ms of the last completed recording
  bool RECORDING = false;                     // a recording into the temporary file runs
  char projectAudioPath[256] = "";            // "<project>/Audio/"
  char projectFolder[256] = "";               // the project the recordings belong to
  char tempAudioPath[256] = "";               // temp file's path; after a stop, the new name
};

// ---- effects ----

static void mix_effects(void *user, float *out, int frames) {
  Sound *s = (Sound *)user;
  std::lock_guard<std::mutex> hold(s->fxLock);
  if (s->playing < 0) return;
  const std::vector<float> &pcm = s->fx[(size_t)s->playing];
  size_t want = (size_t)frames * 2;
  size_t left = pcm.size() - s->position;
  size_t n = want < left ? want : left;
  for (size_t i = 0; i < n; i++) out[i] += pcm[s->position + i];
  s->position += n;
  if (s->position >= pcm.size()) s->playing = -1;
}

static void sound_add_fx(void *ref, const char *path) {
  Sound *s = (Sound *)ref;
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
  std::lock_guard<std::mutex> hold(s->fxLock);
  s->fx.push_back(pcm);
}

static void sound_start_fx(void *ref, int effect) {
  Sound *s = (Sound *)ref;
  std::lock_guard<std::mutex> hold(s->fxLock);
  // Starting an effect stops the one playing, so a number with no effect plays silence.
  s->playing = -1;
  if (effect < 1 || effect > (int)s->fx.size()) return;
  s->plays++;
  if (s->fx[(size_t)effect - 1].empty()) return;
  s->playing = effect - 1;
  s->position = 0;
}

// The mixer rewinds an effect by itself when it has played out, so there is nothing to service.
static void sound_task_fx(void *ref) {}

static void sound_set_track_volume(void *ref, TAVMovieTrack *track, short volume) {
  if (track) TAVMovieTrack_setVolume(track, volume);
}

// ---- names ----

void Sound_genRandStringLength(Sound *s, int count, char *out) { TAV_drawName(s->names, count, out); }

void Sound_seedNames(Sound *s, uint32_t seed) { s->names.seed(seed); }

// ---- microphone ----

static void wait_for_old_recording(Sound *s) {
  if (s->recording && !wait_closed(s->recording.get()))
    fprintf(stderr, "sound: an earlier recording is still being written\n");
}

// Opens the default input and starts the level afresh. 1 when it runs.
static int open_input(Sound *s) {
  if (s->micOpen) return 1;
  if (!s->device->openCapture(s->device->impl)) {
    fprintf(stderr, "Failed to get device\n");
    s->micOpen = false;
    return 0;
  }
  fprintf(stderr, "%s input, %d channels at %d Hz\n", s->device->driverName(s->device->impl),
          s->device->captureChannels(s->device->impl), s->device->captureRate(s->device->impl));
  MEDIA_CaptureRing *ring = s->device->captureRing(s->device->impl);
  s->levelCursor = ring ? ring->written() : 0;
  s->level = 0;
  s->micOpen = true;
  return 1;
}

static int sound_init_mic(void *ref, const char *projectFolder) {
  Sound *s = (Sound *)ref;
  memset(s->projectAudioPath, 0, sizeof s->projectAudioPath);
  snprintf(s->projectFolder, sizeof s->projectFolder, "%s", projectFolder ? projectFolder : "");
  snprintf(s->projectAudioPath, sizeof s->projectAudioPath, "%s/Audio/", projectFolder ? projectFolder : "");
  if (!s->RECORDING) wait_for_old_recording(s);
  return open_input(s);
}

static void sound_end_mic(void *ref) {
  Sound *s = (Sound *)ref;
  if (!s->micOpen) return;
  s->device->closeCapture(s->device->impl);
  s->micOpen = false;
}

float Sound_levelOf(const float *samples, int64_t frames, int channels) {
  if (channels <= 0) return -1000000.0f;
  double sum = 0;
  for (int c = 0; c < channels; c++) {
    double squares = 0;
    for (int64_t f = 0; f < frames; f++) {
      const double v = samples[f * channels + c];
      squares += v * v;
    }
    const double rms = frames > 0 ? std::sqrt(squares / (double)frames) : 0.0;
    // Silence is -200 dB rather than minus infinity: it reads as a level of about 0.
    sum += rms > 1e-10 ? 20.0 * std::log10(rms) : -200.0;
  }
  return (float)(120.0 * std::pow(10.0, 0.05 * sum / channels));
}

static float sound_level(void *ref) {
  Sound *s = (Sound *)ref;
  if (!s->micOpen) return 0;
  MEDIA_CaptureRing *ring = s->device->captureRing(s->device->impl);
  const int channels = s->device->captureChannels(s->device->impl);
  if (!ring || channels <= 0) return -1000000.0f;
  const int64_t window = (int64_t)ring->rate() * kLevelWindowMs / 1000;
  const int64_t written = ring->written();
  if (written - s->levelCursor > window) s->levelCursor = written - window;
  if (written == s->levelCursor) return s->level;  // nothing new since the last reading
  s->levelSamples.resize((size_t)(window * channels));
  const int64_t n = ring->read(&s->levelCursor, window, s->levelSamples.data(), nullptr);
  if (n > 0) s->level = Sound_levelOf(s->levelSamples.data(), n, channels);
  return s->level;
}

// ---- recording ----

static int sound_start_recording(void *ref) {
  Sound *s = (Sound *)ref;
  if (s->RECORDING) return 1;
  // The microphone may have been plugged in since the tab opened.
  if (!s->projectAudioPath[0] || !open_input(s)) {
    fprintf(stderr, "sound: no microphone to record from\n");
    return 0;
  }
  MEDIA_CaptureRing *ring = s->device->captureRing(s->device->impl);
  if (!ring || ring->channels() <= 0) {
    fprintf(stderr, "sound: no microphone to record from\n");
    return 0;
  }
  char temp[256];
  snprintf(temp, sizeof temp, "%s%s", s->projectAudioPath, kTempName);
  // A leftover from a recording that never finished is sound the user made: keep it.
  if (access(temp, F_OK) == 0) {
    char kept[16];
    if (!TAV_keepUnderDrawnName(s->names, temp, s->projectAudioPath, kept)) return 0;
    fprintf(stderr, "sound: kept an unfinished recording as %s\n", kept);
  }
  // The writer opens the file by name: never through a link planted under it, never outside.
  char target[1024];
  if (!TAVProjectFile_writeTarget(s->projectFolder, (std::string("Audio/") + kTempName).c_str(), target,
                                  sizeof target)) {
    fprintf(stderr, "sound: cannot write %s\n", temp);
    return 0;
  }
  MEDIA_SoundWriter *writer = MEDIA_openSoundWriter(target, ring->rate(), ring->channels());
  if (!writer) return 0;
  auto r = std::make_shared<Recording>();
  r->ring = ring;
  r->writer = writer;
  r->channels = ring->channels();
  r->cursor = ring->written();
  std::thread(write_recording, r).detach();
  s->recording = r;
  snprintf(s->tempAudioPath, sizeof s->tempAudioPath, "%s", temp);
  s->RECORDING = true;
  return 1;
}

static int sound_stop_recording(void *ref) {
  Sound *s = (Sound *)ref;
  if (!s->RECORDING) return 1;
  // From here on the recording has ended, whatever happens to its file.
  s->RECORDING = false;
  std::shared_ptr<Recording> r = s->recording;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    r->stop = true;
    r->stopAt = r->ring->written();
    r->wake.notify_all();
  }
  if (!wait_closed(r.get())) {
    // The file stays as it is; the next recording keeps it under a name of its own.
    fprintf(stderr, "sound: the recording was not finished within 2 s\n");
    return 0;
  }
  const char *temp = s->tempAudioPath;
  const long long bytes = file_size(temp);
  if (bytes <= 0 || !is_file(temp)) {
    fprintf(stderr, "Audio file does not exist\n");
    return 0;
  }
  if (!r->ok) fprintf(stderr, "sound: the recording was cut short\n");
  char name[16];
  if (!TAV_keepUnderDrawnName(s->names, temp, s->projectAudioPath, name)) return 0;
  snprintf(s->tempAudioPath, sizeof s->tempAudioPath, "%s", name);
  char path[512];
  snprintf(path, sizeof path, "%s%s", s->projectAudioPath, name);
  const int32_t ms = MEDIA_audioFileDuration(path);
  if (ms < 0) {
    fprintf(stderr, "Couldn't open movie file\n");
    return 0;
  }
  s->duration = ms;
  fprintf(stderr, "Recorded:\n%llu Bytes\n%.3f s Duration\n", (unsigned long long)bytes, ms / 1000.0);
  return 1;
}

static char *sound_audio_path(void *ref) { return ((Sound *)ref)->tempAudioPath; }
static int sound_duration(void *ref) { return (int)((Sound *)ref)->duration; }

// ---- the object ----

Sound *Sound_installWithDevice(TAVDocument *document, MEDIA_AudioDevice *device) {
  Sound *s = new Sound();
  s->device = device ? device : MEDIA_nullAudioDevice();
  MEDIA_fillAudioDevice(s->device);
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

Sound *Sound_install(TAVDocument *document) {
  // SDL would take over SIGINT and SIGTERM and turn them into events that nobody reads
  // here (its video and event parts are not used), so the studio could not be stopped.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  MEDIA_AudioDevice *device = MEDIA_sdlAudioDevice();
  if (!device || !device->openOutput(device->impl)) {
    fprintf(stderr, "sound: no output device; effects are silent\n");
    device = MEDIA_nullAudioDevice();
  }
  return Sound_installWithDevice(document, device);
}

void Sound_destroy(Sound *s) {
  if (!s) return;
  if (s->RECORDING) sound_stop_recording(s);
  wait_for_old_recording(s);
  sound_end_mic(s);
  if (s->sourceID) s->device->removeSource(s->device->impl, s->sourceID);
  delete s;
}

int Sound_effectCount(Sound *s) {
  std::lock_guard<std::mutex> hold(s->fxLock);
  return (int)s->fx.size();
}
int Sound_playCount(Sound *s) { return s->plays.load(); }
