// The timeline strip's batch renderer: the frame lane's cradles, thumbnails and marks are
// collected into one batch of indexed lines and triangles and textured quads per atlas page,
// and sent at once.
//
// The lane draws a few hundred cells per frame; each cell's shapes are collected into one
// batch and sent as a handful of primitives (one per kind, one per atlas page), because a
// begin/end pair and a texture switch per cell cost far more than the vertices themselves.
// A software rasterizer also pays for every vertex it transforms, so a cell's corners are
// stored once and its lines and triangles pick them by index: the same primitives as
// separate vertices would make, at under half the vertex work.

#include <GL/gl.h>
#include <GL/glext.h>
#include <string.h>

#include "document/screens.h"
#include "image/image.h"
#include "project/project.h"
#include "timeline/timeline.h"
#include "timeline/timeline_strip.h"

using namespace tl;

// A convex polygon as a fan from its first corner, as GL_POLYGON would split it.
static void emit_triangles(Mesh &out, const Vertex *poly, int n) {
  const GLuint b = out.base();
  out.vertices.insert(out.vertices.end(), poly, poly + n);
  for (int i = 1; i + 1 < n; ++i) {
    out.indices.push_back(b);
    out.indices.push_back(b + i);
    out.indices.push_back(b + i + 1);
  }
}

void tl::octagonPoints(float x0, float x1, float y0, float y1, float c, float pts[8][2]) {
  const float p[8][2] = {{x0 + c, y0}, {x1 - c, y0}, {x1, y0 + c}, {x1, y1 - c},
                         {x1 - c, y1}, {x0 + c, y1}, {x0, y1 - c}, {x0, y0 + c}};
  memcpy(pts, p, sizeof p);
}

static void emit_outline(float x0, float x1, float y0, float y1, float c, float grey, float alpha) {
  float p[8][2];
  octagonPoints(x0, x1, y0, y1, c, p);
  Mesh &out = gStrip.batch.lines;
  const GLuint b = out.base();
  for (int i = 0; i < 8; ++i) {
    out.vertices.push_back({p[i][0], p[i][1], grey, grey, grey, alpha});
    out.indices.push_back(b + i);
    out.indices.push_back(b + (i + 1) % 8);
  }
}

static void emit_fill(float x0, float x1, float y0, float y1, float c, const float bottom[4], const float top[4]) {
  float p[8][2];
  octagonPoints(x0, x1, y0, y1, c, p);
  Vertex v[8];
  for (int i = 0; i < 8; ++i) {
    const float *col = (i >= 3 && i <= 6) ? top : bottom;
    v[i] = {p[i][0], p[i][1], col[0], col[1], col[2], col[3]};
  }
  emit_triangles(gStrip.batch.triangles, v, 8);
}

static void emit_rect(Mesh &out, float x0, float y0, float x1, float y1, const float c[4]) {
  Vertex v[4] = {{x0, y0, c[0], c[1], c[2], c[3]}, {x1, y0, c[0], c[1], c[2], c[3]},
                 {x1, y1, c[0], c[1], c[2], c[3]}, {x0, y1, c[0], c[1], c[2], c[3]}};
  emit_triangles(out, v, 4);
}

static void draw_mesh(GLenum mode, const Mesh &m) {
  if (m.indices.empty()) return;
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &m.vertices[0].x);
  glColorPointer(4, GL_FLOAT, sizeof(Vertex), &m.vertices[0].r);
  glDrawElements(mode, (GLsizei)m.indices.size(), GL_UNSIGNED_INT, m.indices.data());
}

void tl::flushBatch(void) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glShadeModel(GL_SMOOTH);
  glLineWidth(1);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  draw_mesh(GL_LINES, gStrip.batch.lines);
  draw_mesh(GL_TRIANGLES, gStrip.batch.triangles);
  draw_mesh(GL_TRIANGLES, gStrip.batch.overlays);
  int textured = 0;
  for (auto &p : gStrip.batch.pages) {
    if (p.second.empty()) continue;
    if (!textured) glEnable(GL_TEXTURE_RECTANGLE);
    textured = 1;
    glBindTexture(GL_TEXTURE_RECTANGLE, p.first);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const TexVertex *v = p.second.data();
    glVertexPointer(2, GL_FLOAT, sizeof(TexVertex), &v->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TexVertex), &v->u);
    glColorPointer(4, GL_FLOAT, sizeof(TexVertex), &v->r);
    glDrawArrays(GL_QUADS, 0, (GLsizei)p.second.size());
  }
  glPopClientAttrib();
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(1, 1, 1, 1);
  gStrip.batch.clear();
}

static void end_painter(void) {
  if (!gStrip.batching) flushBatch();
}

void tl::octagon(float x0, float x1, float y0, float y1, float c, GLenum mode) {
  float p[8][2];
  octagonPoints(x0, x1, y0, y1, c, p);
  glBegin(mode);
  for (int i = 0; i < 8; ++i) glVertex2f(p[i][0], p[i][1]);
  glEnd();
}

void drawThumbCradle(TAVDocument *document, float x0, float x1, int index) {
  float c = x1 - x0 < 2.5f ? 0 : 2.5f;
  emit_outline(x0, x1, 0, 52, c, 0.4f, 1);
  float inner = x1 - x0 > 2 ? 2 : c;
  float colour[4] = {0.89f, 0.89f, 0.99f, 1};
  if (isSelected(document, index)) {
    colour[0] = colour[1] = 0.5f;
    colour[2] = 1.0f;
    colour[3] = document->timeline.dragFlag ? 0.5f : 1.0f;
  }
  emit_fill(x0 + 0.5f, x1 - 0.5f, 1, 51, inner, colour, colour);
  end_painter();
}

void drawThumb(TAVDocument *document, float x0, float x1, int index, TAVFrame *frame) {
  float alpha = isSelected(document, index) && document->timeline.dragFlag ? 0.5f : 1.0f;
  if (frame && frame == document->onionSkinning.currentFrame &&
      document->currentInterface == TAV_INTERFACE_SNAPSHOT && document->onionSkinning.enabled) {
    float mid = (x0 + x1) / 2;
    Vertex left[4] = {{x0, 0, 0, 0, 0, 0.2f}, {mid, 0, 0, 0, 0, 0.8f}, {mid, 52, 0, 0, 0, 0.8f}, {x0, 52, 0, 0, 0, 0.2f}};
    Vertex right[4] = {{mid, 0, 0, 0, 0, 0.8f}, {x1, 0, 0, 0, 0, 0.2f}, {x1, 52, 0, 0, 0, 0.2f}, {mid, 52, 0, 0, 0, 0.8f}};
    emit_triangles(gStrip.batch.overlays, left, 4);
    emit_triangles(gStrip.batch.overlays, right, 4);
  }
  float w = x1 - x0;
  if (w < 4) {
    float f = (w - 2) / 64;
    float qw = 64 * f, qh = 48 * f;
    float cx = x0 + w / 2, cy = 51.0f / 2;
    const float grey[4] = {0.6f, 0.6f, 0.6f, alpha};
    emit_rect(gStrip.batch.overlays, cx - qw / 2, cy - qh / 2, cx + qw / 2, cy + qh / 2, grey);
    end_painter();
    return;
  }
  TAVThumbPage *page = nullptr;
  int32_t tx = 0, ty = 0;
  if (frame && document->project &&
      TAV_thumbLocation(document->project, frame->thumbIndex, &page, &tx, &ty) && page->texture) {
    float h = w < 58 ? w / 64 : w < 72 ? ((w - 8) / 64 > 0.9f ? (w - 8) / 64 : 0.9f) : 1;
    // The cell holds the whole picture; shown at the project's shape inside the cell's place.
    const TAVRect cell = TAVRect_letterbox(TAVRect_create(x0 + (w - 64 * h) / 2, (51 - 48 * h) / 2, 64 * h, 48 * h),
                                           gCurrentCameraResW, gCurrentCameraResH);
    const float qw = cell.width, qh = cell.height, left = cell.x, bottom = cell.y;
    std::vector<TexVertex> &quads = gStrip.batch.page(page->texture);
    // The atlas rows run top-down: the cell's top row goes to the quad's top edge.
    quads.push_back({left, bottom, (float)tx, (float)ty + 48, 1, 1, 1, alpha});
    quads.push_back({left + qw, bottom, (float)tx + 64, (float)ty + 48, 1, 1, 1, alpha});
    quads.push_back({left + qw, bottom + qh, (float)tx + 64, (float)ty, 1, 1, 1, alpha});
    quads.push_back({left, bottom + qh, (float)tx, (float)ty, 1, 1, 1, alpha});
  }
  end_painter();
}

void drawClipCradle(TAVDocument *document, float x0, float x1, int index) {
  emit_outline(x0, x1, 0, 52, 2.5f, 0.4f, 1);
  int selected = isSelected(document, index);
  float alpha = selected && document->timeline.dragFlag ? 0.5f : 1.0f;
  float bottom[4] = {0.7f, 0.4f, 0.25f, alpha}, top[4] = {0.4f, 0.2f, 0.1f, alpha};
  if (selected) {
    bottom[0] = 0.5f; bottom[1] = 0.5f; bottom[2] = 1.0f;
    top[0] = 0.35f; top[1] = 0.3f; top[2] = 0.6f;
  }
  emit_fill(x0 + 0.5f, x1 - 0.5f, 0.5f, 51.5f, 2.5f, bottom, top);
  const float white[4] = {1, 1, 1, 1};
  // Only the holes that can be on the strip: a group may reach far beyond it.
  float from = x0 + 10, to = x1;
  for (float x = from; x < to; x += 10) {
    emit_rect(gStrip.batch.triangles, x, 4, x + 3, 7, white);
    emit_rect(gStrip.batch.triangles, x, 45, x + 3, 48, white);
  }
  end_painter();
}

// The batch's corners, indices and texture coordinates: floats and integers only, no padding.
static_assert(sizeof(Vertex) == 6 * sizeof(float) && sizeof(TexVertex) == 8 * sizeof(float),
              "a batch's bytes are its values");

void tl::appendBatchKey(std::vector<unsigned char> &key) {
  for (const Mesh *mesh : {&gStrip.batch.lines, &gStrip.batch.triangles, &gStrip.batch.overlays}) {
    const size_t counts[2] = {mesh->vertices.size(), mesh->indices.size()};
    TAV_appendKey(key, counts, 2);
    TAV_appendKey(key, mesh->vertices.data(), mesh->vertices.size());
    TAV_appendKey(key, mesh->indices.data(), mesh->indices.size());
  }
  for (auto &p : gStrip.batch.pages) {
    if (p.second.empty()) continue;
    const size_t head[2] = {p.first, p.second.size()};
    TAV_appendKey(key, head, 2);
    TAV_appendKey(key, p.second.data(), p.second.size());
  }
}
