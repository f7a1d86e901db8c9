// The FFmpeg read pipeline the three video sources share: demux, decode, crop to the asked
// shape about the centre, convert and scale to A,R,G,B. Private to src/media.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "media/video_input.h"

struct VideoEq;

struct FFVideoInput {
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  int stream = -1;
  SwsContext *scaler = nullptr;
  AVFrame *frame = nullptr;
  AVPacket *packet = nullptr;
  int width = 0, height = 0;     // delivered size
  std::atomic<bool> stop{false};
  bool loop = false;             // movie files: start again at the end
  bool pace = false;             // movie files: sleep to the frames' own times
  int64_t framesLeft = -1;       // test pattern: end after this many frames (-1: never)
  int64_t paceStartUs = -1;      // wall clock of the first frame of the current pass
  double passOffset = 0;         // seconds of the passes already played
  double lastTime = 0;           // time of the last frame read, in seconds of its pass
  bool draining = false;
  int controlFd = -1;            // V4L2 devices: the node opened for its controls
  VideoEq *eq = nullptr;         // the test pattern: its brightness, contrast and saturation
};

// Opens url with the input format (NULL: probe) and options, finds the video stream and its
// decoder. NULL on failure after printing "video: cannot open <what>". probe reads ahead to
// learn the streams (files); live sources describe their stream when opened, and reading
// ahead would only queue stale frames.
FFVideoInput *ffvideo_open(const char *url, const char *inputFormat, AVDictionary **options,
                           int width, int height, const char *what, bool probe);
int ffvideo_read(FFVideoInput *in, MEDIA_VideoFrame *out);
void ffvideo_interrupt(FFVideoInput *in);
void ffvideo_close(FFVideoInput *in);
void ffvideo_nativeSize(FFVideoInput *in, int *width, int *height);
// The centred crop of a w x h picture to the shape of outW x outH (even offsets and sizes).
void ffvideo_cropRect(int w, int h, int outW, int outH, int *x, int *y, int *cw, int *ch);
// The frame sizes a V4L2 node lists for the formats the studio reads, in the driver's order,
// each once; how many were written (at most max).
int v4l2_frameSizes(const char *path, int *widths, int *heights, int max);
