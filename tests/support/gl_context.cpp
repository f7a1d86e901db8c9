// Builds an off-screen drawing target in stages, from EGL display to context to framebuffer
// object, and reads its pixels back. A stage that is checked and fails leaves its reason in why_
// and returns with ok_ still false. There is no window surface, so drawing and reading both rely
// on the framebuffer object being bound. The destructor uses the stored handles to tell how far
// construction got. The define has to come before the GL headers, or glext.h leaves out the
// prototypes of the framebuffer calls.
#define GL_GLEXT_PROTOTYPES 1
#include "support/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <cairo.h>
#include <cstring>

namespace daxtest {

GLContext::GLContext(int width, int height) : w_(width), h_(height) {
  auto getPlatformDisplay =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  if (!getPlatformDisplay) { why_ = "no eglGetPlatformDisplayEXT"; return; }
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) { why_ = "no surfaceless display"; return; }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) { why_ = "eglInitialize failed"; return; }
  // Stored only after eglInitialize succeeds, so the destructor terminates only a display that was
  // initialised.
  display_ = dpy;
  if (!eglBindAPI(EGL_OPENGL_API)) { why_ = "eglBindAPI(OpenGL) failed"; return; }
  const EGLint cfgAttrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig cfg = nullptr;
  EGLint n = 0;
  eglChooseConfig(dpy, cfgAttrs, &cfg, 1, &n);
  const EGLint ctxAttrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                             EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  // n stays 0 when no config matches; the context is then requested without one.
  EGLContext ctx = eglCreateContext(dpy, n > 0 ? cfg : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttrs);
  if (ctx == EGL_NO_CONTEXT) { why_ = "eglCreateContext failed"; return; }
  context_ = ctx;
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) { why_ = "eglMakeCurrent failed"; return; }

  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w_, h_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  // Depth and stencil share one packed renderbuffer, attached to both points by a single call
  // below.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w_, h_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) { why_ = "FBO incomplete"; return; }
  // A context first made current without a surface starts with an empty viewport, so nothing would
  // be drawn without this.
  glViewport(0, 0, w_, h_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ok_ = true;
}

GLContext::~GLContext() {
  if (display_) {
    if (context_) {
      // GL deletes act on the current context, which may by now be another one.
      makeCurrent();
      if (fbo_) glDeleteFramebuffers(1, &fbo_);
      if (color_) glDeleteRenderbuffers(1, &color_);
      if (depth_) glDeleteRenderbuffers(1, &depth_);
      eglMakeCurrent((EGLDisplay)display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext((EGLDisplay)display_, (EGLContext)context_);
    }
    eglTerminate((EGLDisplay)display_);
  }
}

void GLContext::makeCurrent() {
  eglMakeCurrent((EGLDisplay)display_, EGL_NO_SURFACE, EGL_NO_SURFACE, (EGLContext)context_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

std::vector<uint8_t> GLContext::readRGB() const {
  std::vector<uint8_t> px((size_t)w_ * h_ * 3);
  glFinish();
  // Rows are packed without padding to fit the buffer: at width 801 a row is 2403 bytes, which the
  // default alignment of 4 would pad to 2404 and overrun px.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w_, h_, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  return px;
}

void GLContext::pixel(int x, int y, uint8_t rgb[3]) const {
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

bool GLContext::writePNG(const std::string &path) const {
  std::vector<uint8_t> rgb = readRGB();
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
  unsigned char *data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h_; y++) {
    // GL's row 0 is the bottom and cairo's is the top, so at height 600 y = 0 takes row 599.
    const uint8_t *src = &rgb[(size_t)(h_ - 1 - y) * w_ * 3];
    uint32_t *dst = (uint32_t *)(data + (size_t)y * stride);
    // Packs each pixel into one native-endian word: red 255, green 128, blue 0 becomes 0xffff8000.
    for (int x = 0; x < w_; x++)
      dst[x] = 0xff000000u | (uint32_t)src[3 * x] << 16 | (uint32_t)src[3 * x + 1] << 8 | src[3 * x + 2];
  }
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

} // namespace daxtest
