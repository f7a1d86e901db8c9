// Encoder settings of a movie export, kept as a small text file of "key=value" lines
// ('#' starts a comment line; unknown keys are ignored so older programs read newer files).
//   container=mov|mp4|webm|gif|png (png: a numbered picture sequence)
//   video_codec=h264|vp9  preset=<x264 preset>  tune=<x264 tune or empty>
//   crf=<0..51>  video_bitrate=<bit/s, 0 = use crf>  gop=<frames, 0 = encoder default>
//   audio_codec=aac|opus  audio_bitrate=<bit/s>  audio_rate=<Hz>  audio_channels=1|2
//   width=<px, 0 = video track's>  height=<px, 0 = video track's>  threads=<0 = auto>
//   rate=<pictures per second of a picture sequence>
// The container decides the encoders: H.264 and AAC in mov and mp4, VP9 and Opus in webm.
// A width without a height (or the other way round) keeps the picture's shape.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MEDIA_ExportPreset {
  char container[8];     // "mov", "mp4", "webm", "gif" or "png"
  char videoCodec[16];   // "h264" (libx264) or "vp9" (libvpx)
  char preset[16];       // x264 speed preset, e.g. "medium"
  char tune[16];         // x264 tune, "" for none
  int32_t crf;           // constant quality when videoBitrate is 0
  int32_t videoBitrate;  // bit/s; 0 = quality mode
  int32_t gop;           // key-frame interval in frames; 0 = encoder default
  char audioCodec[16];   // "aac" or "opus"
  int32_t audioBitrate;  // bit/s
  int32_t audioRate;     // Hz
  int32_t audioChannels; // 1 or 2
  int32_t width;         // output size; 0 = the video track's size
  int32_t height;
  int32_t threads;       // encoder threads; 0 = automatic
  int32_t rate;          // pictures per second of a picture sequence
} MEDIA_ExportPreset;

// H.264 medium, crf 20, AAC 192 kbit/s, 48 kHz stereo, .mov, track size.
void MEDIA_defaultExportPreset(MEDIA_ExportPreset *preset);
// Parses text (length bytes, need not be NUL-terminated) over the defaults.
// 0 (one "preset:" line) on a malformed line or an out-of-range value; preset is then
// left at the defaults.
int MEDIA_parseExportPreset(const char *text, int32_t length, MEDIA_ExportPreset *preset);
// Reads a preset file; 0 when it cannot be read or does not parse.
int MEDIA_loadExportPreset(const char *path, MEDIA_ExportPreset *preset);

#ifdef __cplusplus
}
#endif
