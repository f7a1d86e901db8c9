// The sound hardware, behind a table of functions: SDL2 audio for output (the mixer that
// plays movies and effects) and for capture (recording, with a level in dB). Every entry
// of a table returned here is callable: missing features are harmless stubs, so callers
// never test for NULL. With no SDL driver chosen, SDL tries the sound card and fails on
// machines without one; the SDL table then falls back to SDL's "dummy" driver, which
// consumes sound at real-time pace, so clocks keep running.
//
// Formats: output is interleaved stereo float at MEDIA_MIX_RATE (movie.h); capture is
// interleaved float with the input's own channels and rate (captureChannels, captureRate),
// handed over through a lock-free ring (capture_ring.h).
#pragma once
#include <stdint.h>

#ifdef __cplusplus
class MEDIA_CaptureRing;
#else
typedef struct MEDIA_CaptureRing MEDIA_CaptureRing;
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Called on the audio thread: add (not overwrite) frames stereo frames into out.
typedef void (*MEDIA_MixFn)(void *user, float *out, int frames);

typedef struct MEDIA_AudioDevice {
  void *impl; // first argument of every entry

  // Output. openOutput is idempotent; 1 when sound (or its dummy stand-in) runs.
  int (*openOutput)(void *impl);
  void (*closeOutput)(void *impl);
  // Adds a mixing source; returns its id (> 0), or 0 on failure. The source is called from
  // the next period on. removeSource returns only once the source will not be called again.
  int (*addSource)(void *impl, MEDIA_MixFn fn, void *user);
  void (*removeSource)(void *impl, int sourceID);
  // Frames consumed by the device since the output opened: the clock of playback. On SDL's
  // drivers without hardware (dummy, disk), which pace themselves loosely, it is the
  // monotonic clock at MEDIA_MIX_RATE instead, so playback still runs in real time.
  int64_t (*playedFrames)(void *impl);
  // Seconds of output queued between the mixer and the speaker (for clock alignment).
  double (*outputLatency)(void *impl);
  const char *(*driverName)(void *impl); // e.g. "pulseaudio", "dummy"; "" when closed

  // Capture. openCapture starts reading the default input into the capture ring, so the
  // level can be read before anything is recorded; 1 when it runs (idempotent).
  int (*openCapture)(void *impl);
  void (*closeCapture)(void *impl);    // returns once the callback has stopped
  int (*captureRate)(void *impl);      // Hz of the open input
  int (*captureChannels)(void *impl);  // channels of the open input, 0 when none is open
  // Where the audio thread puts the input, interleaved float; NULL when none is open.
  MEDIA_CaptureRing *(*captureRing)(void *impl);
} MEDIA_AudioDevice;

// The process-wide SDL device (SDL_INIT_AUDIO only, initialised on first use).
MEDIA_AudioDevice *MEDIA_sdlAudioDevice(void);
// A table whose every entry is a stub: silent, no capture, clock from the monotonic clock.
MEDIA_AudioDevice *MEDIA_nullAudioDevice(void);
// Replaces every NULL entry of device with the stub of the null table.
void MEDIA_fillAudioDevice(MEDIA_AudioDevice *device);

#ifdef __cplusplus
}
#endif
