// Fixtures for the media tests, made at run time: solid-colour JPEGs through TurboJPEG, and
// tones, silences and movies through the ffmpeg command line's lavfi sources.
#pragma once
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/movie.h"
#include "media/reader.h"
#include "support/test_util.h"

namespace mediatest {

struct Rgb {
  uint8_t r, g, b;
};

// A w x h JPEG of one colour (4:2:0, quality 95).
inline std::vector<uint8_t> solidJpeg(int w, int h, Rgb c) {
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = c.r;
    rgb[i + 1] = c.g;
    rgb[i + 2] = c.b;
  }
  tjhandle tj = tjInitCompress();
  unsigned char *out = nullptr;
  unsigned long size = 0;
  int e = tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, 95, 0);
  std::vector<uint8_t> bytes;
  if (e == 0) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

inline MEDIA_SampleDescription jpegDescription(int w, int h) {
  MEDIA_SampleDescription d;
  d.codec = MEDIA_CODEC_JPEG;
  d.width = w;
  d.height = h;
  return d;
}

// Runs ffmpeg quietly; true on success.
inline bool ffmpeg(const std::string &args) {
  return daxtest::run("ffmpeg -nostdin -hide_banner -loglevel error -y " + args) == 0;
}

// A sine tone file (any container ffmpeg infers from the name).
inline bool tone(const std::string &path, int hz, double seconds, int rate = 48000,
                 int channels = 1) {
  char a[512];
  snprintf(a, sizeof a, "-f lavfi -i sine=frequency=%d:sample_rate=%d:duration=%g -ac %d '%s'",
           hz, rate, seconds, channels, path.c_str());
  return ffmpeg(a);
}

// Runs a command and returns its standard output.
inline std::string capture(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Strength of frequency hz in mono samples (Goertzel), normalised so a full-scale sine of
// that frequency reads about 0.5.
inline double toneLevel(const float *x, size_t n, double rate, double hz) {
  if (n == 0) return 0;
  const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double s = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double p = s1 * s1 + s2 * s2 - c * s1 * s2;
  return std::sqrt(std::max(0.0, p)) / (double)n;
}

inline double rms(const float *x, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += (double)x[i] * x[i];
  return n ? std::sqrt(s / (double)n) : 0;
}

} // namespace mediatest
