// Playback of a movie and its visual context. While playing, the movie's time is the audio
// device's clock counted from the moment play began, and the movie's sound tracks are one
// mixing source of that device, so the picture chosen for a time and the sound heard at
// that time come from the same count of frames.
#include "media/media_internal.h"
#include "media/player.h"

#include <turbojpeg.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

struct TAVVisualContext {
  TAVMovie *movie = nullptr;
  int sampleIndex = -2;         // the sample the pixels show; -1 none, -2 not looked yet
  uint32_t sampleGeneration = 0; // of that sample, so a rewritten file is decoded again
  bool haveImage = false;
  bool fresh = false;           // an image (or its absence) not yet taken by the caller
  std::vector<uint8_t> pixels;  // ARGB at the track's size, or smaller within maxW x maxH
  int32_t maxW = 0, maxH = 0;   // 0: no limit
  // The sample due next, decoded ahead while playing.
  std::vector<uint8_t> ahead;
  int aheadIndex = -1;
  uint32_t aheadGeneration = 0;
  bool aheadReady = false;
  int32_t aheadW = 0, aheadH = 0;
  std::vector<uint8_t> decoded; // the JPEG as decoded, before scaling
  SwsContext *sws = nullptr;
  int32_t width = 0, height = 0, stride = 0;
  tjhandle tj = nullptr;
  MEDIA_FrameFn fn = nullptr;
  void *user = nullptr;
};

static MEDIA_AudioDevice *movie_device(TAVMovie *m) {
  if (!m->device) m->device = MEDIA_sdlAudioDevice();
  return m->device;
}

static void movie_mix_source(void *user, float *out, int frames) {
  TAVMovie *m = (TAVMovie *)user;
  thread_local std::vector<float> tmp;
  tmp.resize((size_t)frames * MEDIA_MIX_CHANNELS);
  const int64_t at = m->mixFrame.load();
  {
    std::lock_guard<std::mutex> g(m->lock);
    media_mix_locked(m, at, tmp.data(), frames);
  }
  for (size_t i = 0; i < tmp.size(); ++i) out[i] += tmp[i];
  // setTime may have moved the position meanwhile; only advance what we rendered.
  int64_t expected = at;
  m->mixFrame.compare_exchange_strong(expected, at + frames);
}

static int32_t playing_time(TAVMovie *m) {
  const int64_t played = movie_device(m)->playedFrames(movie_device(m)->impl);
  int64_t t = m->startTime + (played - m->startDeviceFrames) * MEDIA_TIME_SCALE / MEDIA_MIX_RATE;
  const int32_t d = TAVMovie_duration(m);
  return (int32_t)std::max<int64_t>(0, std::min<int64_t>(t, d));
}

// The decoder's 1/2, 1/4 and 1/8 reductions are its fast ones; its other fractions (5/8,
// 3/4...) take longer than a full decode of a camera picture, so a reduction for a smaller
// display only picks among those three: the smallest that still covers wantW x wantH.
static void viewer_scaled_size(int w, int h, int wantW, int wantH, int *outW, int *outH) {
  *outW = w;
  *outH = h;
  int n = 0;
  tjscalingfactor *f = tjGetScalingFactors(&n);
  for (int i = 0; f && i < n; ++i) {
    if (f[i].num != 1 || (f[i].denom != 2 && f[i].denom != 4 && f[i].denom != 8)) continue;
    int sw = TJSCALED(w, f[i]), sh = TJSCALED(h, f[i]);
    if (sw >= wantW && sh >= wantH && (long)sw * sh < (long)*outW * *outH) {
      *outW = sw;
      *outH = sh;
    }
  }
}

// Decodes sample idx of the video track into out (ARGB, rows of width * 4 bytes) at the
// size the context shows. false when the sample cannot be decoded.
static bool decode_sample(TAVVisualContext *c, TAVMovieTrack *vt, int idx, std::vector<uint8_t> &out,
                          int32_t *outW, int32_t *outH) {
  MEDIA_SampleDescription desc;
  // Held until the decode is done: a file-backed sample's bytes exist only as long as this.
  MediaBytes held = media_sample_bytes(vt, idx, &desc, nullptr);
  const uint8_t *bytes = held ? held->data() : nullptr;
  const size_t size = held ? held->size() : 0;
  int w = 0, h = 0, sub = 0, cs = 0;
  if (!bytes || !c->tj ||
      tjDecompressHeader3(c->tj, bytes, (unsigned long)size, &w, &h, &sub, &cs) != 0 || w <= 0 ||
      h <= 0) {
    fprintf(stderr, "movie: cannot decode sample %d\n", idx);
    return false;
  }
  // The image has the track's shape, as the viewer maps it onto the capture frame. A bigger
  // picture is first reduced by the JPEG decoder itself, so a huge file costs little.
  int32_t tw = 0, th = 0;
  TAVMovieTrack_size(vt, &tw, &th);
  if (tw <= 0 || th <= 0) {
    tw = w;
    th = h;
  }
  // Within a set maximum the track's shape is kept, rounded up so the box stays covered.
  int32_t ow = tw, oh = th;
  const bool limited = c->maxW > 0 && c->maxH > 0 && (tw > c->maxW || th > c->maxH);
  if (limited) {
    const double s = std::min((double)c->maxW / tw, (double)c->maxH / th);
    ow = std::max<int32_t>(1, std::min<int32_t>(tw, (int32_t)std::ceil(tw * s - 1e-6)));
    oh = std::max<int32_t>(1, std::min<int32_t>(th, (int32_t)std::ceil(th * s - 1e-6)));
  }
  int dw = w, dh = h;
  if (limited)
    viewer_scaled_size(w, h, ow, oh, &dw, &dh);
  else
    media_jpeg_scaled_size(w, h, ow, oh, &dw, &dh);
  // A picture of the track's own size reduced by the decoder keeps the track's shape to
  // within a pixel: used as it comes, with no second scaling pass.
  if (limited && w == tw && h == th) {
    ow = dw;
    oh = dh;
  }
  c->decoded.resize((size_t)dw * dh * 4);
  if (tjDecompress2(c->tj, bytes, (unsigned long)size, c->decoded.data(), dw, dw * 4, dh,
                    TJPF_ARGB, TJFLAG_FASTDCT) != 0 &&
      tjGetErrorCode(c->tj) == TJERR_FATAL) {
    fprintf(stderr, "movie: cannot decode sample %d: %s\n", idx, tjGetErrorStr2(c->tj));
    return false;
  }
  *outW = ow;
  *outH = oh;
  out.resize((size_t)ow * 4 * oh);
  if (dw == ow && dh == oh) {
    out.swap(c->decoded);
  } else {
    c->sws = sws_getCachedContext(c->sws, dw, dh, AV_PIX_FMT_ARGB, ow, oh, AV_PIX_FMT_ARGB,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!c->sws) {
      fprintf(stderr, "movie: cannot scale sample %d\n", idx);
      return false;
    }
    const uint8_t *src[4] = {c->decoded.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {dw * 4, 0, 0, 0};
    uint8_t *dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {ow * 4, 0, 0, 0};
    sws_scale(c->sws, src, srcStride, 0, dh, dst, dstStride);
  }
  return true;
}

// While the movie plays, the sample due next is decoded in a tick before its time, so that
// when it is due only the pixels change hands: the picture comes up on time even when a
// decode takes a good part of a frame's length.
static void decode_ahead(TAVVisualContext *c, TAVMovie *m, TAVMovieTrack *vt, int32_t t, int32_t d) {
  static const int32_t kLookAheadMs = 25;
  // Not before the caller has taken the picture just shown: that upload comes first.
  if (!m->playing || c->fresh || !vt || c->sampleIndex < 0) return;
  const int32_t at = t + kLookAheadMs;
  if (at >= d) return;
  const int idx = TAVMovieTrack_sampleAtTime(vt, at);
  if (idx < 0 || idx == c->sampleIndex) return;
  const uint32_t gen = media_sample_generation(vt, idx);
  if (idx == c->aheadIndex && gen == c->aheadGeneration) return; // done, or failed: once
  c->aheadIndex = idx;
  c->aheadGeneration = gen;
  c->aheadReady = decode_sample(c, vt, idx, c->ahead, &c->aheadW, &c->aheadH);
}

extern "C" {

void TAVMovie_setAudioDevice(TAVMovie *movie, MEDIA_AudioDevice *device) {
  if (!movie) return;
  if (movie->playing) TAVMovie_stop(movie);
  if (device) MEDIA_fillAudioDevice(device);
  movie->device = device;
}

void TAVMovie_setTime(TAVMovie *movie, int32_t t) {
  if (!movie) return;
  t = std::max<int32_t>(0, std::min<int32_t>(t, TAVMovie_duration(movie)));
  if (movie->playing) {
    MEDIA_AudioDevice *d = movie_device(movie);
    movie->startDeviceFrames = d->playedFrames(d->impl);
    movie->startTime = t;
    movie->mixFrame.store((int64_t)t * kFramesPerMs);
  }
  movie->time = t;
}

int32_t TAVMovie_time(TAVMovie *movie) {
  if (!movie) return 0;
  return movie->playing ? playing_time(movie) : movie->time;
}

void TAVMovie_start(TAVMovie *movie) {
  if (!movie || movie->playing) return;
  MEDIA_AudioDevice *d = movie_device(movie);
  if (!d->openOutput(d->impl)) fprintf(stderr, "movie: no sound output; playing silently\n");
  movie->startTime = movie->time;
  movie->mixFrame.store((int64_t)movie->time * kFramesPerMs);
  movie->startDeviceFrames = d->playedFrames(d->impl);
  movie->sourceID = d->addSource(d->impl, movie_mix_source, movie);
  movie->playing = true;
}

void TAVMovie_stop(TAVMovie *movie) {
  if (!movie || !movie->playing) return;
  movie->time = playing_time(movie);
  MEDIA_AudioDevice *d = movie_device(movie);
  if (movie->sourceID) d->removeSource(d->impl, movie->sourceID);
  movie->sourceID = 0;
  movie->playing = false;
}

int TAVMovie_isPlaying(TAVMovie *movie) { return movie && movie->playing ? 1 : 0; }

int TAVMovie_isDone(TAVMovie *movie) {
  if (!movie) return 1;
  return TAVMovie_time(movie) >= TAVMovie_duration(movie) ? 1 : 0;
}

void TAVMovie_task(TAVMovie *movie) {
  if (!movie) return;
  if (movie->playing && playing_time(movie) >= TAVMovie_duration(movie)) TAVMovie_stop(movie);
  if (movie->context) TAVVisualContext_task(movie->context);
}

TAVVisualContext *TAVVisualContext_create(void) {
  TAVVisualContext *c = new TAVVisualContext();
  c->tj = tjInitDecompress();
  if (!c->tj) fprintf(stderr, "movie: cannot start the JPEG decoder\n");
  return c;
}

void TAVVisualContext_destroy(TAVVisualContext *c) {
  if (!c) return;
  if (c->movie) TAVMovie_setVisualContext(c->movie, nullptr);
  if (c->tj) tjDestroy(c->tj);
  sws_freeContext(c->sws);
  delete c;
}

void TAVMovie_setVisualContext(TAVMovie *movie, TAVVisualContext *context) {
  if (!movie) return;
  if (movie->context == context) return;
  if (movie->context) media_visual_detach(movie->context);
  if (context && context->movie) TAVMovie_setVisualContext(context->movie, nullptr);
  movie->context = context;
  if (context) {
    context->movie = movie;
    context->sampleIndex = -2;
    context->haveImage = false;
    context->fresh = false;
    context->aheadReady = false;
    context->aheadIndex = -1;
  }
}

int TAVVisualContext_task(TAVVisualContext *c) {
  if (!c || !c->movie) return 0;
  TAVMovie *m = c->movie;
  TAVMovieTrack *vt = TAVMovie_videoTrack(m);
  int32_t t = TAVMovie_time(m);
  const int32_t d = vt ? TAVMovieTrack_duration(vt) : 0;
  // At the very end the last picture stays up, as a stopped player shows it.
  if (t >= d && d > 0) t = d - 1;
  const int idx = vt ? TAVMovieTrack_sampleAtTime(vt, t) : -1;
  const uint32_t gen = idx >= 0 ? media_sample_generation(vt, idx) : 0;
  // A sample that failed to decode is not retried until it is said to have changed.
  if (idx == c->sampleIndex && gen == c->sampleGeneration) {
    decode_ahead(c, m, vt, t, d);
    return 0;
  }
  c->sampleIndex = idx;
  c->sampleGeneration = gen;
  c->haveImage = false;
  c->fresh = true;
  if (idx < 0) return 1;
  int32_t w = 0, h = 0;
  if (c->aheadReady && idx == c->aheadIndex && gen == c->aheadGeneration) {
    c->pixels.swap(c->ahead);
    w = c->aheadW;
    h = c->aheadH;
  } else if (!decode_sample(c, vt, idx, c->pixels, &w, &h)) {
    return 1;
  }
  c->aheadReady = false;
  c->aheadIndex = -1;
  c->width = w;
  c->height = h;
  c->stride = w * 4;
  c->haveImage = true;
  if (c->fn) c->fn(c->user, c->pixels.data(), c->width, c->height, c->stride);
  return 1;
}

int TAVVisualContext_isNewImageAvailable(TAVVisualContext *c) {
  if (!c) return 0;
  TAVVisualContext_task(c);
  return c->fresh ? 1 : 0;
}

const uint8_t *TAVVisualContext_copyImage(TAVVisualContext *c, int32_t *width, int32_t *height,
                                          int32_t *stride) {
  if (!c) return nullptr;
  c->fresh = false;
  if (!c->haveImage) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (stride) *stride = 0;
    return nullptr;
  }
  if (width) *width = c->width;
  if (height) *height = c->height;
  if (stride) *stride = c->stride;
  return c->pixels.data();
}

int TAVVisualContext_sampleIndex(const TAVVisualContext *c) {
  return c && c->haveImage ? c->sampleIndex : -1;
}

void TAVVisualContext_setMaxSize(TAVVisualContext *c, int32_t width, int32_t height) {
  if (!c) return;
  if (width <= 0 || height <= 0) width = height = 0;
  if (width == c->maxW && height == c->maxH) return;
  c->maxW = width;
  c->maxH = height;
  c->sampleIndex = -2; // the next task decodes the current sample at the new size
  c->aheadReady = false;
  c->aheadIndex = -1;
}

void TAVVisualContext_setFrameCallback(TAVVisualContext *c, MEDIA_FrameFn fn, void *user) {
  if (!c) return;
  c->fn = fn;
  c->user = user;
}

} // extern "C"

void media_visual_detach(TAVVisualContext *c) {
  if (!c) return;
  if (c->movie) c->movie->context = nullptr;
  c->movie = nullptr;
  c->sampleIndex = -2;
  c->aheadReady = false;
  c->aheadIndex = -1;
  c->haveImage = false;
  c->fresh = false;
}
