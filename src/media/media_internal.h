// Records shared by the movie, the player, the visual context and the export. Private to
// src/media: the rest of the program sees only the opaque types of movie.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "media/audio_device.h"
#include "media/movie.h"
#include "media/reader.h"

struct MediaEdit {
  int32_t media;    // media time, ms; -1 = empty time
  int32_t duration; // ms
};

typedef std::shared_ptr<const std::vector<uint8_t>> MediaBytes;

// A sample's bytes are either held here or left in a file and read when they are needed;
// with thousands of frames the files are the only copy worth having.
struct MediaSample {
  MediaBytes bytes;       // in memory; null for a file-backed sample
  std::string path;       // file-backed when not empty
  uint32_t generation = 0; // bumped when the sample's file is said to have changed
  MEDIA_SampleDescription description;
  int32_t mediaTime;
  int32_t duration;
};

// Bytes lately read from the files of file-backed samples; each entry remembers which file
// state it came from, so a rewritten file is read again even if nobody said so.
struct MediaCachedSample {
  int index;
  uint32_t generation;
  int64_t size;
  int64_t mtimeNs;
  uint64_t inode;
  MediaBytes bytes;
};

struct TAVEditState {
  std::vector<MediaEdit> edits;
};

// Decoded sound, shared by every track made from the same file: a project may lay one sound
// down a thousand times, and each copy would cost its decode time and its memory again.
typedef std::shared_ptr<const std::vector<int16_t>> MediaPcm;
typedef std::shared_ptr<const std::vector<uint8_t>> MediaWave;
inline MediaPcm media_no_pcm() {
  static const MediaPcm none = std::make_shared<const std::vector<int16_t>>();
  return none;
}
inline MediaWave media_no_wave() {
  static const MediaWave none = std::make_shared<const std::vector<uint8_t>>();
  return none;
}
// A file decoded for this movie, known by its path and the state of the file then.
struct MediaDecodedSound {
  std::string path;
  int64_t size = 0, mtimeNs = 0;
  uint64_t inode = 0;
  std::weak_ptr<const std::vector<int16_t>> pcm;  // gone once no track holds it
  std::weak_ptr<const std::vector<uint8_t>> waveform;
  int32_t waveRate = 0;
};

struct TAVMovieTrack {
  TAVMovie *movie = nullptr;
  uint32_t id = 0;
  int kind = 0;                      // MEDIA_TRACK_*
  int enabled = 1;
  int16_t volume = MEDIA_FULL_VOLUME;
  int32_t width = 0, height = 0;     // video only
  std::vector<MediaEdit> edits;      // laid end to end from track time 0
  uint64_t editSerial = 0;           // bumped by every change of edits
  std::vector<MediaSample> samples;  // video media, in media-time order
  int32_t mediaEnd = 0;              // ms: end of the last sample / of the sound
  std::string sourcePath;            // sound only
  MediaPcm pcm = media_no_pcm();     // sound: stereo 16-bit at MEDIA_MIX_RATE, shared per file
  MediaWave waveform = media_no_wave(); // sound: 8-bit mono at waveRate, shared per file
  int32_t waveRate = 0;
  mutable std::mutex cacheLock;        // guards the two below; never held with the movie lock
  mutable std::deque<MediaCachedSample> cache; // most recent first, at most kSampleCacheSize
  mutable MediaBytes lastData;         // keeps what TAVMovieTrack_sampleData last returned alive
};

struct TAVMovie {
  mutable std::mutex lock;            // edit lists vs the audio thread's mixer
  std::vector<MediaDecodedSound> decoded; // sound files decoded so far (main thread only)
  std::vector<TAVMovieTrack *> tracks;
  uint32_t nextID = 1;
  int16_t volume = MEDIA_FULL_VOLUME;
  // player
  MEDIA_AudioDevice *device = nullptr; // NULL until first start: then the SDL device
  int sourceID = 0;                    // mixer source while playing
  bool playing = false;
  int32_t time = 0;                    // playhead while stopped, ms
  int64_t startDeviceFrames = 0;       // device clock when play began
  int32_t startTime = 0;               // playhead when play began
  std::atomic<int64_t> mixFrame{0};    // next movie frame the mixer renders
  std::atomic<int32_t> mixEnd{0};      // duration in frames the mixer may render up to
  TAVVisualContext *context = nullptr;
};

// Frames of MEDIA_MIX_RATE per millisecond.
static const int kFramesPerMs = MEDIA_MIX_RATE / MEDIA_TIME_SCALE;

// File-backed samples kept in memory at once per track: the picture on screen, the export's
// few frames ahead and a frame repeated by the edit list all stay read.
static const size_t kSampleCacheSize = 8;

// The bytes of sample index (from memory, the cache or its file) and its description and
// generation. Null when there is no such sample or its file cannot be read. Takes the movie
// lock itself only briefly and reads files without it, so the mixer never waits on a disk.
MediaBytes media_sample_bytes(const TAVMovieTrack *track, int index,
                              MEDIA_SampleDescription *description, uint32_t *generation);
// The generation of sample index (0 when absent). Takes the movie lock.
uint32_t media_sample_generation(const TAVMovieTrack *track, int index);

// Locked-by-caller helpers.
int32_t media_track_duration(const TAVMovieTrack *track);
int32_t media_movie_duration(const TAVMovie *movie);
int media_sample_at_media(const TAVMovieTrack *track, int32_t mediaTime);
void media_mix_locked(TAVMovie *movie, int64_t startFrame, float *out, int frames);
void media_visual_detach(TAVVisualContext *context);
// Before a track is deleted: no decode for the context may still be reading it.
void media_visual_forget_track(TAVVisualContext *context, const TAVMovieTrack *track);

// The smallest size the JPEG decoder can scale a w x h picture to that still covers
// wantW x wantH (with its own scaling factors); w x h itself when none is smaller.
void media_jpeg_scaled_size(int w, int h, int wantW, int wantH, int *outW, int *outH);

// Converts decoded audio to another rate / channel count. 1 on success.
int media_resample(const MEDIA_Audio *in, int32_t rate, int32_t channels, MEDIA_Audio *out);

// 1 when path names a regular file, found without blocking: a FIFO or a device named like a
// sound or a movie would otherwise hang the open for ever.
int media_is_regular_file(const char *path);
