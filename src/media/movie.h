// The in-memory movie: one video track of compressed still pictures and any number of
// sound tracks that refer to audio files. Every track is an edit list over its media, in
// milliseconds (time scale 1000): segments laid end to end, each either a span of media
// time or empty time. The player, the visual context and the export all read the same
// edit lists, so what plays is always what the last edit left.
//
// Threads: edits happen on the main thread; the audio device mixes sound tracks on its own
// thread, so the movie guards its edit lists with one lock. Callers need no locking.
// Results: 1 success / 0 failure unless said otherwise; failures print one "movie:" line.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEDIA_TIME_SCALE 1000   // movie and media time units per second
#define MEDIA_FULL_VOLUME 256   // 8.8 fixed point
#define MEDIA_MIX_RATE 48000    // sample rate of the mixer, the player and the export
#define MEDIA_MIX_CHANNELS 2    // interleaved stereo float everywhere inside the layer

typedef struct TAVMovie TAVMovie;
typedef struct TAVMovieTrack TAVMovieTrack;
typedef struct TAVEditState TAVEditState;
typedef struct TAVVisualContext TAVVisualContext;

enum { MEDIA_TRACK_VIDEO = 1, MEDIA_TRACK_SOUND = 2 };
#define MEDIA_CODEC_JPEG 0x6a706567u  // 'jpeg'

// What a video sample is: its codec and picture size (the bytes themselves are JPEG).
typedef struct MEDIA_SampleDescription {
  uint32_t codec;  // MEDIA_CODEC_JPEG
  int32_t width;   // pixels
  int32_t height;  // pixels
} MEDIA_SampleDescription;

// One piece of a track's edit list, as laid out on the track.
typedef struct MEDIA_Segment {
  int32_t trackTime; // where the segment starts on the track, ms
  int32_t mediaTime; // where it starts in the media, ms; -1 for empty time
  int32_t duration;  // ms, always > 0
} MEDIA_Segment;

// ---- movie ----
TAVMovie *TAVMovie_create(void);
void TAVMovie_destroy(TAVMovie *movie);            // also disposes of its tracks; NULL is fine
int32_t TAVMovie_timeScale(const TAVMovie *movie); // always MEDIA_TIME_SCALE
int32_t TAVMovie_duration(const TAVMovie *movie);  // longest enabled track, ms
int16_t TAVMovie_volume(const TAVMovie *movie);
void TAVMovie_setVolume(TAVMovie *movie, int16_t volume);
int TAVMovie_trackCount(const TAVMovie *movie);
TAVMovieTrack *TAVMovie_trackAt(TAVMovie *movie, int index); // 0-based, creation order
TAVMovieTrack *TAVMovie_findTrack(TAVMovie *movie, uint32_t trackID); // NULL when absent
TAVMovieTrack *TAVMovie_videoTrack(TAVMovie *movie); // first video track or NULL
void TAVMovie_disposeTrack(TAVMovie *movie, TAVMovieTrack *track);

// A video track whose media holds compressed samples, in memory or in files. Ids start at 1.
TAVMovieTrack *TAVMovie_newVideoTrack(TAVMovie *movie, int32_t width, int32_t height);
// A sound track referring to an audio file. The file is decoded once, here, into PCM kept
// with the track (MEDIA_MIX_RATE stereo, 16-bit) plus its 8-bit waveform. The new track's edit list
// is the whole media at track time 0. NULL (and one "movie:" line) when the file is unreadable.
TAVMovieTrack *TAVMovie_newSoundTrack(TAVMovie *movie, const char *audioPath, int16_t volume);

// ---- any track ----
uint32_t TAVMovieTrack_id(const TAVMovieTrack *track);
int TAVMovieTrack_kind(const TAVMovieTrack *track);           // MEDIA_TRACK_*
int32_t TAVMovieTrack_duration(const TAVMovieTrack *track);   // end of its edit list, ms
int32_t TAVMovieTrack_mediaDuration(const TAVMovieTrack *track);
int16_t TAVMovieTrack_volume(const TAVMovieTrack *track);
void TAVMovieTrack_setVolume(TAVMovieTrack *track, int16_t volume);
int TAVMovieTrack_enabled(const TAVMovieTrack *track);
void TAVMovieTrack_setEnabled(TAVMovieTrack *track, int enabled); // disabled tracks are silent/unseen
void TAVMovieTrack_size(const TAVMovieTrack *track, int32_t *width, int32_t *height); // video

// Edit list. Times in ms; a span reaching past the end of the track is cut at the end.
// Inserting at a time past the end first fills the gap with empty time.
int TAVMovieTrack_insertMediaSpan(TAVMovieTrack *track, int32_t trackTime, int32_t mediaTime,
                                  int32_t duration);
int TAVMovieTrack_deleteSegment(TAVMovieTrack *track, int32_t trackTime, int32_t duration);
int TAVMovieTrack_insertEmptyTime(TAVMovieTrack *track, int32_t trackTime, int32_t duration);
int TAVMovieTrack_segmentCount(const TAVMovieTrack *track);
int TAVMovieTrack_segmentAt(const TAVMovieTrack *track, int index, MEDIA_Segment *segment);
// Media time shown at track time t; -1 in empty time or outside the track.
int32_t TAVMovieTrack_mediaTimeAt(const TAVMovieTrack *track, int32_t t);
// Makes the given pieces, laid end to end from track time 0, the track's whole edit list
// (their trackTime is not read; a piece of no duration is left out).
int TAVMovieTrack_setEdits(TAVMovieTrack *track, const MEDIA_Segment *segments, int count);

// Edit states: a copy of the edit list, restorable any number of times.
TAVEditState *TAVMovieTrack_saveEditState(const TAVMovieTrack *track);
int TAVMovieTrack_restoreEditState(TAVMovieTrack *track, const TAVEditState *state);
void TAVEditState_dispose(TAVEditState *state); // NULL is fine

// ---- video media ----
// Appends a compressed sample (bytes copied) of the given media duration; returns its
// media time (ms, >= 0), or -1 on failure. Samples follow each other in media time.
int32_t TAVMovieTrack_addSample(TAVMovieTrack *track, const void *bytes, size_t size,
                                const MEDIA_SampleDescription *description, int32_t duration);
// Appends a sample whose bytes stay in the file at path (a JPEG of the given description):
// the track keeps only the path and reads the file when the picture is decoded or exported,
// holding the last few it read. Returns its media time, or -1 when the file is not a readable
// regular file now. Should the file later go missing or turn unreadable, the sample shows
// as no picture (black in the export).
int32_t TAVMovieTrack_addFileSample(TAVMovieTrack *track, const char *path,
                                    const MEDIA_SampleDescription *description, int32_t duration);
// Says that the file of sample index has been rewritten: its cached bytes are dropped and the
// visual context decodes it again even when it already shows it. A rewritten file is also
// noticed without this call (by its size and modification time) the next time it is read.
int TAVMovieTrack_sampleChanged(TAVMovieTrack *track, int index);
// The file behind sample index, or NULL for a sample held in memory (or no such sample).
// Owned by the track; valid until the next sample is added.
const char *TAVMovieTrack_samplePath(const TAVMovieTrack *track, int index);
int TAVMovieTrack_sampleCount(const TAVMovieTrack *track);
// Index of the sample covering media time m, or -1.
int TAVMovieTrack_sampleAtMediaTime(const TAVMovieTrack *track, int32_t mediaTime);
// Index of the sample shown at track time t, or -1 (empty time, outside, not video).
int TAVMovieTrack_sampleAtTime(const TAVMovieTrack *track, int32_t t);
// The bytes stay owned by the track. Those of an in-memory sample are valid until the track is
// disposed of; those of a file-backed sample (read from its file, NULL when that fails) until
// the next TAVMovieTrack_sampleData call on the same track.
const uint8_t *TAVMovieTrack_sampleData(const TAVMovieTrack *track, int index, size_t *size,
                                        MEDIA_SampleDescription *description);
int32_t TAVMovieTrack_sampleMediaTime(const TAVMovieTrack *track, int index);
int32_t TAVMovieTrack_sampleDuration(const TAVMovieTrack *track, int index);

// ---- sound media ----
const char *TAVMovieTrack_sourcePath(const TAVMovieTrack *track);
// The decoded sound: interleaved stereo 16-bit at MEDIA_MIX_RATE (half the memory of float,
// and as much as any compressed source holds); frames = sample frames.
const int16_t *TAVMovieTrack_pcm(const TAVMovieTrack *track, int64_t *frames);
// 8-bit unsigned mono at the source's own sample rate, silence at 128; owned by the track.
const uint8_t *TAVMovieTrack_waveform(const TAVMovieTrack *track, int32_t *length,
                                      int32_t *sampleRate);

// Mixes every enabled sound track (edit lists, track volumes, movie volume) into out,
// frames stereo frames from movie time startFrame / MEDIA_MIX_RATE. out is overwritten.
void TAVMovie_mixAudio(TAVMovie *movie, int64_t startFrame, float *out, int frames);

#ifdef __cplusplus
}
#endif
