// Pictures made at test time for the image tests: a four-colour quadrant picture, a smooth
// picture, and writers for PPM (fed to the ffmpeg tool) and JPEG (TurboJPEG, independent of
// the code under test).
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"

namespace imgtest {

struct RGB {
  int r, g, b;
};

// Top-left red, top-right green, bottom-left blue, bottom-right white.
inline RGB quadrant(int x, int y, int w, int h) {
  bool right = x >= w / 2, bottom = y >= h / 2;
  if (!bottom) return right ? RGB{0, 255, 0} : RGB{255, 0, 0};
  return right ? RGB{255, 255, 255} : RGB{0, 0, 255};
}

// Gentle gradients: survives JPEG coding almost unchanged, but differs everywhere.
inline RGB smooth(int x, int y, int w, int h) {
  return RGB{x * 255 / (w > 1 ? w - 1 : 1), y * 255 / (h > 1 ? h - 1 : 1),
             ((x + y) * 255) / (w + h > 2 ? w + h - 2 : 1)};
}

template <class F>
std::vector<uint8_t> rgbImage(int w, int h, F f) {
  std::vector<uint8_t> px((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      RGB c = f(x, y, w, h);
      uint8_t *p = &px[((size_t)y * w + x) * 3];
      p[0] = (uint8_t)c.r;
      p[1] = (uint8_t)c.g;
      p[2] = (uint8_t)c.b;
    }
  return px;
}

inline bool writePPM(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return fclose(f) == 0 && ok;
}

// JPEG bytes of an RGB (3 channels) or grey (1 channel) block.
inline std::string jpegBytes(int w, int h, const std::vector<uint8_t> &px, int channels,
                             int quality = 95) {
  tjhandle tj = tjInitCompress();
  unsigned char *out = nullptr;
  unsigned long size = 0;
  int r = tjCompress2(tj, px.data(), w, 0, h, channels == 1 ? TJPF_GRAY : TJPF_RGB, &out, &size,
                      channels == 1 ? TJSAMP_GRAY : TJSAMP_444, quality, 0);
  std::string bytes;
  if (r == 0) bytes.assign((const char *)out, size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

inline const uint8_t *pixelAt(const GWorld *g, int x, int y) {
  return TAV_getGWorldBaseAddr(g) + (size_t)y * TAV_getGWorldRowBytes(g) + 4 * (size_t)x;
}

// Every byte of the buffer, padding included, set to one value.
inline void fillBytes(GWorld *g, uint8_t v) {
  for (int y = 0; y < TAV_getGWorldHeight(g); y++)
    for (long i = 0; i < TAV_getGWorldRowBytes(g); i++)
      TAV_getGWorldBaseAddr(g)[(size_t)y * TAV_getGWorldRowBytes(g) + i] = v;
}

}  // namespace imgtest
