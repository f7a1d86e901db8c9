// Reading media files through FFmpeg: movies and still images (a still opens as a movie of
// one sample whose duration is the movie's duration), and audio files. Damaged or
// truncated input gives what could be decoded; nothing here aborts on bad bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MEDIA_MovieReader MEDIA_MovieReader;

// One visual sample of a movie, in ms from the movie's start.
typedef struct MEDIA_VideoSample {
  int32_t time;
  int32_t duration;
} MEDIA_VideoSample;

// NULL (one "reader:" line) when the file cannot be opened as a movie or picture.
// Opening scans the packets once for the sample times; pictures are decoded on demand.
MEDIA_MovieReader *MEDIA_openMovie(const char *path);
void MEDIA_closeMovie(MEDIA_MovieReader *reader); // NULL is fine
int32_t MEDIA_movieDuration(const MEDIA_MovieReader *reader); // ms
int MEDIA_movieHasVideo(const MEDIA_MovieReader *reader);
int MEDIA_movieWidth(const MEDIA_MovieReader *reader);
int MEDIA_movieHeight(const MEDIA_MovieReader *reader);
int MEDIA_movieSampleCount(const MEDIA_MovieReader *reader);
int MEDIA_movieSample(const MEDIA_MovieReader *reader, int index, MEDIA_VideoSample *sample);
// Index of the first sample starting at or after t, or -1 (the importer's forward scan).
int MEDIA_movieNextSample(const MEDIA_MovieReader *reader, int32_t t);
// Decodes sample index, scaled to width x height (aspect not kept) into ARGB bytes with the
// given row stride. Reading forward is cheap; going back re-reads from the start.
// 0 when the picture cannot be decoded (the caller keeps what it had).
int MEDIA_movieReadPicture(MEDIA_MovieReader *reader, int index, uint8_t *argb, int width,
                           int height, int stride);
// The same in two steps, so that the conversion can run on another thread: the decoded
// picture of sample index (NULL when it cannot be decoded), then the conversion of its part
// x, y, w x h (in the picture's pixels), as many times as wanted, scaled to width x height
// ARGB, through a converter that one thread keeps (made at its first use; free it with
// MEDIA_freePictureConverter). A picture and a converter are used by one thread at a time;
// pictures outlive the reader.
typedef struct MEDIA_Picture MEDIA_Picture;
typedef struct MEDIA_PictureConverter MEDIA_PictureConverter;
MEDIA_Picture *MEDIA_movieTakePicture(MEDIA_MovieReader *reader, int index);
int MEDIA_pictureWidth(const MEDIA_Picture *picture);
int MEDIA_pictureHeight(const MEDIA_Picture *picture);
int MEDIA_convertPicture(const MEDIA_Picture *picture, MEDIA_PictureConverter **converter, int x,
                         int y, int w, int h, uint8_t *argb, int width, int height, int stride);
void MEDIA_freePicture(MEDIA_Picture *picture);  // NULL is fine
void MEDIA_freePictureConverter(MEDIA_PictureConverter *converter);
int MEDIA_movieSoundTrackCount(const MEDIA_MovieReader *reader);
// Writes sound track k (0-based, in file order) as a self-contained one-track .mov at
// destPath (replaced). 1 on success.
int MEDIA_movieExtractSound(MEDIA_MovieReader *reader, int k, const char *destPath);

// ---- audio files ----
typedef struct MEDIA_Audio {
  float *samples;     // interleaved, malloc'd
  int64_t frames;     // sample frames
  int32_t rate;       // Hz
  int32_t channels;
  int32_t durationMs; // frames * 1000 / rate, truncated
} MEDIA_Audio;

// Decodes the first sound stream of a file (audio files and movies alike). rate/channels 0
// keep the source's own. 1 on success with at least one frame; on a damaged file, what was
// decoded before the damage. 0 and one "reader:" line when nothing could be decoded.
int MEDIA_readAudio(const char *path, int32_t rate, int32_t channels, MEDIA_Audio *out);
void MEDIA_freeAudio(MEDIA_Audio *audio);
// Duration of the first sound stream in ms, by decoding (exact); -1 when unreadable.
int32_t MEDIA_audioFileDuration(const char *path);
// The 8-bit picture of a sound: mono (channels averaged), unsigned, silence at 128, one
// byte per source frame. Returns a malloc'd buffer of audio->frames bytes (NULL if empty).
uint8_t *MEDIA_waveform(const MEDIA_Audio *audio, int32_t *length);

#ifdef __cplusplus
}
#endif
