// Headless GL for tests: an EGL surfaceless compatibility context on Mesa with an
// 800 x 600 (or chosen size) framebuffer object bound, so fixed-function drawing,
// rectangle textures and glReadPixels work without a display.
#pragma once
#include <string>
#include <vector>
#include <cstdint>

namespace daxtest {

class GLContext {
public:
  // Creates and makes current a context with a colour+depth FBO of width x height.
  // ok() is false (and why() says why) when no context could be made.
  GLContext(int width = 800, int height = 600);
  ~GLContext();
  GLContext(const GLContext &) = delete;
  GLContext &operator=(const GLContext &) = delete;

  bool ok() const { return ok_; }
  const std::string &why() const { return why_; }
  int width() const { return w_; }
  int height() const { return h_; }

  void makeCurrent();
  // RGB of the framebuffer, rows bottom-up as GL gives them (row 0 = bottom).
  std::vector<uint8_t> readRGB() const;
  // RGB of one pixel in GL window coordinates (y up).
  void pixel(int x, int y, uint8_t rgb[3]) const;
  // Writes the framebuffer as a PNG, top row first. Returns false on failure.
  bool writePNG(const std::string &path) const;

private:
  bool ok_ = false;
  std::string why_;
  int w_, h_;
  void *display_ = nullptr;
  void *context_ = nullptr;
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
};

} // namespace daxtest
