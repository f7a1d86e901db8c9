// The window mapping and the textured quad (gl_helpers.h).
#include "gui/gl_helpers.h"

#include <GL/gl.h>
#include <GL/glext.h>

// Combines the current projection and model-view matrices into one transform, which the next two
// functions apply with plain arithmetic and no GL calls. A map is a snapshot, so it must be taken
// again once the matrices or the viewport change. The quad drawing does not use it and goes
// through whatever matrices are current.
TAVWindowMap TAV_windowMap(void) {
  TAVWindowMap map;
  GLdouble mv[16], pr[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += pr[k * 4 + r] * mv[c * 4 + k];
      map.m[c * 4 + r] = sum;
    }
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 4; ++i) map.viewport[i] = viewport[i];
  return map;
}

int TAV_windowMapIsFlat(const TAVWindowMap *map) {
  // Column-major: clip x = m0 x + m4 y + m12, clip y = m1 x + m5 y + m13, clip w = m3 x + m7 y + m15.
  const double *m = map->m;
  // With m3 and m7 zero, clip w is m15 everywhere; as that is positive, the signs of m0 and m5
  // alone decide each axis' direction.
  return m[1] == 0 && m[4] == 0 && m[3] == 0 && m[7] == 0 && m[0] > 0 && m[5] > 0 && m[15] > 0;
}

int TAV_windowPoint(const TAVWindowMap *map, double x, double y, double window[2]) {
  const double *m = map->m;
  const double w = m[3] * x + m[7] * y + m[15];
  // The window array is left unwritten here.
  if (w == 0) return 0;
  const double cx = (m[0] * x + m[4] * y + m[12]) / w, cy = (m[1] * x + m[5] * y + m[13]) / w;
  // Clip -1..1 spans the viewport: with x 0 and width 800, cx 0.5 lands at 1.5 * 0.5 * 800 = 600.
  window[0] = map->viewport[0] + (cx + 1) * 0.5 * map->viewport[2];
  window[1] = map->viewport[1] + (cy + 1) * 0.5 * map->viewport[3];
  return 1;
}

void TAV_drawTexturedQuad(unsigned int texture, TAVSize size, TAVRect destination, const TAVRect *source,
                          int flags) {
  const TAVRect s = source ? *source : TAVRect_create(0, 0, size.width, size.height);
  // Texel rows count down from the picture's top edge.
  float u0 = s.x, u1 = s.x + s.width, v0 = size.height - s.y, v1 = size.height - (s.y + s.height);
  // Exchanging the ends mirrors the picture within the same destination.
  if (flags & TAV_QUAD_MIRROR) {
    const float u = u0;
    u0 = u1, u1 = u;
  }
  if (flags & TAV_QUAD_UPSIDE_DOWN) {
    const float v = v0;
    v0 = v1, v1 = v;
  }
  if (texture) {
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  }
  const float x0 = destination.x, y0 = destination.y;
  const float x1 = destination.x + destination.width, y1 = destination.y + destination.height;
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0), glVertex2f(x0, y0);
  glTexCoord2f(u1, v0), glVertex2f(x1, y0);
  glTexCoord2f(u1, v1), glVertex2f(x1, y1);
  glTexCoord2f(u0, v1), glVertex2f(x0, y1);
  glEnd();
}
