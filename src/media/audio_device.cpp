// The sound hardware through SDL2 audio (SDL_INIT_AUDIO only), and the stub table that
// stands in for it. The SDL output mixes every registered source into one stream of
// stereo float and counts what it has handed to the device: that count is the clock that
// movie playback follows. When the default driver cannot open (no sound card), SDL's
// "dummy" driver takes over, which consumes sound at real-time pace without hardware.
#include "media/audio_device.h"
#include "media/capture_ring.h"
#include "media/movie.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

static int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- the stub table ----

static int64_t g_null_open_ns = 0;
static int null_open_output(void *) {
  if (!g_null_open_ns) g_null_open_ns = now_ns();
  return 1;
}
static void null_close_output(void *) {}
static int null_add_source(void *, MEDIA_MixFn, void *) { return 1; }
static void null_remove_source(void *, int) {}
static int64_t null_played_frames(void *) {
  if (!g_null_open_ns) g_null_open_ns = now_ns();
  return (now_ns() - g_null_open_ns) * MEDIA_MIX_RATE / 1000000000LL;
}
static double null_latency(void *) { return 0.0; }
static const char *null_driver(void *) { return "none"; }
static int null_open_capture(void *) { return 0; }
static void null_close_capture(void *) {}
static int null_capture_rate(void *) { return MEDIA_MIX_RATE; }
static int null_capture_channels(void *) { return 0; }
static MEDIA_CaptureRing *null_capture_ring(void *) { return nullptr; }

void MEDIA_fillAudioDevice(MEDIA_AudioDevice *d) {
  if (!d) return;
  if (!d->openOutput) d->openOutput = null_open_output;
  if (!d->closeOutput) d->closeOutput = null_close_output;
  if (!d->addSource) d->addSource = null_add_source;
  if (!d->removeSource) d->removeSource = null_remove_source;
  if (!d->playedFrames) d->playedFrames = null_played_frames;
  if (!d->outputLatency) d->outputLatency = null_latency;
  if (!d->driverName) d->driverName = null_driver;
  if (!d->openCapture) d->openCapture = null_open_capture;
  if (!d->closeCapture) d->closeCapture = null_close_capture;
  if (!d->captureRate) d->captureRate = null_capture_rate;
  if (!d->captureChannels) d->captureChannels = null_capture_channels;
  if (!d->captureRing) d->captureRing = null_capture_ring;
}

MEDIA_AudioDevice *MEDIA_nullAudioDevice(void) {
  static MEDIA_AudioDevice table = [] {
    MEDIA_AudioDevice t = {};
    MEDIA_fillAudioDevice(&t);
    return t;
  }();
  return &table;
}

// ---- SDL ----

namespace {

struct Source {
  int id;
  MEDIA_MixFn fn;
  void *user;
};

struct SdlAudio {
  bool initialised = false;
  SDL_AudioDeviceID out = 0;
  SDL_AudioSpec outSpec = {};
  std::vector<Source> sources; // guarded by SDL_LockAudioDevice(out)
  int nextSource = 1;
  std::vector<float> scratch;
  std::atomic<int64_t> rendered{0};  // frames handed to SDL since the output opened
  std::atomic<int64_t> lastCallNs{0};
  std::atomic<int64_t> lastCallFrames{0}; // rendered before the last callback
  bool soft = false;      // a driver with no hardware behind it (dummy, disk)
  int64_t openNs = 0;     // when the output opened
  // capture
  SDL_AudioDeviceID in = 0;
  SDL_AudioSpec inSpec = {};
  MEDIA_CaptureRing ring;  // written by in_callback only while `in` is open
};

SdlAudio g_sdl;

bool sdl_init() {
  if (g_sdl.initialised) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    g_sdl.initialised = true;
    return true;
  }
  fprintf(stderr, "audio: %s; using the dummy driver\n", SDL_GetError());
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    g_sdl.initialised = true;
    return true;
  }
  fprintf(stderr, "audio: cannot start SDL audio: %s\n", SDL_GetError());
  return false;
}

// Re-initialises SDL audio on the dummy driver after the chosen one failed to open.
bool sdl_fallback_to_dummy() {
  const char *cur = SDL_GetCurrentAudioDriver();
  if (cur && strcmp(cur, "dummy") == 0) return false;
  if (g_sdl.in) {
    SDL_CloseAudioDevice(g_sdl.in);
    g_sdl.in = 0;
  }
  if (g_sdl.out) {
    SDL_CloseAudioDevice(g_sdl.out);
    g_sdl.out = 0;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_sdl.initialised = false;
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  g_sdl.initialised = true;
  return true;
}

void SDLCALL out_callback(void *, Uint8 *stream, int len) {
  const int frames = len / (int)(sizeof(float) * MEDIA_MIX_CHANNELS);
  float *out = (float *)stream;
  std::fill(out, out + (size_t)frames * MEDIA_MIX_CHANNELS, 0.0f);
  if (g_sdl.scratch.size() < (size_t)frames * MEDIA_MIX_CHANNELS)
    g_sdl.scratch.resize((size_t)frames * MEDIA_MIX_CHANNELS);
  for (const Source &s : g_sdl.sources) s.fn(s.user, out, frames);
  for (int i = 0; i < frames * MEDIA_MIX_CHANNELS; ++i)
    out[i] = std::max(-1.0f, std::min(1.0f, out[i]));
  const int64_t before = g_sdl.rendered.load();
  g_sdl.lastCallFrames.store(before);
  g_sdl.lastCallNs.store(now_ns());
  g_sdl.rendered.store(before + frames);
}

void SDLCALL in_callback(void *, Uint8 *stream, int len) {
  const int channels = g_sdl.inSpec.channels > 0 ? g_sdl.inSpec.channels : 1;
  g_sdl.ring.write((const float *)stream, len / (int)(sizeof(float) * channels));
}

bool open_out_device() {
  SDL_AudioSpec want = {};
  want.freq = MEDIA_MIX_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = MEDIA_MIX_CHANNELS;
  // 480 frames is exactly 10 ms, so drivers that pace by whole milliseconds keep time.
  want.samples = 480;
  want.callback = out_callback;
  g_sdl.out = SDL_OpenAudioDevice(nullptr, 0, &want, &g_sdl.outSpec, 0);
  // The drivers without hardware pace themselves with a sleep per period, which drifts by
  // a few per cent; with no listener, playback then follows the monotonic clock instead.
  const char *drv = SDL_GetCurrentAudioDriver();
  g_sdl.soft = drv && (!strcmp(drv, "dummy") || !strcmp(drv, "disk"));
  g_sdl.openNs = now_ns();
  return g_sdl.out != 0;
}

int sdl_open_output(void *) {
  if (g_sdl.out) return 1;
  if (!sdl_init()) return 0;
  if (!open_out_device()) {
    fprintf(stderr, "audio: cannot open the output: %s; using the dummy driver\n",
            SDL_GetError());
    if (!sdl_fallback_to_dummy() || !open_out_device()) {
      fprintf(stderr, "audio: cannot open any output\n");
      return 0;
    }
  }
  g_sdl.rendered.store(0);
  g_sdl.lastCallFrames.store(0);
  g_sdl.lastCallNs.store(now_ns());
  SDL_PauseAudioDevice(g_sdl.out, 0);
  return 1;
}

void sdl_close_output(void *) {
  if (!g_sdl.out) return;
  SDL_CloseAudioDevice(g_sdl.out);
  g_sdl.out = 0;
  g_sdl.sources.clear();
}

int sdl_add_source(void *impl, MEDIA_MixFn fn, void *user) {
  if (!fn || !sdl_open_output(impl)) return 0;
  SDL_LockAudioDevice(g_sdl.out);
  int id = g_sdl.nextSource++;
  g_sdl.sources.push_back({id, fn, user});
  SDL_UnlockAudioDevice(g_sdl.out);
  return id;
}

void sdl_remove_source(void *, int id) {
  if (!g_sdl.out || id <= 0) return;
  // Holding the device lock means the callback is not running, and will not see it again.
  SDL_LockAudioDevice(g_sdl.out);
  g_sdl.sources.erase(std::remove_if(g_sdl.sources.begin(), g_sdl.sources.end(),
                                     [id](const Source &s) { return s.id == id; }),
                      g_sdl.sources.end());
  SDL_UnlockAudioDevice(g_sdl.out);
}

// What has been consumed, smoothed between callbacks: the device takes a period at a time,
// so between two callbacks the clock runs on the wall clock, never beyond the period.
int64_t sdl_played_frames(void *) {
  if (!g_sdl.out) return 0;
  if (g_sdl.soft) return (now_ns() - g_sdl.openNs) * MEDIA_MIX_RATE / 1000000000LL;
  const int64_t rendered = g_sdl.rendered.load();
  const int64_t base = g_sdl.lastCallFrames.load();
  const int64_t since = (now_ns() - g_sdl.lastCallNs.load()) * MEDIA_MIX_RATE / 1000000000LL;
  return std::min(rendered, base + std::max<int64_t>(0, since));
}

double sdl_latency(void *) {
  if (!g_sdl.out || g_sdl.outSpec.freq <= 0) return 0.0;
  return (double)g_sdl.outSpec.samples / g_sdl.outSpec.freq;
}

const char *sdl_driver(void *) {
  const char *d = g_sdl.initialised ? SDL_GetCurrentAudioDriver() : nullptr;
  return d ? d : "";
}

int sdl_open_capture(void *) {
  if (g_sdl.in) return 1;
  if (!sdl_init()) return 0;
  SDL_AudioSpec want = {};
  want.freq = MEDIA_MIX_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 480;
  want.callback = in_callback;
  // The input's own rate and channels: nothing is resampled or mixed down on the way in.
  g_sdl.in = SDL_OpenAudioDevice(nullptr, 1, &want, &g_sdl.inSpec,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (!g_sdl.in) {
    fprintf(stderr, "audio: cannot open the input: %s\n", SDL_GetError());
    return 0;
  }
  g_sdl.ring.reset(g_sdl.inSpec.channels, g_sdl.inSpec.freq);
  SDL_PauseAudioDevice(g_sdl.in, 0);
  return 1;
}

void sdl_close_capture(void *) {
  if (!g_sdl.in) return;
  SDL_CloseAudioDevice(g_sdl.in);
  g_sdl.in = 0;
}

int sdl_capture_rate(void *) { return g_sdl.in ? g_sdl.inSpec.freq : MEDIA_MIX_RATE; }
int sdl_capture_channels(void *) { return g_sdl.in ? g_sdl.inSpec.channels : 0; }
MEDIA_CaptureRing *sdl_capture_ring(void *) { return g_sdl.in ? &g_sdl.ring : nullptr; }

} // namespace

MEDIA_AudioDevice *MEDIA_sdlAudioDevice(void) {
  static MEDIA_AudioDevice table = [] {
    MEDIA_AudioDevice t = {};
    t.openOutput = sdl_open_output;
    t.closeOutput = sdl_close_output;
    t.addSource = sdl_add_source;
    t.removeSource = sdl_remove_source;
    t.playedFrames = sdl_played_frames;
    t.outputLatency = sdl_latency;
    t.driverName = sdl_driver;
    t.openCapture = sdl_open_capture;
    t.closeCapture = sdl_close_capture;
    t.captureRate = sdl_capture_rate;
    t.captureChannels = sdl_capture_channels;
    t.captureRing = sdl_capture_ring;
    MEDIA_fillAudioDevice(&t);
    return t;
  }();
  return &table;
}
