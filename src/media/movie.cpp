// The movie and its tracks: edit lists over in-memory media. A track's edit list is a run
// of segments laid end to end; every edit splits segments at its boundaries and then
// inserts or removes whole segments, so no edit ever touches the samples themselves.
#include "media/media_internal.h"
#include "media/player.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The sum is made in 64 bits and held at INT32_MAX, so a very long edit list cannot wrap to a
// negative duration. The caller holds the movie lock.
int32_t media_track_duration(const TAVMovieTrack *track) {
  int64_t d = 0;
  for (const MediaEdit &e : track->edits) d += e.duration;
  return (int32_t)std::min<int64_t>(d, INT32_MAX);
}

// The longest enabled track decides; a disabled one does not stretch the movie. The caller holds
// the movie lock.
int32_t media_movie_duration(const TAVMovie *movie) {
  int32_t d = 0;
  for (const TAVMovieTrack *t : movie->tracks)
    if (t->enabled) d = std::max(d, media_track_duration(t));
  return d;
}

// Relies on samples being in media-time order, as append_sample leaves them. With samples of 40 ms
// at 0, 40 and 80, time 45 finds the one at 80 as the first later sample and steps back to index
// 1; time 120 steps back to the last, which ends at 120, and gives -1.
int media_sample_at_media(const TAVMovieTrack *track, int32_t mediaTime) {
  if (mediaTime < 0) return -1;
  const std::vector<MediaSample> &s = track->samples;
  // Last sample whose media time is <= mediaTime.
  auto it = std::upper_bound(s.begin(), s.end(), mediaTime,
                             [](int32_t m, const MediaSample &x) { return m < x.mediaTime; });
  if (it == s.begin()) return -1;
  --it;
  if (mediaTime >= it->mediaTime + it->duration) return -1;
  return (int)(it - s.begin());
}

void media_jpeg_scaled_size(int w, int h, int wantW, int wantH, int *outW, int *outH) {
  *outW = w;
  *outH = h;
  // Full size stands unless a reduction covers the wanted size with fewer pixels. For 1920x1080
  // and a wanted 900x500, 1/2 gives 960x540 and is taken, while 3/8 gives 720x405 and is too
  // small. Without a factor list the loop does not run and full size remains.
  int n = 0;
  tjscalingfactor *f = tjGetScalingFactors(&n);
  for (int i = 0; f && i < n; ++i) {
    if (f[i].num >= f[i].denom) continue; // reductions only
    int sw = TJSCALED(w, f[i]), sh = TJSCALED(h, f[i]);
    if (sw >= wantW && sh >= wantH && (long)sw * sh < (long)*outW * *outH) {
      *outW = sw;
      *outH = sh;
    }
  }
}

// Splits the segment that strictly contains t; returns the index of the segment that
// starts at t (edits.size() when t is the end). t must be within 0..duration.
static size_t split_at(std::vector<MediaEdit> &edits, int32_t t) {
  int32_t start = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    if (t == start) return i;
    int32_t end = start + edits[i].duration;
    if (t < end) {
      // A segment {media 0, 100 ms} split at 30 becomes {0, 30} and {30, 70}, and index 1 is
      // returned. The tail's media time moves on by the head's length so the same picture or sound
      // plays as before; empty time keeps its -1.
      MediaEdit tail = edits[i];
      int32_t head = t - start;
      edits[i].duration = head;
      tail.duration -= head;
      if (tail.media >= 0) tail.media += head;
      edits.insert(edits.begin() + (long)i + 1, tail);
      return i + 1;
    }
    start = end;
  }
  return edits.size();
}

// The shared path of media and empty-time inserts. Whatever lay at or after t moves later by
// duration. Refusing durations of 0 or less keeps every inserted segment longer than nothing,
// which the search in split_at counts on.
static int insert_edit(TAVMovieTrack *track, int32_t t, int32_t media, int32_t duration) {
  if (!track || t < 0 || duration <= 0) {
    fprintf(stderr, "movie: invalid insert at %d of %d ms\n", (int)t, (int)duration);
    return 0;
  }
  std::lock_guard<std::mutex> g(track->movie->lock);
  int32_t end = media_track_duration(track);
  // An insert past the end first fills the gap with empty time. On a track of 100 ms, an insert at
  // 150 adds 50 ms of it, and split_at then returns the end of the list.
  if (t > end) {
    track->edits.push_back({-1, t - end});
    end = t;
  }
  size_t i = split_at(track->edits, t);
  track->edits.insert(track->edits.begin() + (long)i, MediaEdit{media, duration});
  // The serial rises with each change of the edit list, so whoever remembers an older number can
  // tell that its view is out of date.
  track->editSerial++;
  return 1;
}

static int32_t append_sample(TAVMovieTrack *track, MediaSample &&s);

extern "C" {

TAVMovie *TAVMovie_create(void) { return new TAVMovie(); }

// The order matters: playback stops and the visual context lets go before the tracks are deleted,
// since the mixer walks the tracks on the audio thread and a decode may be reading a sample. The
// movie owns its tracks, so pointers to them end here as well.
void TAVMovie_destroy(TAVMovie *movie) {
  if (!movie) return;
  TAVMovie_stop(movie);
  if (movie->context) media_visual_detach(movie->context);
  for (TAVMovieTrack *t : movie->tracks) delete t;
  delete movie;
}

int32_t TAVMovie_timeScale(const TAVMovie *movie) { return MEDIA_TIME_SCALE; }

int32_t TAVMovie_duration(const TAVMovie *movie) {
  if (!movie) return 0;
  std::lock_guard<std::mutex> g(movie->lock);
  return media_movie_duration(movie);
}

int16_t TAVMovie_volume(const TAVMovie *movie) { return movie ? movie->volume : 0; }

void TAVMovie_setVolume(TAVMovie *movie, int16_t volume) {
  if (!movie) return;
  // The mixer reads the volume under this lock on the audio thread, so a change falls between two
  // of its blocks and not inside one.
  std::lock_guard<std::mutex> g(movie->lock);
  movie->volume = volume;
}

int TAVMovie_trackCount(const TAVMovie *movie) { return movie ? (int)movie->tracks.size() : 0; }

TAVMovieTrack *TAVMovie_trackAt(TAVMovie *movie, int index) {
  if (!movie || index < 0 || index >= (int)movie->tracks.size()) return nullptr;
  return movie->tracks[(size_t)index];
}

TAVMovieTrack *TAVMovie_findTrack(TAVMovie *movie, uint32_t trackID) {
  if (!movie) return nullptr;
  for (TAVMovieTrack *t : movie->tracks)
    if (t->id == trackID) return t;
  return nullptr;
}

// The first video track in order of creation, whether enabled or not.
TAVMovieTrack *TAVMovie_videoTrack(TAVMovie *movie) {
  if (!movie) return nullptr;
  for (TAVMovieTrack *t : movie->tracks)
    if (t->kind == MEDIA_TRACK_VIDEO) return t;
  return nullptr;
}

void TAVMovie_disposeTrack(TAVMovie *movie, TAVMovieTrack *track) {
  if (!movie || !track) return;
  {
    // Taking the track out of the list under the lock means no later mix can reach it. The lock is
    // released before the context is told, and the track is deleted last, when neither the mixer
    // nor a decode still uses it. A track of another movie is refused and left alone.
    std::lock_guard<std::mutex> g(movie->lock);
    auto it = std::find(movie->tracks.begin(), movie->tracks.end(), track);
    if (it == movie->tracks.end()) {
      fprintf(stderr, "movie: track %u is not in this movie\n", (unsigned)track->id);
      return;
    }
    movie->tracks.erase(it);
  }
  if (movie->context) media_visual_forget_track(movie->context, track);
  delete track;
}

TAVMovieTrack *TAVMovie_newVideoTrack(TAVMovie *movie, int32_t width, int32_t height) {
  if (!movie || width <= 0 || height <= 0) {
    fprintf(stderr, "movie: cannot make a video track of %dx%d\n", (int)width, (int)height);
    return nullptr;
  }
  TAVMovieTrack *t = new TAVMovieTrack();
  t->movie = movie;
  t->kind = MEDIA_TRACK_VIDEO;
  t->width = width;
  t->height = height;
  // The track is filled in before it enters the list, so the mixer never meets half of one. Ids
  // count up from 1 and are not handed out again after a track is disposed of, which leaves 0 free
  // to mean no track.
  std::lock_guard<std::mutex> g(movie->lock);
  t->id = movie->nextID++;
  movie->tracks.push_back(t);
  return t;
}

// The decoded sound of audioPath: the one already decoded for this movie when the file is
// unchanged since, else a fresh decode. False when the file cannot be read as sound.
static bool decoded_sound(TAVMovie *movie, const char *audioPath, MediaPcm *pcm, MediaWave *wave,
                          int32_t *waveRate) {
  // The file's state is noted before decoding. If the file is rewritten meanwhile, the remembered
  // state no longer matches and the next request decodes it afresh.
  struct stat st;
  if (stat(audioPath, &st) != 0) return false;
  const int64_t mtime = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  for (auto it = movie->decoded.begin(); it != movie->decoded.end();) {
    // The list holds weak references, so it does not keep sound alive by itself. Locking both here
    // gives this call its own share, and the pair cannot vanish between the test and the copy.
    MediaPcm p = it->pcm.lock();
    MediaWave w = it->waveform.lock();
    if (!p || !w) {
      it = movie->decoded.erase(it);  // no track uses it any more
      continue;
    }
    if (it->path == audioPath && it->size == (int64_t)st.st_size && it->mtimeNs == mtime &&
        it->inode == (uint64_t)st.st_ino) {
      *pcm = p;
      *wave = w;
      *waveRate = it->waveRate;
      return true;
    }
    ++it;
  }
  // The sound is first read with its own rate and channels, because the waveform is drawn from
  // that form; the mixer's copy is converted from it.
  MEDIA_Audio src = {};
  if (!MEDIA_readAudio(audioPath, 0, 0, &src)) {
    fprintf(stderr, "movie: cannot read sound %s\n", audioPath);
    return false;
  }
  MEDIA_Audio mix = {};
  if (!media_resample(&src, MEDIA_MIX_RATE, MEDIA_MIX_CHANNELS, &mix)) {
    MEDIA_freeAudio(&src);
    fprintf(stderr, "movie: cannot convert sound %s\n", audioPath);
    return false;
  }
  // Clamping comes before scaling, so samples beyond full scale become 32767 or -32767 instead of
  // wrapping round in 16 bits.
  auto samples = std::make_shared<std::vector<int16_t>>((size_t)mix.frames * MEDIA_MIX_CHANNELS);
  for (size_t i = 0; i < samples->size(); ++i)
    (*samples)[i] = (int16_t)lrintf(std::max(-1.0f, std::min(1.0f, mix.samples[i])) * 32767.0f);
  int32_t len = 0;
  uint8_t *w = MEDIA_waveform(&src, &len);
  // A failed waveform gives an empty vector and not a null pointer, so the track can still be made
  // and readers need no extra test.
  auto waveform = std::make_shared<std::vector<uint8_t>>(w ? w : (uint8_t *)nullptr, w ? w + len : nullptr);
  free(w);
  *waveRate = src.rate;
  MEDIA_freeAudio(&src);
  MEDIA_freeAudio(&mix);
  *pcm = samples;
  *wave = waveform;
  MediaDecodedSound d;
  d.path = audioPath;
  d.size = (int64_t)st.st_size;
  d.mtimeNs = mtime;
  d.inode = (uint64_t)st.st_ino;
  // These assignments make weak references; the caller's pcm and wave are the shares that keep the
  // data until a track takes them over.
  d.pcm = *pcm;
  d.waveform = *wave;
  d.waveRate = *waveRate;
  movie->decoded.push_back(std::move(d));
  return true;
}

TAVMovieTrack *TAVMovie_newSoundTrack(TAVMovie *movie, const char *audioPath, int16_t volume) {
  if (!movie || !audioPath) return nullptr;
  MediaPcm pcm;
  MediaWave wave;
  int32_t waveRate = 0;
  // Decoding can take long and runs without the movie lock, so a movie that is playing keeps its
  // sound while another file is read.
  if (!decoded_sound(movie, audioPath, &pcm, &wave, &waveRate)) return nullptr;
  TAVMovieTrack *t = new TAVMovieTrack();
  t->movie = movie;
  t->kind = MEDIA_TRACK_SOUND;
  t->volume = volume;
  t->sourcePath = audioPath;
  t->pcm = pcm;
  t->waveform = wave;
  t->waveRate = waveRate;
  // Whole milliseconds only: a rest shorter than one is left out of the duration. Were there 48
  // frames to a millisecond, 48100 frames would give 1002 ms and leave 4 frames over.
  t->mediaEnd = (int32_t)(pcm->size() / MEDIA_MIX_CHANNELS / kFramesPerMs);
  // A new sound track plays its whole sound from time 0, unlike a video track, which starts
  // without edits. A sound shorter than a millisecond gets no segment, as segments of length 0 are
  // kept out of the list.
  if (t->mediaEnd > 0) t->edits.push_back({0, t->mediaEnd});
  std::lock_guard<std::mutex> g(movie->lock);
  t->id = movie->nextID++;
  movie->tracks.push_back(t);
  return t;
}

uint32_t TAVMovieTrack_id(const TAVMovieTrack *track) { return track ? track->id : 0; }
int TAVMovieTrack_kind(const TAVMovieTrack *track) { return track ? track->kind : 0; }

int32_t TAVMovieTrack_duration(const TAVMovieTrack *track) {
  if (!track) return 0;
  std::lock_guard<std::mutex> g(track->movie->lock);
  return media_track_duration(track);
}

int32_t TAVMovieTrack_mediaDuration(const TAVMovieTrack *track) {
  return track ? track->mediaEnd : 0;
}

int16_t TAVMovieTrack_volume(const TAVMovieTrack *track) { return track ? track->volume : 0; }

void TAVMovieTrack_setVolume(TAVMovieTrack *track, int16_t volume) {
  if (!track) return;
  std::lock_guard<std::mutex> g(track->movie->lock);
  track->volume = volume;
}

int TAVMovieTrack_enabled(const TAVMovieTrack *track) { return track ? track->enabled : 0; }

// Besides silencing a sound track, this can change the movie's duration, which counts enabled
// tracks only.
void TAVMovieTrack_setEnabled(TAVMovieTrack *track, int enabled) {
  if (!track) return;
  std::lock_guard<std::mutex> g(track->movie->lock);
  track->enabled = enabled ? 1 : 0;
}

void TAVMovieTrack_size(const TAVMovieTrack *track, int32_t *width, int32_t *height) {
  if (width) *width = track ? track->width : 0;
  if (height) *height = track ? track->height : 0;
}

int TAVMovieTrack_insertMediaSpan(TAVMovieTrack *track, int32_t trackTime, int32_t mediaTime,
                                  int32_t duration) {
  // Negative media time marks empty time in the edit list, so it is refused here;
  // TAVMovieTrack_insertEmptyTime is the way to ask for it. The span is not checked against the
  // media's end, and the mixer treats what lies beyond it as silence.
  if (mediaTime < 0) {
    fprintf(stderr, "movie: invalid media time %d\n", (int)mediaTime);
    return 0;
  }
  return insert_edit(track, trackTime, mediaTime, duration);
}

int TAVMovieTrack_insertEmptyTime(TAVMovieTrack *track, int32_t trackTime, int32_t duration) {
  return insert_edit(track, trackTime, -1, duration);
}

// Closes the gap: what follows the deleted stretch moves earlier. A range wholly past the end, or
// of length 0, succeeds without touching the list or its serial.
int TAVMovieTrack_deleteSegment(TAVMovieTrack *track, int32_t trackTime, int32_t duration) {
  if (!track || trackTime < 0 || duration < 0) {
    fprintf(stderr, "movie: invalid delete at %d of %d ms\n", (int)trackTime, (int)duration);
    return 0;
  }
  std::lock_guard<std::mutex> g(track->movie->lock);
  int32_t end = media_track_duration(track);
  if (trackTime >= end || duration == 0) return 1;
  // The sum is made in 64 bits and cut at the track's end, so a huge duration simply means "to the
  // end" and stop stays within the range split_at requires.
  int32_t stop = (int32_t)std::min<int64_t>((int64_t)trackTime + duration, end);
  // Deleting 40 ms at 30 from {media 0, 100 ms} splits it into {0, 30}, {30, 40} and {70, 30},
  // with first 1 and last 2; erasing the middle one leaves 60 ms. The earlier cut has to come
  // first: a split at stop only inserts after first, so that index stays right.
  size_t first = split_at(track->edits, trackTime);
  size_t last = split_at(track->edits, stop);
  track->edits.erase(track->edits.begin() + (long)first, track->edits.begin() + (long)last);
  track->editSerial++;
  return 1;
}

int TAVMovieTrack_setEdits(TAVMovieTrack *track, const MEDIA_Segment *segments, int count) {
  if (!track || count < 0 || (count > 0 && !segments)) return 0;
  // The new list is built before the lock is taken and then swapped in, so the mixer waits for a
  // swap and not for allocations. Segments without length are dropped, and every negative media
  // time becomes the -1 of empty time.
  std::vector<MediaEdit> edits;
  edits.reserve((size_t)count);
  for (int i = 0; i < count; ++i)
    if (segments[i].duration > 0) edits.push_back({segments[i].mediaTime < 0 ? -1 : segments[i].mediaTime, segments[i].duration});
  std::lock_guard<std::mutex> g(track->movie->lock);
  track->edits.swap(edits);
  track->editSerial++;
  return 1;
}

int TAVMovieTrack_segmentCount(const TAVMovieTrack *track) {
  if (!track) return 0;
  std::lock_guard<std::mutex> g(track->movie->lock);
  return (int)track->edits.size();
}

int TAVMovieTrack_segmentAt(const TAVMovieTrack *track, int index, MEDIA_Segment *segment) {
  if (!track || !segment) return 0;
  std::lock_guard<std::mutex> g(track->movie->lock);
  if (index < 0 || index >= (int)track->edits.size()) return 0;
  // Segments store no start of their own; it is the sum of the durations before them, so each call
  // costs time in proportion to index.
  int32_t start = 0;
  for (int i = 0; i < index; ++i) start += track->edits[(size_t)i].duration;
  segment->trackTime = start;
  segment->mediaTime = track->edits[(size_t)index].media;
  segment->duration = track->edits[(size_t)index].duration;
  return 1;
}

int32_t TAVMovieTrack_mediaTimeAt(const TAVMovieTrack *track, int32_t t) {
  if (!track || t < 0) return -1;
  std::lock_guard<std::mutex> g(track->movie->lock);
  int32_t start = 0;
  // A segment's end belongs to the next one. With {media 500, 100 ms} followed by {media 0, 50
  // ms}, t = 99 gives 599 and t = 100 gives 0. Empty time and times past the end both give -1.
  for (const MediaEdit &e : track->edits) {
    if (t < start + e.duration) return e.media < 0 ? -1 : e.media + (t - start);
    start += e.duration;
  }
  return -1;
}

// Takes a copy of the edit list alone, not of samples, volume or the enabled flag. The caller owns
// the result and hands it to TAVEditState_dispose.
TAVEditState *TAVMovieTrack_saveEditState(const TAVMovieTrack *track) {
  if (!track) return nullptr;
  std::lock_guard<std::mutex> g(track->movie->lock);
  TAVEditState *s = new TAVEditState();
  s->edits = track->edits;
  return s;
}

int TAVMovieTrack_restoreEditState(TAVMovieTrack *track, const TAVEditState *state) {
  if (!track || !state) {
    fprintf(stderr, "movie: no edit state to restore\n");
    return 0;
  }
  std::lock_guard<std::mutex> g(track->movie->lock);
  // Copied, not moved, so one saved state can be restored many times. The serial goes up rather
  // than back to its old value, as the list has changed once more.
  track->edits = state->edits;
  track->editSerial++;
  return 1;
}

void TAVEditState_dispose(TAVEditState *state) { delete state; }

// The bytes are copied, so the caller may free its own at once. The returned media time is what
// TAVMovieTrack_insertMediaSpan needs: a sample does not show until an edit refers to it.
int32_t TAVMovieTrack_addSample(TAVMovieTrack *track, const void *bytes, size_t size,
                                const MEDIA_SampleDescription *description, int32_t duration) {
  if (!track || track->kind != MEDIA_TRACK_VIDEO || !bytes || size == 0 || !description ||
      duration <= 0) {
    fprintf(stderr, "movie: cannot add a sample\n");
    return -1;
  }
  MediaSample s;
  s.bytes = std::make_shared<const std::vector<uint8_t>>((const uint8_t *)bytes,
                                                         (const uint8_t *)bytes + size);
  s.description = *description;
  s.duration = duration;
  return append_sample(track, std::move(s));
}

int32_t TAVMovieTrack_addFileSample(TAVMovieTrack *track, const char *path,
                                    const MEDIA_SampleDescription *description, int32_t duration) {
  // The file is checked now but not read, so a wrong path fails here and not at the first picture.
  // The tests run from left to right, which keeps a null path away from stat.
  struct stat st;
  if (!track || track->kind != MEDIA_TRACK_VIDEO || !path || !*path || !description ||
      duration <= 0 || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, R_OK) != 0) {
    fprintf(stderr, "movie: cannot add a sample from %s\n", path ? path : "(no file)");
    return -1;
  }
  MediaSample s;
  s.path = path;
  s.description = *description;
  s.duration = duration;
  return append_sample(track, std::move(s));
}

int TAVMovieTrack_sampleChanged(TAVMovieTrack *track, int index) {
  if (!track) return 0;
  {
    std::lock_guard<std::mutex> g(track->movie->lock);
    if (index < 0 || index >= (int)track->samples.size()) return 0;
    // A higher generation makes a copy that another thread is just reading from the old file fail
    // the cache test later, even if it is stored after the erase below.
    track->samples[(size_t)index].generation++;
  }
  // The movie lock was released at the brace above, as the two locks are never held together.
  std::lock_guard<std::mutex> c(track->cacheLock);
  track->cache.erase(std::remove_if(track->cache.begin(), track->cache.end(),
                                    [&](const MediaCachedSample &e) { return e.index == index; }),
                     track->cache.end());
  return 1;
}

const char *TAVMovieTrack_samplePath(const TAVMovieTrack *track, int index) {
  if (!track) return nullptr;
  std::lock_guard<std::mutex> g(track->movie->lock);
  if (index < 0 || index >= (int)track->samples.size()) return nullptr;
  // Null for a sample held in memory. The text belongs to the track, so the caller must not free
  // it.
  const MediaSample &s = track->samples[(size_t)index];
  return s.path.empty() ? nullptr : s.path.c_str();
}

} // extern "C"

static int32_t append_sample(TAVMovieTrack *track, MediaSample &&s) {
  const int32_t duration = s.duration;
  std::lock_guard<std::mutex> g(track->movie->lock);
  // Tested in 64 bits before anything changes, so media times stay within 32 bits and a refused
  // sample leaves the track as it was.
  if ((int64_t)track->mediaEnd + duration > INT32_MAX) {
    fprintf(stderr, "movie: video media is full\n");
    return -1;
  }
  // Samples follow each other without gaps, each starting where the last one ended. That keeps the
  // list sorted for the binary search in media_sample_at_media.
  s.mediaTime = track->mediaEnd;
  track->mediaEnd += duration;
  track->samples.push_back(std::move(s));
  return track->samples.back().mediaTime;
}

int media_is_regular_file(const char *path) {
  // O_NONBLOCK is what lets the open of a FIFO return at once, and O_NOCTTY keeps a terminal from
  // becoming the program's own. The type is then asked of the open descriptor, so the answer is
  // about the file that was opened.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok;
}

static const int64_t kMaxSampleFileBytes = 512LL * 1024 * 1024;

// Reads a whole file, with the identity of the state it was read in.
static MediaBytes read_sample_file(const std::string &path, MediaCachedSample *key) {
  // Opened without blocking, since the path may have come to name a FIFO after the sample was
  // added.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // A sample file is a picture: one bigger than any we decode is not read at all.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxSampleFileBytes) {
    close(fd);
    return nullptr;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>((size_t)st.st_size);
  size_t got = 0;
  while (got < bytes->size()) {
    ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
    // A read broken off by a signal is tried again; the end of the file or another error ends the
    // loop with what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  if (got == 0) return nullptr;
  bytes->resize(got); // a file cut short while being read gives what it had
  // The key describes the file as it was before the first byte was read. If it is rewritten during
  // the read, the next stat differs from the key and the cached copy is dropped.
  key->size = (int64_t)st.st_size;
  key->mtimeNs = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  key->inode = (uint64_t)st.st_ino;
  return bytes;
}

MediaBytes media_sample_bytes(const TAVMovieTrack *track, int index,
                              MEDIA_SampleDescription *description, uint32_t *generation) {
  if (!track) return nullptr;
  // Path and generation are copied under the lock, because an added sample may move the whole
  // vector while this call is busy with the file.
  std::string path;
  uint32_t gen = 0;
  {
    std::lock_guard<std::mutex> g(track->movie->lock);
    if (index < 0 || index >= (int)track->samples.size()) return nullptr;
    const MediaSample &s = track->samples[(size_t)index];
    if (description) *description = s.description;
    if (generation) *generation = s.generation;
    // A sample in memory needs no cache: the shared pointer keeps its bytes alive for the caller
    // even after the track is gone.
    if (s.path.empty()) return s.bytes;
    path = s.path;
    gen = s.generation;
  }
  struct stat st;
  // Asked on every call, cache hit or not; this is how a rewritten file is noticed. It also means
  // a deleted file fails although its bytes may still be cached.
  if (stat(path.c_str(), &st) != 0) {
    fprintf(stderr, "movie: sample %d: cannot read %s\n", index, path.c_str());
    return nullptr;
  }
  const int64_t mtime = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  {
    std::lock_guard<std::mutex> c(track->cacheLock);
    for (auto it = track->cache.begin(); it != track->cache.end(); ++it) {
      if (it->index != index) continue;
      if (it->generation == gen && it->size == (int64_t)st.st_size && it->mtimeNs == mtime &&
          it->inode == (uint64_t)st.st_ino) {
        // The entry is copied out before the erase, which ends the iterator, and goes back in at
        // the front. The sample unused for longest thus stays at the back, where entries are
        // dropped.
        MediaCachedSample hit = *it;
        track->cache.erase(it);
        track->cache.push_front(hit);
        return hit.bytes;
      }
      track->cache.erase(it); // stale: the file changed since
      break;
    }
  }
  // The zeros are placeholders that read_sample_file replaces with the file's real state. No lock
  // is held during the read, so two threads may read the same file at once, and the later one's
  // entry stays.
  MediaCachedSample entry = {index, gen, 0, 0, 0, nullptr};
  entry.bytes = read_sample_file(path, &entry);
  if (!entry.bytes) {
    fprintf(stderr, "movie: sample %d: cannot read %s\n", index, path.c_str());
    return nullptr;
  }
  std::lock_guard<std::mutex> c(track->cacheLock);
  // Another reader may have put the same sample in meanwhile; keep one entry per sample.
  track->cache.erase(std::remove_if(track->cache.begin(), track->cache.end(),
                                    [&](const MediaCachedSample &e) { return e.index == index; }),
                     track->cache.end());
  // Newest first, so trimming from the back never drops the entry just added. Bytes of a dropped
  // entry live on while a caller still holds them.
  track->cache.push_front(entry);
  while (track->cache.size() > kSampleCacheSize) track->cache.pop_back();
  return entry.bytes;
}

uint32_t media_sample_generation(const TAVMovieTrack *track, int index) {
  if (!track) return 0;
  std::lock_guard<std::mutex> g(track->movie->lock);
  if (index < 0 || index >= (int)track->samples.size()) return 0;
  return track->samples[(size_t)index].generation;
}

extern "C" {

int TAVMovieTrack_sampleCount(const TAVMovieTrack *track) {
  if (!track) return 0;
  std::lock_guard<std::mutex> g(track->movie->lock);
  return (int)track->samples.size();
}

int TAVMovieTrack_sampleAtMediaTime(const TAVMovieTrack *track, int32_t mediaTime) {
  if (!track) return -1;
  std::lock_guard<std::mutex> g(track->movie->lock);
  return media_sample_at_media(track, mediaTime);
}

// The two calls each take the movie lock themselves, so it must not be held here: the mutex cannot
// be locked twice by one thread. Empty time gives media time -1, for which the second call returns
// -1 too.
int TAVMovieTrack_sampleAtTime(const TAVMovieTrack *track, int32_t t) {
  if (!track || track->kind != MEDIA_TRACK_VIDEO) return -1;
  int32_t m = TAVMovieTrack_mediaTimeAt(track, t);
  return TAVMovieTrack_sampleAtMediaTime(track, m);
}

const uint8_t *TAVMovieTrack_sampleData(const TAVMovieTrack *track, int index, size_t *size,
                                        MEDIA_SampleDescription *description) {
  if (!track) return nullptr;
  MediaBytes bytes = media_sample_bytes(track, index, description, nullptr);
  if (size) *size = bytes ? bytes->size() : 0;
  if (!bytes) return nullptr;
  std::lock_guard<std::mutex> c(track->cacheLock);
  // The plain pointer stays good because the track keeps a share of the bytes. The next successful
  // call on the same track replaces that share, so a caller who needs two samples at once has to
  // copy the first or use media_sample_bytes.
  track->lastData = bytes;
  return bytes->data();
}

int32_t TAVMovieTrack_sampleMediaTime(const TAVMovieTrack *track, int index) {
  if (!track) return -1;
  std::lock_guard<std::mutex> g(track->movie->lock);
  if (index < 0 || index >= (int)track->samples.size()) return -1;
  return track->samples[(size_t)index].mediaTime;
}

int32_t TAVMovieTrack_sampleDuration(const TAVMovieTrack *track, int index) {
  if (!track) return 0;
  std::lock_guard<std::mutex> g(track->movie->lock);
  if (index < 0 || index >= (int)track->samples.size()) return 0;
  return track->samples[(size_t)index].duration;
}

const char *TAVMovieTrack_sourcePath(const TAVMovieTrack *track) {
  return track ? track->sourcePath.c_str() : "";
}

const int16_t *TAVMovieTrack_pcm(const TAVMovieTrack *track, int64_t *frames) {
  // Counts stereo frames, not single values. The pointer stays good as long as the track, which
  // holds a share of the sound.
  if (frames) *frames = track ? (int64_t)(track->pcm->size() / MEDIA_MIX_CHANNELS) : 0;
  return track && !track->pcm->empty() ? track->pcm->data() : nullptr;
}

const uint8_t *TAVMovieTrack_waveform(const TAVMovieTrack *track, int32_t *length,
                                      int32_t *sampleRate) {
  if (length) *length = track ? (int32_t)track->waveform->size() : 0;
  if (sampleRate) *sampleRate = track ? track->waveRate : 0;
  return track && !track->waveform->empty() ? track->waveform->data() : nullptr;
}

// For callers that do not hold the movie lock; code that has it already calls media_mix_locked.
void TAVMovie_mixAudio(TAVMovie *movie, int64_t startFrame, float *out, int frames) {
  if (!movie || !out || frames <= 0) return;
  std::lock_guard<std::mutex> g(movie->lock);
  media_mix_locked(movie, startFrame, out, frames);
}

} // extern "C"

void media_mix_locked(TAVMovie *movie, int64_t startFrame, float *out, int frames) {
  const int C = MEDIA_MIX_CHANNELS;
  // The block is cleared first, so out is overwritten and stretches without sound stay silent.
  std::fill(out, out + (size_t)frames * C, 0.0f);
  const int64_t endFrame = startFrame + frames;
  for (const TAVMovieTrack *t : movie->tracks) {
    if (t->kind != MEDIA_TRACK_SOUND || !t->enabled || t->pcm->empty()) continue;
    // Track and movie volume multiply: half on both plays at a quarter. Dividing by 32767 turns
    // the 16-bit samples back into the range -1 to 1 in the same step.
    const float gain = (float)t->volume / MEDIA_FULL_VOLUME * (float)movie->volume /
                       MEDIA_FULL_VOLUME / 32767.0f;
    if (gain == 0.0f) continue;
    const int64_t mediaFrames = (int64_t)(t->pcm->size() / C);
    int64_t segStart = 0; // in frames
    for (const MediaEdit &e : t->edits) {
      const int64_t segLen = (int64_t)e.duration * kFramesPerMs;
      const int64_t segEnd = segStart + segLen;
      // Segments run in time order, so nothing after this one can touch the block.
      if (segStart >= endFrame) break;
      if (e.media >= 0 && segEnd > startFrame) {
        const int64_t a = std::max(segStart, startFrame), b = std::min(segEnd, endFrame);
        // Were there 48 frames to a millisecond, a segment at 1000 ms showing media from 500 ms,
        // in a block that starts at frame 48480, would give a - segStart = 480 and m = 24000 +
        // 480, which is 510 ms into the sound.
        int64_t m = (int64_t)e.media * kFramesPerMs + (a - segStart);
        for (int64_t f = a; f < b; ++f, ++m) {
          // An edit may reach past the end of its sound; those frames add nothing, but the segment
          // keeps its length.
          if (m < 0 || m >= mediaFrames) continue;
          float *o = out + (size_t)(f - startFrame) * C;
          const int16_t *s = t->pcm->data() + (size_t)m * C;
          for (int c = 0; c < C; ++c) o[c] += (float)s[c] * gain;
        }
      }
      segStart = segEnd;
    }
  }
  // Limits the sum only after the last track is in. Two tracks at 0.7 and 0.6 give 1.3 and are cut
  // to 1.0, but a third at -0.5 first brings them to 0.8, which passes unchanged.
  for (size_t i = 0; i < (size_t)frames * C; ++i) out[i] = std::max(-1.0f, std::min(1.0f, out[i]));
}
