// Writing movie files through FFmpeg.
// - The export: the whole movie as H.264 (libx264, yuv420p, BT.601 limited range, tagged)
//   and AAC in a .mov (or .mp4), time base 1/1000. Each video segment becomes frames of its
//   exact duration, the last one included; empty time becomes black. Every enabled sound
//   track is mixed in at its place, trims and volume.
// - Sound movies: one AAC track in a .mov, for extracted sound.
// - Recordings: one 16-bit PCM track, written as it grows (MEDIA_openSoundWriter).
// The first two write to a temporary file beside the destination and rename it on success, so the
// destination is either the old file or a complete new one.
#pragma once
#include <stdint.h>
#include "media/movie.h"
#include "media/export_preset.h"

#ifdef __cplusplus
extern "C" {
#endif

// done / total in ms of movie time. Return value ignored.
typedef void (*MEDIA_ProgressFn)(void *user, int32_t done, int32_t total);

typedef struct MEDIA_ExportOptions {
  const MEDIA_ExportPreset *preset; // NULL = MEDIA_defaultExportPreset
  MEDIA_ProgressFn progress;        // optional, called on the calling thread
  void *progressUser;
  volatile int *cancel;             // optional: set non-zero to abandon (result 0, no file)
} MEDIA_ExportOptions;

// 1 on success; 0 with one "export:" line on failure or cancel (destination untouched).
// The preset's container picks the output: a movie, an animated GIF, or a PNG sequence
// whose pictures are named after path (see MEDIA_sequencePictureName).
int TAVMovie_export(TAVMovie *movie, const char *path, const MEDIA_ExportOptions *options);

// The name of picture number (from 1) of a sequence exported to path: "dir/name.png" gives
// "dir/name_00001.png".
void MEDIA_sequencePictureName(const char *path, int64_t number, char *out, size_t outSize);

// Writes interleaved float PCM as a one-track AAC .mov. 1 on success.
int MEDIA_writeSoundMovie(const char *path, const float *samples, int64_t frames, int32_t rate,
                          int32_t channels);

// A recording while it is made: one 16-bit PCM track in a fragmented .mov written straight to
// path (created or truncated). A fragment of about half a second goes to the file as soon
// as it is complete, so a file cut short by a crash still reads up to its last fragment.
typedef struct MEDIA_SoundWriter MEDIA_SoundWriter;
// NULL with one "sound:" line when the file or the encoder cannot be started.
MEDIA_SoundWriter *MEDIA_openSoundWriter(const char *path, int32_t rate, int32_t channels);
// Appends interleaved float frames. 0 once writing has failed.
int MEDIA_soundWriterAdd(MEDIA_SoundWriter *writer, const float *samples, int64_t frames);
// Writes the rest and closes the file; 1 when it is complete. Frees writer (NULL is fine).
int MEDIA_closeSoundWriter(MEDIA_SoundWriter *writer);

#ifdef __cplusplus
}
#endif
