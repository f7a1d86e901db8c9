// What the screen-drawing tests set up alike: the studio's 800 x 600 screen coordinates
// and full-screen pictures as rectangle textures.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

namespace guitest {

// Screen units are pixels with y growing upwards, as the studio draws.
inline void screen_projection() {
  glViewport(0, 0, 800, 600);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// An 800 x 600 RGBA picture, memory row 0 at the top as the artwork lies, sampled
// without smoothing so single pixels can be checked.
inline GLuint screen_picture(const std::vector<uint8_t> &rgba) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_RECTANGLE, tex);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 800, 600, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  return tex;
}

}  // namespace guitest
