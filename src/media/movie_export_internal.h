// The movie export's pieces shared by its writers (movie_export.cpp: the frame loop and the
// movies; movie_export_images.cpp: the animated GIF and the picture sequence). Private to
// src/media.
#pragma once
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/export_preset.h"
#include "media/movie.h"

// One frame of the export: a sample (or -1 for black) shown for duration ms from start.
struct ExportFrame {
  int sample;
  int32_t start;
  int32_t duration;
};

// What one export covers, read from the movie under its lock once.
struct ExportPlan {
  TAVMovie *movie = nullptr;
  TAVMovieTrack *vt = nullptr;
  std::vector<ExportFrame> frames; // laid end to end from 0, up to duration
  int32_t duration = 0;            // ms
  bool sound = false;
  int W = 0, H = 0;                // output picture size
};

// Where the frame loop's pictures go. Every picture of a pass arrives in order, in the
// sink's pixel format at the plan's size; the loop frees it afterwards.
struct ExportSink {
  virtual ~ExportSink() = default;
  virtual AVPixelFormat pixelFormat() const = 0;
  virtual int passes() const { return 1; }
  // Encoders and the output made ready; nothing is written to the destination yet.
  virtual bool open(const ExportPlan &plan, const MEDIA_ExportPreset &preset,
                    const std::string &path) = 0;
  // Work on one picture that needs no other, done on the decoding worker (0 .. workers-1)
  // that made it, so that it runs beside the others: returns the picture that goes on to
  // picture() (f itself, or a new frame, f then freed), or NULL on failure.
  virtual AVFrame *prepare(int pass, int worker, AVFrame *f) {
    (void)pass;
    (void)worker;
    return f;
  }
  // Called before each pass with the number of decoding workers it will use.
  virtual bool startPass(int pass, int workers) {
    (void)pass;
    (void)workers;
    return true;
  }
  virtual bool picture(int pass, AVFrame *f, const ExportFrame &ef) = 0;
  virtual bool endPass(int pass) = 0;
  // Puts the complete output in place.
  virtual bool finish(const std::string &path) = 0;
};

std::unique_ptr<ExportSink> media_gif_sink();
std::unique_ptr<ExportSink> media_png_sequence_sink();
