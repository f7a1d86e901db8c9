// Parts of the screen kept as pixels between draws and put back with a framebuffer blit.
#define GL_GLEXT_PROTOTYPES 1
#include "gui/gui.h"

#include "gui/gl_helpers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The kept pictures' side of the GL context. A new context (one per document) starts a new
// generation: TAV_forgetKeptPictures is the one reset.
struct {
  bool enabled = true;       // off, everything is drawn every time
  unsigned int context = 1;  // the generation; names made under an older one are dropped
  int blit = -1;             // whether this context can blit; -1 not yet known
} gKeeping;

bool blit_supported() {
  if (gKeeping.blit < 0) {
    const char *version = (const char *)glGetString(GL_VERSION);
    const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
    const int major = version ? atoi(version) : 0;
    gKeeping.blit = major >= 3 || (extensions && strstr(extensions, "GL_ARB_framebuffer_object")) ? 1 : 0;
  }
  return gKeeping.blit == 1;
}

void clear_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}
}  // namespace

int TAV_canKeepPictures(void) {
  if (!gKeeping.enabled || !blit_supported()) return 0;
  if (glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_SCISSOR_TEST)) return 0;
  for (int i = 0; i < 6; ++i)
    if (glIsEnabled(GL_CLIP_PLANE0 + i)) return 0;
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  return samples == 0;
}

void TAV_setKeptPicturesEnabled(int enabled) { gKeeping.enabled = enabled != 0; }

void TAV_forgetKeptPictures(void) {
  ++gKeeping.context;
  gKeeping.blit = -1;
}

void TAV_appendPlacementKey(std::vector<unsigned char> &key) {
  const TAVWindowMap map = TAV_windowMap();
  TAV_appendKey(key, map.m, 16);
  TAV_appendKey(key, map.viewport, 4);
}

int TAV_windowRectOf(TAVRect local, int rect[4]) {
  const TAVWindowMap map = TAV_windowMap();
  double corners[2][2];
  if (!TAV_windowMapIsFlat(&map) || !TAV_windowPoint(&map, local.x, local.y, corners[0]) ||
      !TAV_windowPoint(&map, local.x + local.width, local.y + local.height, corners[1]))
    return 0;
  const double edges[4] = {corners[0][0], corners[1][0], corners[0][1], corners[1][1]};
  for (double e : edges)
    if (fabs(e - floor(e + 0.5)) > 1e-3) return 0;
  GLint x0 = (GLint)floor(edges[0] + 0.5), x1 = (GLint)floor(edges[1] + 0.5);
  GLint y0 = (GLint)floor(edges[2] + 0.5), y1 = (GLint)floor(edges[3] + 0.5);
  const int *viewport = map.viewport;
  // Only what lies inside the viewport is drawn, so only that can be kept.
  if (x0 < viewport[0]) x0 = viewport[0];
  if (y0 < viewport[1]) y0 = viewport[1];
  if (x1 > viewport[0] + viewport[2]) x1 = viewport[0] + viewport[2];
  if (y1 > viewport[1] + viewport[3]) y1 = viewport[1] + viewport[3];
  if (x1 <= x0 || y1 <= y0) return 0;
  rect[0] = x0, rect[1] = y0, rect[2] = x1 - x0, rect[3] = y1 - y0;
  return 1;
}

// One untinted, unblended quad in window pixels, texel for pixel.
static void put_back_as_quad(GLuint texture, const int rect[4]) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const TAVOpaqueScope opaque;
  const GLboolean textured = glIsEnabled(GL_TEXTURE_RECTANGLE);
  glColor4f(1, 1, 1, 1);
  // The copy's rows run bottom-up, as the framebuffer's do.
  const TAVSize size = {(float)rect[2], (float)rect[3]};
  TAV_drawTexturedQuad(texture, size, TAVRect_create((float)rect[0], (float)rect[1], size.width, size.height), nullptr,
                       TAV_QUAD_UPSIDE_DOWN);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  if (!textured) glDisable(GL_TEXTURE_RECTANGLE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void TAVKeptPicture::adopt_context() {
  if (context_ == gKeeping.context) return;
  // The names belong to a context that is gone: drop them, never delete them.
  context_ = gKeeping.context;
  texture_ = framebuffer_ = 0;
  valid_ = broken_ = false;
  last_.clear();
}

void TAVKeptPicture::invalidate() {
  valid_ = false;
  last_.clear();
}

bool TAVKeptPicture::holds(const std::vector<unsigned char> &key, const int rect[4]) {
  adopt_context();
  return gKeeping.enabled && valid_ && !broken_ && key == last_ && memcmp(rect, rect_, sizeof rect_) == 0;
}

bool TAVKeptPicture::putBack(const std::vector<unsigned char> &key, const int rect[4]) {
  if (!holds(key, rect)) return false;
  if (way_ == kBlit) {
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    clear_errors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBlitFramebuffer(0, 0, rect[2], rect[3], rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3],
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    if (glGetError() != GL_NO_ERROR) {
      // Nothing was put back: the caller draws, and this picture is not kept again.
      fprintf(stderr, "kept picture: the framebuffer blit failed, drawing instead\n");
      broken_ = true;
      valid_ = false;
      return false;
    }
  } else {
    put_back_as_quad(texture_, rect);
  }
  ++hits_;
  return true;
}

void TAVKeptPicture::drawn(const std::vector<unsigned char> &key, const int rect[4]) {
  adopt_context();
  const bool again = key == last_ && memcmp(rect, lastRect_, sizeof lastRect_) == 0;
  last_ = key;
  memcpy(lastRect_, rect, sizeof lastRect_);
  valid_ = false;
  if (!again || broken_ || !gKeeping.enabled) return;

  GLint draw = 0, read = 0, alpha = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  clear_errors();
  const bool resize = !texture_ || rect_[2] != rect[2] || rect_[3] != rect[3];
  if (!texture_) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture_);
  if (resize) {
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The window's own layout, so the blit back is a plain copy.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, alpha > 0 ? GL_RGBA8 : GL_RGB8, rect[2], rect[3], 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
  }
  // Read from the framebuffer just drawn into.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, draw);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, rect[0], rect[1], rect[2], rect[3]);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  GLenum status = GL_FRAMEBUFFER_COMPLETE;
  if (way_ == kBlit) {
    if (!framebuffer_) {
      glGenFramebuffers(1, &framebuffer_);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture_, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  if (glGetError() != GL_NO_ERROR || status != GL_FRAMEBUFFER_COMPLETE) {
    fprintf(stderr, "kept picture: the window's pixels could not be kept, drawing every time\n");
    broken_ = true;
    return;
  }
  memcpy(rect_, rect, sizeof rect_);
  valid_ = true;
}
