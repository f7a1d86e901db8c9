// Playback of a movie and its visual context. While playing, the movie's time is the audio
// device's clock counted from the moment play began, and the movie's sound tracks are one
// mixing source of that device, so the picture chosen for a time and the sound heard at
// that time come from the same count of frames. The visual context decodes the pictures due
// next on a thread of its own, so the main thread's share of a frame change is a swap.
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
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Which picture a decode is for. A decode made for one key is shown only for that same key:
// the same track, sample, state of its file, edit list and size bound.
struct PictureKey {
  const TAVMovieTrack *track = nullptr;
  uint32_t trackID = 0;
  int index = -1;
  uint32_t generation = 0; // of the sample's file
  uint64_t edits = 0;      // the track's edit serial when the picture was asked for
  int32_t maxW = 0, maxH = 0;
  bool operator==(const PictureKey &o) const {
    return track == o.track && trackID == o.trackID && index == o.index &&
           generation == o.generation && edits == o.edits && maxW == o.maxW && maxH == o.maxH;
  }
};

// One thread's JPEG decoder and its scratch: TurboJPEG handles and scaler contexts are not
// to be shared between threads.
struct JpegDecoder {
  tjhandle tj = nullptr;
  SwsContext *sws = nullptr;
  std::vector<uint8_t> decoded; // the JPEG as decoded, before scaling
  JpegDecoder() {
    tj = tjInitDecompress();
    if (!tj) fprintf(stderr, "movie: cannot start the JPEG decoder\n");
  }
  ~JpegDecoder() {
    if (tj) tjDestroy(tj);
    sws_freeContext(sws);
  }
  JpegDecoder(const JpegDecoder &) = delete;
  JpegDecoder &operator=(const JpegDecoder &) = delete;
};

struct DecodedPicture {
  bool full = false;           // holds a finished decode
  PictureKey key;              // what it was decoded for (generation: as read with the bytes)
  bool ok = false;             // false: the sample could not be decoded (shown as no picture)
  std::vector<uint8_t> pixels; // ARGB, rows of w * 4 bytes
  int32_t w = 0, h = 0;
  uint64_t stamp = 0;          // order of completion, oldest evicted first
};

// While the movie plays, the pictures due next are decoded on this thread, so that the main
// thread only swaps pixels when one is due. The fields from quit to stamps are shared with
// the thread and guarded by lock.
struct PictureWorker {
  std::thread thread;
  bool unavailable = false;     // the thread could not be started: decode on the main thread
  std::mutex lock;
  std::condition_variable wake; // the wanted list changed, or quit
  std::condition_variable done; // a decode finished
  bool quit = false;
  PictureKey wanted[2];         // the next pictures, in the order they are due
  int wantedCount = 0;
  bool busy = false;            // decoding `current` now
  PictureKey current;
  DecodedPicture ready[2];
  uint64_t stamps = 0;
  // The worker thread's own; never touched by the main thread.
  JpegDecoder decoder;
  std::vector<uint8_t> out;
};

struct TAVVisualContext {
  TAVMovie *movie = nullptr;
  int sampleIndex = -2;         // the sample the pixels show; -1 none, -2 not looked yet
  uint32_t sampleGeneration = 0; // of that sample, so a rewritten file is decoded again
  bool haveImage = false;
  bool fresh = false;           // an image (or its absence) not yet taken by the caller
  std::vector<uint8_t> pixels;  // ARGB at the track's size, or smaller within maxW x maxH
  int32_t maxW = 0, maxH = 0;   // 0: no limit
  JpegDecoder decoder;          // the main thread's, for pictures nobody decoded ahead
  PictureWorker worker;
  int32_t width = 0, height = 0, stride = 0;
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
// size shown within maxW x maxH (0: no bound). false when the sample cannot be decoded.
// *generation gets the generation of the bytes actually decoded.
static bool decode_sample(JpegDecoder &dec, const TAVMovieTrack *vt, int idx, int32_t maxW,
                          int32_t maxH, std::vector<uint8_t> &out, int32_t *outW, int32_t *outH,
                          uint32_t *generation) {
  MEDIA_SampleDescription desc;
  // Held until the decode is done: a file-backed sample's bytes exist only as long as this.
  MediaBytes held = media_sample_bytes(vt, idx, &desc, generation);
  const uint8_t *bytes = held ? held->data() : nullptr;
  const size_t size = held ? held->size() : 0;
  int w = 0, h = 0, sub = 0, cs = 0;
  if (!bytes || !dec.tj ||
      tjDecompressHeader3(dec.tj, bytes, (unsigned long)size, &w, &h, &sub, &cs) != 0 || w <= 0 ||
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
  const bool limited = maxW > 0 && maxH > 0 && (tw > maxW || th > maxH);
  if (limited) {
    const double s = std::min((double)maxW / tw, (double)maxH / th);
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
  dec.decoded.resize((size_t)dw * dh * 4);
  if (tjDecompress2(dec.tj, bytes, (unsigned long)size, dec.decoded.data(), dw, dw * 4, dh,
                    TJPF_ARGB, TJFLAG_FASTDCT) != 0 &&
      tjGetErrorCode(dec.tj) == TJERR_FATAL) {
    fprintf(stderr, "movie: cannot decode sample %d: %s\n", idx, tjGetErrorStr2(dec.tj));
    return false;
  }
  *outW = ow;
  *outH = oh;
  out.resize((size_t)ow * 4 * oh);
  if (dw == ow && dh == oh) {
    out.swap(dec.decoded);
  } else {
    dec.sws = sws_getCachedContext(dec.sws, dw, dh, AV_PIX_FMT_ARGB, ow, oh, AV_PIX_FMT_ARGB,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!dec.sws) {
      fprintf(stderr, "movie: cannot scale sample %d\n", idx);
      return false;
    }
    const uint8_t *src[4] = {dec.decoded.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {dw * 4, 0, 0, 0};
    uint8_t *dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {ow * 4, 0, 0, 0};
    sws_scale(dec.sws, src, srcStride, 0, dh, dst, dstStride);
  }
  return true;
}

// ---- decoding ahead ----

static bool is_ready(const PictureWorker &w, const PictureKey &k) {
  for (const DecodedPicture &r : w.ready)
    if (r.full && r.key == k) return true;
  return false;
}

static bool is_wanted(const PictureWorker &w, const PictureKey &k) {
  for (int i = 0; i < w.wantedCount; ++i)
    if (w.wanted[i] == k) return true;
  return false;
}

static void worker_main(PictureWorker *w) {
  std::unique_lock<std::mutex> lk(w->lock);
  for (;;) {
    if (w->quit) return;
    // The earliest wanted picture not decoded yet (a failed one is kept as failed: once).
    int pick = -1;
    for (int i = 0; i < w->wantedCount && pick < 0; ++i)
      if (!is_ready(*w, w->wanted[i])) pick = i;
    if (pick < 0) {
      w->wake.wait(lk);
      continue;
    }
    const PictureKey job = w->wanted[pick];
    w->busy = true;
    w->current = job;
    lk.unlock();
    int32_t pw = 0, ph = 0;
    uint32_t gen = job.generation;
    const bool ok = decode_sample(w->decoder, job.track, job.index, job.maxW, job.maxH, w->out,
                                  &pw, &ph, &gen);
    lk.lock();
    w->busy = false;
    // Into an empty slot, else over one nobody wants any more, else over the oldest.
    DecodedPicture *slot = nullptr;
    for (DecodedPicture &r : w->ready)
      if (!r.full) slot = &r;
    for (DecodedPicture &r : w->ready)
      if (!slot && !is_wanted(*w, r.key)) slot = &r;
    if (!slot) slot = w->ready[0].stamp < w->ready[1].stamp ? &w->ready[0] : &w->ready[1];
    slot->full = true;
    slot->key = job;
    slot->key.generation = gen; // a file said to have changed meanwhile never matches
    slot->ok = ok;
    slot->w = pw;
    slot->h = ph;
    slot->stamp = ++w->stamps;
    if (ok) slot->pixels.swap(w->out);
    w->done.notify_all();
  }
}

// Stops the worker promptly (at most the decode under way finishes) and forgets everything
// it made: afterwards no thread reads the movie's tracks on this context's behalf.
static void stop_worker(TAVVisualContext *c) {
  PictureWorker &w = c->worker;
  if (w.thread.joinable()) {
    {
      std::lock_guard<std::mutex> g(w.lock);
      w.quit = true;
    }
    w.wake.notify_all();
    w.thread.join();
  }
  w.quit = false;
  w.busy = false;
  w.wantedCount = 0;
  for (DecodedPicture &r : w.ready) r.full = false;
}

// Takes the worker's picture for key into the context's pixels. When the worker is decoding
// that very picture now, waiting for it costs less than decoding it once more here.
static bool take_ready(TAVVisualContext *c, const PictureKey &key, bool *ok, int32_t *pw,
                       int32_t *ph) {
  PictureWorker &w = c->worker;
  if (!w.thread.joinable()) return false;
  std::unique_lock<std::mutex> lk(w.lock);
  w.done.wait(lk, [&] { return !(w.busy && w.current == key); });
  for (DecodedPicture &r : w.ready) {
    if (!r.full || !(r.key == key)) continue;
    *ok = r.ok;
    *pw = r.w;
    *ph = r.h;
    if (r.ok) c->pixels.swap(r.pixels); // the old pixels become the slot's spare buffer
    r.full = false;
    // Shown now: not to be decoded again for the next tick.
    int n = 0;
    for (int i = 0; i < w.wantedCount; ++i)
      if (!(w.wanted[i] == key)) w.wanted[n++] = w.wanted[i];
    w.wantedCount = n;
    return true;
  }
  return false;
}

static uint64_t edit_serial(const TAVMovieTrack *vt) {
  std::lock_guard<std::mutex> g(vt->movie->lock);
  return vt->editSerial;
}

// The pictures the track shows after the one at track time t, in the order they come up, at
// most n; a sample held over several segments in a row is one picture.
static int upcoming_pictures(const TAVMovieTrack *vt, int32_t t, int32_t maxW, int32_t maxH,
                             PictureKey *out, int n) {
  static const int kMostSteps = 64; // a long run of empty time or repeats ends the search
  std::lock_guard<std::mutex> g(vt->movie->lock);
  int got = 0, steps = 0, last = -2;
  int64_t start = 0;
  for (const MediaEdit &e : vt->edits) {
    const int64_t end = start + e.duration;
    for (int64_t x = std::max<int64_t>(t, start); x < end && got < n && steps < kMostSteps; ++steps) {
      int s = -1;
      int64_t next = end;
      if (e.media >= 0) {
        s = media_sample_at_media(vt, (int32_t)(e.media + (x - start)));
        if (s >= 0) {
          const MediaSample &ms = vt->samples[(size_t)s];
          next = std::min<int64_t>(end, start + ((int64_t)ms.mediaTime + ms.duration - e.media));
        }
      }
      if (last != -2 && s >= 0 && s != last) {
        PictureKey &k = out[got++];
        k.track = vt;
        k.trackID = vt->id;
        k.index = s;
        k.generation = vt->samples[(size_t)s].generation;
        k.edits = vt->editSerial;
        k.maxW = maxW;
        k.maxH = maxH;
      }
      last = s;
      x = next;
    }
    if (got >= n || steps >= kMostSteps) break;
    start = end;
  }
  return got;
}

// While the movie plays, the worker is told which pictures come next; otherwise it idles.
static void plan_ahead(TAVVisualContext *c, TAVMovie *m, TAVMovieTrack *vt, int32_t t) {
  PictureWorker &w = c->worker;
  if (w.unavailable) return;
  PictureKey next[2];
  const int n = m->playing && vt ? upcoming_pictures(vt, t, c->maxW, c->maxH, next, 2) : 0;
  if (n == 0 && !w.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(w.lock);
    bool same = n == w.wantedCount;
    for (int i = 0; same && i < n; ++i) same = next[i] == w.wanted[i];
    if (same) return;
    for (int i = 0; i < n; ++i) w.wanted[i] = next[i];
    w.wantedCount = n;
  }
  if (!w.thread.joinable()) {
    try {
      w.thread = std::thread(worker_main, &w);
    } catch (const std::system_error &) {
      // Without the thread every picture is decoded when it is due, as when stopped.
      fprintf(stderr, "movie: cannot start the picture decoding thread\n");
      w.unavailable = true;
      std::lock_guard<std::mutex> g(w.lock);
      w.wantedCount = 0;
      return;
    }
  }
  w.wake.notify_all();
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

TAVVisualContext *TAVVisualContext_create(void) { return new TAVVisualContext(); }

void TAVVisualContext_destroy(TAVVisualContext *c) {
  if (!c) return;
  if (c->movie) TAVMovie_setVisualContext(c->movie, nullptr);
  stop_worker(c);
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
    plan_ahead(c, m, vt, t);
    return 0;
  }
  c->sampleIndex = idx;
  c->sampleGeneration = gen;
  c->haveImage = false;
  c->fresh = true;
  int32_t w = 0, h = 0;
  bool ok = false;
  if (idx >= 0) {
    PictureKey key;
    key.track = vt;
    key.trackID = TAVMovieTrack_id(vt);
    key.index = idx;
    key.generation = gen;
    key.edits = edit_serial(vt);
    key.maxW = c->maxW;
    key.maxH = c->maxH;
    if (!take_ready(c, key, &ok, &w, &h)) {
      uint32_t read = gen;
      ok = decode_sample(c->decoder, vt, idx, c->maxW, c->maxH, c->pixels, &w, &h, &read);
    }
  }
  plan_ahead(c, m, vt, t);
  if (!ok) return 1;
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
  stop_worker(c); // before the movie's tracks can go
  c->sampleIndex = -2;
  c->haveImage = false;
  c->fresh = false;
}

void media_visual_forget_track(TAVVisualContext *c, const TAVMovieTrack *track) {
  if (!c || !track || track->kind != MEDIA_TRACK_VIDEO) return;
  // The worker may be reading that track: it stops, and starts again when next wanted.
  stop_worker(c);
  c->sampleIndex = -2; // another video track may have a sample of the same index
}
