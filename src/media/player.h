// Playing a movie, and the visual context that hands the picture under the playhead to
// the main thread. The movie is its own player: set its time, start and stop it, ask its
// time and whether it is done. While it plays, its clock is the audio device's count of
// consumed frames (even with no sound tracks), so picture and sound share one clock.
//
// The visual context keeps one ARGB pixel buffer (bytes A,R,G,B; straight alpha 255), at
// the video track's size unless a smaller maximum was set. A task call shows the JPEG
// sample under the movie's time only when that sample differs from the last one shown; the
// core polls newImage and uploads pixels as its texture. No GL happens here.
// Threads: every function here is called from the main thread only. While the movie plays,
// the context's own worker thread decodes the pictures due next (it only reads the movie's
// samples, under the movie's locks); the mixer's share runs on the audio thread.
#pragma once
#include <stdint.h>
#include "media/movie.h"
#include "media/audio_device.h"

#ifdef __cplusplus
extern "C" {
#endif

// The device whose clock and mixer the movie uses; NULL = MEDIA_sdlAudioDevice().
// Set it before the first start.
void TAVMovie_setAudioDevice(TAVMovie *movie, MEDIA_AudioDevice *device);
void TAVMovie_setTime(TAVMovie *movie, int32_t t); // clamped to 0..duration
int32_t TAVMovie_time(TAVMovie *movie);            // ms; advances in real time while playing
void TAVMovie_start(TAVMovie *movie);              // from the current time, rate 1
void TAVMovie_stop(TAVMovie *movie);               // keeps the current time
int TAVMovie_isPlaying(TAVMovie *movie);
// 1 once the time reached the duration (playing or not). Playback stops by itself there.
int TAVMovie_isDone(TAVMovie *movie);
// Processing time: stops at the end, and lets the attached visual context follow.
void TAVMovie_task(TAVMovie *movie);

// ---- visual context ----
TAVVisualContext *TAVVisualContext_create(void);
void TAVVisualContext_destroy(TAVVisualContext *context); // detaches first; NULL is fine
// Attach a movie (NULL detaches). A movie has at most one context; destroying the movie
// detaches it.
void TAVMovie_setVisualContext(TAVMovie *movie, TAVVisualContext *context);
// Shows the sample under the attached movie's time if it changed. Returns 1 when a new
// image became available in this call. While the movie plays, the next pictures are decoded
// ahead on the worker thread and this call only takes one over when its sample is due; it
// decodes here itself when none is ready for that exact sample, file state, edit list and
// maximum size (a jump, a stopped movie, the first picture). The worker starts with playback
// and is stopped, waiting for at most the decode under way, when the context is detached or
// destroyed.
int TAVVisualContext_task(TAVVisualContext *context);
// 1 when an image is waiting that the caller has not taken yet (runs task first).
int TAVVisualContext_isNewImageAvailable(TAVVisualContext *context);
// The current image (also marks it taken). NULL when the playhead is on empty time or the
// sample could not be decoded. The pointer stays valid until the next task call.
const uint8_t *TAVVisualContext_copyImage(TAVVisualContext *context, int32_t *width,
                                          int32_t *height, int32_t *stride);
// Index of the sample the current image shows, -1 for none.
int TAVVisualContext_sampleIndex(const TAVVisualContext *context);
// The largest picture the caller will show, in pixels (0 or less: no limit, the default).
// A track bigger than that is decoded at a reduced size that keeps the track's shape and
// still covers the box, using the JPEG decoder's own scaling, so the image's size may then
// differ from the track's. A change makes the next task decode the current sample again.
void TAVVisualContext_setMaxSize(TAVVisualContext *context, int32_t width, int32_t height);
// Optional: called on the main thread from task whenever a new image is ready.
typedef void (*MEDIA_FrameFn)(void *user, const uint8_t *argb, int32_t width, int32_t height,
                              int32_t stride);
void TAVVisualContext_setFrameCallback(TAVVisualContext *context, MEDIA_FrameFn fn, void *user);

#ifdef __cplusplus
}
#endif
