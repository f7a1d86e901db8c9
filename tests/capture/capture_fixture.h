// Helpers of the capture tests: pictures made in memory, saved JPEGs read back, and waiting
// for the camera's read thread with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "capture/QTCamera.h"
#include "image/image.h"

namespace capturetest {

struct RGB {
  int r, g, b;
};

// A buffer of w x h filled by fn(x, y) (row 0 at the top).
inline GWorldPtr makeFrame(int w, int h, const std::function<RGB(int, int)> &fn) {
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = TAV_getGWorldBaseAddr(g) + y * TAV_getGWorldRowBytes(g) + x * 4;
      RGB c = fn(x, y);
      p[0] = 255, p[1] = (uint8_t)c.r, p[2] = (uint8_t)c.g, p[3] = (uint8_t)c.b;
    }
  return g;
}

struct Picture {
  GWorldPtr g = nullptr;
  ~Picture() { TAV_deleteGWorld(&g); }
  bool load(const std::string &path) { return TAV_createGWorldFromFile(path.c_str(), &g) == 1; }
  int width() const { return TAV_getGWorldWidth(g); }
  int height() const { return TAV_getGWorldHeight(g); }
  RGB at(int x, int y) const {
    const uint8_t *p = TAV_getGWorldBaseAddr(g) + y * TAV_getGWorldRowBytes(g) + x * 4;
    return {p[1], p[2], p[3]};
  }
};

inline bool near(RGB a, RGB b, int tolerance = 40) {
  return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance && abs(a.b - b.b) <= tolerance;
}

inline std::string str(RGB c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Services the camera on this thread, as the main loop would, until pred holds or 5 s pass.
inline bool pumpUntil(QTCamera *camera, const std::function<bool()> &pred) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    QTCamera_service(camera);
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Waits for the next frame from the read thread to reach the texture.
inline bool nextFrame(QTCamera *camera) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (QTCamera_service(camera)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace capturetest
