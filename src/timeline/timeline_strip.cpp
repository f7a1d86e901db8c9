// The timeline strip of the shared frame: the time ruler with the playhead, the frame lane
// with its cradles and thumbnails, the audio lane with its envelopes, the scroll bar with
// its arrows and the zoom knob; selecting, dragging and trimming on them.

#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <utility>
#include <vector>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gl_helpers.h"
#include "gui/gui.h"
#include "image/image.h"
#include "project/project.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline/timeline_internal.h"
#include "project/undo_document.h"

static void shared_handler(TAVView *view, TAVEvent *event) {
  TAVScreen_sharedStandard(view, event, StandardViewCallback);
}

static int holds_press(TAVDocument *document, TAVView *view) {
  return document->rootView && document->rootView->mouseView == view;
}

static float time_at(TAVDocument *document, float x) {
  return document->timeline.visibleTimeStart + document->timeline.visibleTimeRange * x / 800.0f;
}

static void enter_help(TAVView *view, TAVEvent *event) {
  event->document->contexthelp.stillTime = (int)floor(TAVDocument_now());
  event->document->contexthelp.message = view->contextHelp;
}

// ---- visible frames ----

// Where the last lookup found the window's first frame. Reused when the list still looks
// the same and the movie still shows that frame's picture at that time, so that a draw
// walks only from there instead of from the project's first frame.
static struct {
  TAVProject *project;
  TAVFrame *head, *tail, *frame;
  int count, runtime, index, start;
} gCache;
static int gVisited = 0;

int TAV_timelineFramesVisited(void) { return gVisited; }

void TAV_timelineForgetFrame(TAVFrame *frame) {
  if (!frame || gCache.frame == frame) gCache.frame = nullptr;
}

static int cache_valid(TAVDocument *document, TAVClip *clip) {
  if (gCache.project != document->project || gCache.head != clip->firstFrame ||
      gCache.tail != clip->lastFrame || gCache.count != clip->frameCount ||
      gCache.runtime != clip->runtime || !gCache.frame)
    return 0;
  TAVMovieTrack *track = tl::videoTrack(document);
  if (!track || gCache.frame->QTMediaTime < 0) return 0;
  int sample = TAVMovieTrack_sampleAtMediaTime(track, gCache.frame->QTMediaTime);
  if (sample < 0 || TAVMovieTrack_sampleAtTime(track, gCache.start) != sample) return 0;
  if (gCache.start > 0 && TAVMovieTrack_sampleAtTime(track, gCache.start - 1) == sample) return 0;
  return 1;
}

int TimelineScrollInfo2(TAVDocument *document, TAVScrollInfo *info) {
  memset(info, 0, sizeof *info);
  gVisited = 0;
  TAVClip *clip = tl::current(document);
  if (!clip || !clip->firstFrame) return 0;
  int s = document->timeline.visibleTimeStart;
  TAVFrame *f = clip->firstFrame;
  int index = 0, start = 0;
  if (clip == tl::root(document) && cache_valid(document, clip)) {
    f = gCache.frame;
    index = gCache.index;
    start = gCache.start;
    while (f->prev && start > s) {
      f = f->prev;
      --index;
      start -= f->visibleTime;
      ++gVisited;
    }
  }
  int end = start + f->visibleTime;
  while (end < s) {
    if (!f->next) return 0;
    f = f->next;
    ++index;
    start = end;
    end += f->visibleTime;
    ++gVisited;
  }
  if (clip == tl::root(document)) {
    gCache.project = document->project;
    gCache.head = clip->firstFrame;
    gCache.tail = clip->lastFrame;
    gCache.count = clip->frameCount;
    gCache.runtime = clip->runtime;
    gCache.frame = f;
    gCache.index = index;
    gCache.start = start;
  }
  info->firstFrame = f;
  info->firstIndex = index;
  info->firstStart = start;
  info->offset = s - start > 0 ? s - start : 0;
  int limit = s + document->timeline.visibleTimeRange;
  while (end < limit && f->next) {
    f = f->next;
    ++index;
    end += f->visibleTime;
    ++gVisited;
  }
  info->lastFrame = f;
  info->lastIndex = index;
  return 1;
}

// ---- painters ----
// The lane draws a few hundred cells per frame; each cell's shapes are collected into one
// batch and sent as a handful of primitives (one per kind, one per atlas page), because a
// begin/end pair and a texture switch per cell cost far more than the vertices themselves.
// A software rasterizer also pays for every vertex it transforms, so a cell's corners are
// stored once and its lines and triangles pick them by index: the same primitives as
// separate vertices would make, at under half the vertex work.

static int is_selected(TAVDocument *document, int index) {
  return index >= document->timeline.selectionStart &&
         index < document->timeline.selectionStart + document->timeline.selectionRange;
}

namespace {
struct Vertex {
  float x, y, r, g, b, a;
};
struct TexVertex {
  float x, y, u, v, r, g, b, a;
};
// Shapes of one kind: their corners, and the primitives' corner numbers in drawing order.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<GLuint> indices;
  void clear() {
    vertices.clear();
    indices.clear();
  }
  GLuint base() const { return (GLuint)vertices.size(); }
};
struct Batch {
  Mesh lines, triangles, overlays;  // overlays: bands and marks, above the cradles
  std::vector<std::pair<unsigned, std::vector<TexVertex>>> pages;  // thumbnails by atlas texture
  void clear() {
    lines.clear();
    triangles.clear();
    overlays.clear();
    for (auto &p : pages) p.second.clear();
  }
  std::vector<TexVertex> &page(unsigned texture) {
    for (auto &p : pages)
      if (p.first == texture) return p.second;
    pages.emplace_back(texture, std::vector<TexVertex>());
    return pages.back().second;
  }
};
Batch gBatch;
int gBatching = 0;  // 1 while the lane collects; painters called alone flush at once
}  // namespace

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

// Octagon corners, counter-clockwise from the bottom edge's left end.
static void octagon_points(float x0, float x1, float y0, float y1, float c, float pts[8][2]) {
  const float p[8][2] = {{x0 + c, y0}, {x1 - c, y0}, {x1, y0 + c}, {x1, y1 - c},
                         {x1 - c, y1}, {x0 + c, y1}, {x0, y1 - c}, {x0, y0 + c}};
  memcpy(pts, p, sizeof p);
}

static void emit_outline(float x0, float x1, float y0, float y1, float c, float grey, float alpha) {
  float p[8][2];
  octagon_points(x0, x1, y0, y1, c, p);
  Mesh &out = gBatch.lines;
  const GLuint b = out.base();
  for (int i = 0; i < 8; ++i) {
    out.vertices.push_back({p[i][0], p[i][1], grey, grey, grey, alpha});
    out.indices.push_back(b + i);
    out.indices.push_back(b + (i + 1) % 8);
  }
}

static void emit_fill(float x0, float x1, float y0, float y1, float c, const float bottom[4], const float top[4]) {
  float p[8][2];
  octagon_points(x0, x1, y0, y1, c, p);
  Vertex v[8];
  for (int i = 0; i < 8; ++i) {
    const float *col = (i >= 3 && i <= 6) ? top : bottom;
    v[i] = {p[i][0], p[i][1], col[0], col[1], col[2], col[3]};
  }
  emit_triangles(gBatch.triangles, v, 8);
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

static void flush_batch(void) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glShadeModel(GL_SMOOTH);
  glLineWidth(1);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  draw_mesh(GL_LINES, gBatch.lines);
  draw_mesh(GL_TRIANGLES, gBatch.triangles);
  draw_mesh(GL_TRIANGLES, gBatch.overlays);
  int textured = 0;
  for (auto &p : gBatch.pages) {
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
  gBatch.clear();
}

static void end_painter(void) {
  if (!gBatching) flush_batch();
}

static void octagon(float x0, float x1, float y0, float y1, float c, GLenum mode) {
  float p[8][2];
  octagon_points(x0, x1, y0, y1, c, p);
  glBegin(mode);
  for (int i = 0; i < 8; ++i) glVertex2f(p[i][0], p[i][1]);
  glEnd();
}

void drawThumbCradle(TAVDocument *document, float x0, float x1, int index) {
  float c = x1 - x0 < 2.5f ? 0 : 2.5f;
  emit_outline(x0, x1, 0, 52, c, 0.4f, 1);
  float inner = x1 - x0 > 2 ? 2 : c;
  float colour[4] = {0.89f, 0.89f, 0.99f, 1};
  if (is_selected(document, index)) {
    colour[0] = colour[1] = 0.5f;
    colour[2] = 1.0f;
    colour[3] = document->timeline.dragFlag ? 0.5f : 1.0f;
  }
  emit_fill(x0 + 0.5f, x1 - 0.5f, 1, 51, inner, colour, colour);
  end_painter();
}

void drawThumb(TAVDocument *document, float x0, float x1, int index, TAVFrame *frame) {
  float alpha = is_selected(document, index) && document->timeline.dragFlag ? 0.5f : 1.0f;
  if (frame && frame == document->onionSkinning.currentFrame &&
      document->currentInterface == TAV_INTERFACE_SNAPSHOT && document->onionSkinning.enabled) {
    float mid = (x0 + x1) / 2;
    Vertex left[4] = {{x0, 0, 0, 0, 0, 0.2f}, {mid, 0, 0, 0, 0, 0.8f}, {mid, 52, 0, 0, 0, 0.8f}, {x0, 52, 0, 0, 0, 0.2f}};
    Vertex right[4] = {{mid, 0, 0, 0, 0, 0.8f}, {x1, 0, 0, 0, 0, 0.2f}, {x1, 52, 0, 0, 0, 0.2f}, {mid, 52, 0, 0, 0, 0.8f}};
    emit_triangles(gBatch.overlays, left, 4);
    emit_triangles(gBatch.overlays, right, 4);
  }
  float w = x1 - x0;
  if (w < 4) {
    float f = (w - 2) / 64;
    float qw = 64 * f, qh = 48 * f;
    float cx = x0 + w / 2, cy = 51.0f / 2;
    const float grey[4] = {0.6f, 0.6f, 0.6f, alpha};
    emit_rect(gBatch.overlays, cx - qw / 2, cy - qh / 2, cx + qw / 2, cy + qh / 2, grey);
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
    std::vector<TexVertex> &quads = gBatch.page(page->texture);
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
  int selected = is_selected(document, index);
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
    emit_rect(gBatch.triangles, x, 4, x + 3, 7, white);
    emit_rect(gBatch.triangles, x, 45, x + 3, 48, white);
  }
  end_painter();
}

// ---- frame lane ----

static TAVClip *group_of(TAVDocument *document, TAVFrame *frame) {
  if (!frame || frame->clip_id == 0) return nullptr;
  for (TAVClip *c = document->project->firstClip; c; c = c->next)
    if (c->id == frame->clip_id) return c;
  return nullptr;
}

// The lanes stop at the screen's right edge. Drawn flat, the viewport already ends there;
// only a turned screen (the 3D transition) would show what lies beyond, and only then is
// the clip plane set: with a software rasterizer it costs on every vertex.
static void enable_clip(void) {
  const TAVWindowMap map = TAV_windowMap();
  double end[2];
  if (TAV_windowMapIsFlat(&map) && TAV_windowPoint(&map, 800, 0, end) &&
      end[0] >= map.viewport[0] + map.viewport[2] - 0.001)
    return;
  static const GLdouble right[4] = {-1, 0, 0, 800};
  glClipPlane(GL_CLIP_PLANE0, right);
  glEnable(GL_CLIP_PLANE0);
}

static void draw_dragged(TAVDocument *document, float k) {
  float x = document->timeline.mouse.x - document->timeline.offset.x;
  int index = document->timeline.selectionStart;
  int end = index + document->timeline.selectionRange;
  TAVFrame *f = tl::frameAt(document, index);
  while (f && index < end) {
    TAVClip *group = group_of(document, f);
    if (group) {
      drawClipCradle(document, x, x + group->runtime * k, index);
      while (f && f->clip_id == group->id && index < end) {
        drawThumb(document, x, x + f->visibleTime * k, index, f);
        x += f->visibleTime * k;
        f = f->next;
        ++index;
      }
    } else {
      drawThumbCradle(document, x, x + f->visibleTime * k, index);
      drawThumb(document, x, x + f->visibleTime * k, index, f);
      x += f->visibleTime * k;
      f = f->next;
      ++index;
    }
  }
}

// ---- the lane's picture, kept between draws ----
// The capture screen is redrawn for every camera frame while the strip mostly stands still,
// and the lane's few thousand small primitives are the dearest part of the screen for a
// software rasterizer. So the lane is a kept picture (gui.h) whose key is everything its
// pixels come from: the batch about to be sent (every corner, colour and texture coordinate),
// the transform and viewport, the atlas' generation, and the picture under the lane (screen,
// hover and press state). Kept only where the lane's edges fall on whole pixels and the
// transform is flat, so the copy covers exactly the lane's own pixels.
namespace {
TAVKeptPicture gLanePicture(TAVKeptPicture::kQuad);
bool gLaneCacheEnabled = true;
}  // namespace

int TAV_frameLaneCacheHits(void) { return gLanePicture.hits(); }

void TAV_setFrameLaneCacheEnabled(int enabled) {
  gLaneCacheEnabled = enabled != 0;
  gLanePicture.invalidate();
}

// The lane's rectangle (0, 0)-(800, 55) in window pixels, with the row under it.
static bool lane_window_rect(GLint rect[4]) {
  if (!TAV_windowRectOf(TAVRect_create(0, 0, 800, 55), rect)) return false;
  // The cradles' outlines run along the lane's bottom edge, and a line on a pixel boundary
  // lights the row below it: that row, between the lanes, is the lane's too.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (rect[1] > viewport[1]) {
    rect[1] -= 1;
    rect[3] += 1;
  }
  return true;
}

// The batch's corners, indices and texture coordinates: floats and integers only, no padding.
static_assert(sizeof(Vertex) == 6 * sizeof(float) && sizeof(TexVertex) == 8 * sizeof(float),
              "a batch's bytes are its values");

static void append_batch(std::vector<unsigned char> &key) {
  for (const Mesh *mesh : {&gBatch.lines, &gBatch.triangles, &gBatch.overlays}) {
    const size_t counts[2] = {mesh->vertices.size(), mesh->indices.size()};
    TAV_appendKey(key, counts, 2);
    TAV_appendKey(key, mesh->vertices.data(), mesh->vertices.size());
    TAV_appendKey(key, mesh->indices.data(), mesh->indices.size());
  }
  for (auto &p : gBatch.pages) {
    if (p.second.empty()) continue;
    const size_t head[2] = {p.first, p.second.size()};
    TAV_appendKey(key, head, 2);
    TAV_appendKey(key, p.second.data(), p.second.size());
  }
}

static void lane_key(TAVDocument *document, TAVView *view, float shift, std::vector<unsigned char> &key) {
  key.clear();
  TAV_appendPlacementKey(key);
  TAV_appendKey(key, &shift, 1);
  const TAVView *root = document->rootView;
  const int state[5] = {document->currentInterface, root && root->mouseView == view, root && root->hoverView == view,
                        (int)document->transition.enabled, (int)TAV_thumbAtlasGeneration()};
  TAV_appendKey(key, state, 5);
  // The copy holds the screen's picture under the lane too: a picture rewritten or replaced
  // (new artwork loaded) must not come back from it.
  uint32_t pictures[3] = {0, 0, 0};
  TAVGlobal_interfaceTextures(document->currentInterface, &pictures[0], &pictures[1], &pictures[2]);
  for (uint32_t picture : pictures) {
    const unsigned long long version = TAV_glTextureVersion(picture);
    TAV_appendKey(key, &picture, 1);
    TAV_appendKey(key, &version, 1);
  }
  append_batch(key);
}

// Collects the frames at rest (all but the dragged ones) into the batch, gBatching set: what
// the lane draws under a shift of *shift along x, k units a millisecond. Nothing is drawn and
// nothing but the scroll lookup's own memory changes, so a draw key may collect it too.
// False when no frame is in view.
static bool collect_lane(TAVDocument *document, float *shift, float *k) {
  TAVScrollInfo info;
  if (document->timeline.visibleTimeRange <= 0 || !TimelineScrollInfo2(document, &info)) return false;
  *k = 800.0f / document->timeline.visibleTimeRange;
  *shift = -info.offset * *k;
  int dragging = document->timeline.dragFlag;
  int index = info.firstIndex;
  float x0 = 0;
  for (TAVFrame *f = info.firstFrame; f; f = f->next, ++index) {
    float x1 = x0 + f->visibleTime * *k;
    if (!(dragging && is_selected(document, index))) {
      TAVClip *group = group_of(document, f);
      if (!group) {
        drawThumbCradle(document, x0, x1, index);
      } else if (f == group->firstFrame) {
        drawClipCradle(document, x0, x0 + group->runtime * *k, index);
      } else if (f == info.firstFrame) {
        float rest = 0;
        for (TAVFrame *g = f; g && g->clip_id == f->clip_id; g = g->next) rest += g->visibleTime;
        drawClipCradle(document, -10, x0 + rest * *k, index);
      }
      drawThumb(document, x0, x1, index, f);
    }
    x0 = x1;
    if (f == info.lastFrame) break;
  }
  return true;
}

static void draw_frame_lane(TAVDocument *document, TAVView *view) {
  enable_clip();
  gBatching = 1;
  GLint rect[4] = {0, 0, 0, 0};
  const bool cacheable = gLaneCacheEnabled && !document->timeline.dragFlag && TAV_canKeepPictures() &&
                         lane_window_rect(rect);
  if (!cacheable) gLanePicture.invalidate();
  float shift = 0, k = 0;
  if (collect_lane(document, &shift, &k)) {
    glPushMatrix();
    glTranslatef(shift, 0, 0);
    int dragging = document->timeline.dragFlag;
    if (cacheable) {
      static std::vector<unsigned char> key;
      lane_key(document, view, shift, key);
      if (gLanePicture.putBack(key, rect)) {
        gBatch.clear();
      } else {
        flush_batch();
        gLanePicture.drawn(key, rect);
      }
    } else {
      flush_batch();
    }
    glPopMatrix();
    if (dragging) {
      draw_dragged(document, k);
      flush_batch();
    }
  }
  gBatching = 0;
  glDisable(GL_CLIP_PLANE0);
  glColor4f(1, 1, 1, 1);
}

// The frame under x: its index, start and duration. 0 beyond the last frame.
static int frame_under(TAVDocument *document, float x, int *index, int *start, TAVFrame **frame) {
  TAVScrollInfo info;
  if (!TimelineScrollInfo2(document, &info)) return 0;
  float t = time_at(document, x);
  TAVFrame *f = info.firstFrame;
  int i = info.firstIndex, s = info.firstStart;
  while (f && s + f->visibleTime < t) {
    s += f->visibleTime;
    f = f->next;
    ++i;
  }
  if (!f) return 0;
  *index = i;
  *start = s;
  *frame = f;
  return 1;
}

static void frame_lane_press(TAVDocument *document, TAVEvent *event) {
  document->timeline.audioSelection = 0;
  if (document->project && document->project->movie)
    for (TAVTrack *t = document->project->movie->firstTrack; t; t = t->next) t->selected = 0;
  tl::stopTimelapse(document);
  TAVDocument_stopPlayback(document);
  document->timeline.mouseDown = 1;

  int b, start;
  TAVFrame *f;
  if (!frame_under(document, event->x, &b, &start, &f)) return;
  int &s = document->timeline.selectionStart, &range = document->timeline.selectionRange;
  if (!is_selected(document, b)) {
    if (event->modifiers & TAV_MODIFIER_SHIFT && range > 0) {
      if (b > s) {
        range = b - s + 1;
        if (f->clip_id != 0)
          for (TAVFrame *g = f->next; g && g->clip_id != 0; g = g->next) ++range;
      } else {
        range += s - b;
        s = b;
        if (f->clip_id != 0)
          for (TAVFrame *g = f->prev; g && g->clip_id != 0; g = g->prev) {
            --s;
            ++range;
          }
      }
    } else {
      s = b;
      range = 1;
      TAVDocument_SelectClip(document, f);
    }
    FrameControl(document, 1, b);
  }
  document->timeline.offset.x =
      event->x - (GetFrameStartTime(document, s) - document->timeline.visibleTimeStart) * 800.0f /
                     document->timeline.visibleTimeRange;
  TAVDocument_updateSelectionTimes(document);
}

static void frame_lane_drag(TAVDocument *document, TAVEvent *event) {
  if (!document->timeline.mouseDown || !document->project) return;
  TAVClip *root = tl::root(document);
  if (!root || !root->firstFrame) return;
  float t = time_at(document, event->x);
  // Units: a single frame, or a whole group stepped over at once.
  TAVFrame *f = root->firstFrame;
  int index = 0, unitStart = 0, unitEnd = 0, unitFirst = 0;
  while (f) {
    unitStart = unitEnd;
    unitFirst = index;
    unitEnd += f->visibleTime;
    if (f->clip_id != 0) {
      while (f->next && f->next->clip_id == f->clip_id) {
        f = f->next;
        ++index;
        unitEnd += f->visibleTime;
      }
    }
    if (unitEnd >= t || !f->next) break;
    f = f->next;
    ++index;
  }
  document->timeline.dragFlag = 1;
  int d = unitEnd;
  int s = document->timeline.selectionStart, e = s + document->timeline.selectionRange - 1;
  int outside = index < s || unitFirst > e;
  if (outside) {
    if (t < unitEnd - (unitEnd - unitStart) / 2.0f) d = unitStart;
  } else {
    d = GetFrameStartTime(document, s);
  }
  document->timeline.currentTime = d;
  document->timeline.mouse = TAVPoint_create(event->x, event->y);
  if (event->x < 20) {
    document->timeline.scrollLeft = 1;
    document->timeline.scrollRight = 0;
  } else if (event->x > 780) {
    document->timeline.scrollRight = 1;
    document->timeline.scrollLeft = 0;
  } else {
    document->timeline.scrollLeft = document->timeline.scrollRight = 0;
  }
}

static void frame_lane_release(TAVDocument *document, TAVEvent *event) {
  document->timeline.mouseDown = 0;
  document->timeline.scrollLeft = document->timeline.scrollRight = 0;
  int dst, start;
  TAVFrame *f;
  if (!frame_under(document, event->x, &dst, &start, &f)) {
    document->timeline.dragFlag = 0;
    return;
  }
  float t = time_at(document, event->x);
  int &s = document->timeline.selectionStart, &range = document->timeline.selectionRange;
  if (document->timeline.dragFlag) {
    TAVClip *group = group_of(document, f);
    if (group) {
      int position = 1, groupStart = start;
      for (TAVFrame *g = f->prev; g && g->clip_id == f->clip_id; g = g->prev) {
        ++position;
        groupStart -= g->visibleTime;
      }
      if (t - groupStart < group->runtime / 2.0f) dst -= position;
      else dst += group->frameCount - position;
    } else if (t < start + f->visibleTime / 2.0f) {
      dst -= 1;
    }
    TAVDocument_beginStep(document, "Move Frames");
    const int moved = TAVProject_moveFrames(document->project, s, range, dst);
    TAVDocument_endStep(document);
    if (moved) {
      document->project->modified = 1;
      document->playback.currentFrame = tl::root(document)->firstFrame;
      document->playback.currentFrameNumber = 0;
      int n = dst < s ? dst + 1 : dst + 1 - range;
      FrameControl(document, 1, n);
      s = n;
    }
    document->timeline.dragFlag = 0;
  } else if (event->modifiers & TAV_MODIFIER_SHIFT) {
    return;
  } else {
    s = dst;
    range = 1;
    TAVDocument_SelectClip(document, f);
    FrameControl(document, 1, dst);
  }
  TAVDocument_updateSelectionTimes(document);
}

static void frame_lane_help(TAVView *view, TAVDocument *document) {
  TAVScreen_setText(&view->contextHelp,
                    !document->project || document->project->imageCount < 1
                        ? "Add pictures to get started!"
                        : "blue frame is currently displayed, double click a frame to edit it");
}

void TimelineFrameDisplayCallback(TAVView *view, TAVEvent *event) {
  shared_handler(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_AWAKE: frame_lane_help(view, document); break;
    case TAV_EVENT_DRAW: if (document->project) draw_frame_lane(document, view); break;
    case TAV_EVENT_MOUSE_DOWN: if (document->project) frame_lane_press(document, event); break;
    case TAV_EVENT_MOUSE_DRAG: frame_lane_drag(document, event); break;
    case TAV_EVENT_MOUSE_UP:
      if (document->project && document->timeline.mouseDown) frame_lane_release(document, event);
      break;
    case TAV_EVENT_RELEASE:
      // The button came up elsewhere: the press is over all the same.
      document->timeline.mouseDown = 0;
      document->timeline.scrollLeft = document->timeline.scrollRight = 0;
      break;
    case TAV_EVENT_MOUSE_DBL: if (document->project) TAV_openFrameEditor(document, 1); break;
    case TAV_EVENT_MOUSE_ENTER:
      // Frames may have arrived since the text was last set.
      frame_lane_help(view, document);
      enter_help(view, event);
      break;
    case TAV_EVENT_MOUSE_EXIT:
      document->contexthelp.message = NULL;
      document->timeline.scrollLeft = document->timeline.scrollRight = 0;
      frame_lane_help(view, document);
      break;
    default: break;
  }
}

// ---- audio lane ----

static int gAudioTime = 0;  // movie time under the pointer at the last press or drag step

static int lane_flag(float y) { return y < 27 ? 1 : 0; }

static TAVTrack *first_track(TAVDocument *document) {
  return document->project && document->project->movie ? document->project->movie->firstTrack : nullptr;
}

// The waveform's line over a track's box from x0 to x1: one point per unit from firstX on,
// alternately the highest and the lowest sample of that unit's share (heights in ys).
static void waveform_points(const TAVTrack *t, float x0, float x1, float k, int *firstX, std::vector<float> &ys) {
  ys.clear();
  *firstX = (int)floor(x0) + 1;
  if (!t->waveform || t->waveformLength <= 0) return;
  double span = (t->frontOffset + t->duration + t->backOffset) * (double)k;
  if (span <= 0) return;
  int n = (int)(t->waveformLength / span);
  if (n <= 0) return;
  long sample = (long)floor(t->frontOffset * (double)k) * n;
  int high = 1;
  for (int x = *firstX; x <= (int)floor(x1) - 1; ++x) {
    if (sample + n > t->waveformLength) break;
    int top = 128, bottom = 128;
    for (int i = 0; i < n; ++i) {
      int v = t->waveform[sample + i];
      if (v > top) top = v;
      if (v < bottom) bottom = v;
    }
    sample += n;
    ys.push_back((high ? top : bottom) * 0.09259259f);
    high = !high;
  }
}

// What the audio lane shows of one track, in the lane's units.
namespace {
struct TrackShape {
  float x0, x1;  // the box's ends
  int upper;     // drawn in the upper half
  int selected;  // the selected colours
  int firstX;    // the waveform's first point
  std::vector<float> wave;
};
}  // namespace

// The lane's tracks as drawn, shifted left by *shift units; false when there is no scale.
static bool audio_lane_shapes(TAVDocument *document, float *shift, std::vector<TrackShape> &shapes) {
  shapes.clear();
  if (document->timeline.visibleTimeRange == 0) return false;
  float k = 800.0f / document->timeline.visibleTimeRange;
  int left = document->timeline.visibleTimeStart > 0 ? document->timeline.visibleTimeStart : 0;
  *shift = -left * k;
  for (TAVTrack *t = first_track(document); t; t = t->next) {
    TrackShape shape;
    shape.x0 = floorf(t->startTime * k);
    shape.x1 = (t->startTime + t->duration) * k;
    shape.upper = t->backgroundFlag == 0;
    shape.selected = t->selected != 0;
    waveform_points(t, shape.x0, shape.x1, k, &shape.firstX, shape.wave);
    shapes.push_back(std::move(shape));
  }
  return true;
}

static void draw_audio_lane(TAVDocument *document) {
  float shift = 0;
  static std::vector<TrackShape> shapes;
  if (!audio_lane_shapes(document, &shift, shapes)) return;
  enable_clip();
  glPushMatrix();
  glTranslatef(shift, 1, 0);
  glDisable(GL_TEXTURE_RECTANGLE);
  for (const TrackShape &s : shapes) {
    glPushMatrix();
    if (s.upper) glTranslatef(0, 28, 0);
    glColor4f(0.4f, 0.4f, 0.4f, s.selected ? 0.8f : 0.6f);
    octagon(s.x0, s.x1, 0, 25, 2.5f, GL_LINE_LOOP);
    if (s.selected) glColor4f(0.69f, 0.59f, 0.99f, 0.5f);
    else glColor4f(0.89f, 0.89f, 0.99f, 0.5f);
    octagon(s.x0 + 1, s.x1 - 1, 1, 24, 2.5f, GL_POLYGON);
    if (!s.wave.empty()) {
      glColor4f(0, 0, 0, 1);
      glLineWidth(0.5f);
      glBegin(GL_LINE_STRIP);
      for (size_t i = 0; i < s.wave.size(); ++i) glVertex2f((float)(s.firstX + (int)i), s.wave[i]);
      glEnd();
      glLineWidth(1);
    }
    glPopMatrix();
  }
  glPopMatrix();
  glDisable(GL_CLIP_PLANE0);
  glColor4f(1, 1, 1, 1);
}

static int edge_margin(TAVDocument *document) { return (int)(document->timeline.visibleTimeRange * 0.01); }

static void audio_press(TAVDocument *document, TAVEvent *event) {
  tl::stopTimelapse(document);
  TAVDocument_stopPlayback(document);
  TAVSoundAPI *sound = &document->sound_api;
  if (sound->isRecording) {
    if (sound->stopRecording) sound->stopRecording(sound->soundreference);
    sound->isRecording = false;
  }
  document->timeline.selectionStart = 0;
  document->timeline.selectionRange = 0;
  document->timeline.selectionStartTime = 0;
  document->timeline.selectionDuration = 0;
  if (!first_track(document)) return;
  int t = (int)time_at(document, event->x);
  gAudioTime = t;
  int shift = event->modifiers & TAV_MODIFIER_SHIFT;
  if (!shift) {
    document->timeline.audioSelection = 0;
    for (TAVTrack *tr = first_track(document); tr; tr = tr->next) tr->selected = 0;
  }
  int lane = lane_flag(event->y);
  TAVTrack *closest = nullptr;
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (tr->backgroundFlag != lane || t < tr->startTime || t >= tr->startTime + tr->duration) continue;
    tr->selected = 1;
    if (!closest || abs(t - tr->startTime) < abs(t - closest->startTime)) closest = tr;
  }
  if (shift || !closest) return;
  // The drag that follows is one step, whatever number of moves it makes.
  TAVDocument_beginGesture(document, "Move Sound");
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next)
    if (tr != closest) tr->selected = 0;
  document->timeline.audioSelection = closest->trackID;
  int m = edge_margin(document);
  if (t - m < closest->startTime) closest->selected = 2;
  else if (closest->startTime + closest->duration < t + m) closest->selected = 3;
}

static void audio_move(TAVDocument *document, TAVEvent *event) {
  int t = (int)time_at(document, event->x), m = edge_margin(document);
  const char *cursor = "arrowCursor";
  int lane = lane_flag(event->y);
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (tr->backgroundFlag != lane) continue;
    int end = tr->startTime + tr->duration;
    if (t >= tr->startTime && t < tr->startTime + m) {
      cursor = tr->frontOffset < m ? "resizeRightCursor" : "resizeLeftRightCursor";
      break;
    }
    if (t <= end && end - t < m) {
      cursor = tr->backOffset < m ? "resizeLeftCursor" : "resizeLeftRightCursor";
      break;
    }
  }
  tl::request(document, TAV_REQUEST_SET_CURSOR, (void *)cursor);
}

void TAV_audioTrackDrag(TAVDocument *document, TAVTrack *tr, int c, float y) {
  switch (tr->selected) {
    case 1:
      tr->startTime = tr->startTime + c > 0 ? tr->startTime + c : 0;
      tr->backgroundFlag = lane_flag(y);
      gAudioTime += c;
      break;
    case 2:
      if (c >= 1 && c < tr->duration - 200) {
        tr->frontOffset += c;
        tr->startTime += c;
        tr->duration -= c;
        gAudioTime += c;
      } else if (c < 0) {
        if (tr->frontOffset < -c) {
          tr->startTime -= tr->frontOffset;
          tr->duration += tr->frontOffset;
          tr->frontOffset = 0;
          gAudioTime = tr->startTime;
        } else {
          tr->frontOffset += c;
          tr->startTime += c;
          tr->duration -= c;
          gAudioTime += c;
        }
      }
      break;
    case 3:
      if ((c > 0 && tr->backOffset >= c) || (c < 0 && -c < tr->duration - 200)) {
        tr->backOffset -= c;
        tr->duration += c;
        gAudioTime += c;
      }
      break;
    default:
      return;
  }
  if (document->project) document->project->modified = 1;
}

void TAV_setAudioPressTime(int t) { gAudioTime = t; }

static void audio_drag(TAVDocument *document, TAVEvent *event) {
  document->contexthelp.stillTime = (int)floor(TAVDocument_now());
  int now = (int)time_at(document, event->x);
  int c = now - gAudioTime;
  int base = gAudioTime;
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (!tr->selected) continue;
    // Each selected track takes the same step from the same starting time.
    gAudioTime = base;
    TAV_audioTrackDrag(document, tr, c, event->y);
  }
}

static void audio_release(TAVDocument *document) {
  tl::request(document, TAV_REQUEST_SET_CURSOR, (void *)"arrowCursor");
  for (TAVTrack *tr = first_track(document); tr; tr = tr->next) {
    if (!tr->selected) continue;
    TAVProject_updateTrackPlacement(document->project, tr);
    tr->selected = 1;
  }
  TAVDocument_endGesture(document);
}

void TimelineAudioDisplayCallback(TAVView *view, TAVEvent *event) {
  shared_handler(view, event);
  TAVDocument *document = event->document;
  if (!document->project && event->code != TAV_EVENT_AWAKE) return;
  switch (event->code) {
    case TAV_EVENT_AWAKE: TAVScreen_setText(&view->contextHelp, "audio tracks"); break;
    case TAV_EVENT_DRAW: draw_audio_lane(document); break;
    case TAV_EVENT_MOUSE_DOWN: audio_press(document, event); break;
    case TAV_EVENT_MOUSE_MOVE: audio_move(document, event); break;
    case TAV_EVENT_MOUSE_DRAG: if (holds_press(document, view)) audio_drag(document, event); break;
    case TAV_EVENT_MOUSE_UP: case TAV_EVENT_RELEASE: audio_release(document); break;
    case TAV_EVENT_MOUSE_ENTER: enter_help(view, event); break;
    case TAV_EVENT_MOUSE_EXIT:
      audio_release(document);
      document->contexthelp.message = NULL;
      break;
    default: break;
  }
}

// ---- ruler ----

int TAV_rulerStep(int r) {
  if (r < 2000) return 100;
  if (r < 10000) return 500;
  if (r < 20000) return 1000;
  if (r < 100000) return 5000;
  if (r < 200000) return 10000;
  if (r < 1000000) return 60000;
  return 120000;
}

int TAV_rulerTicks(int start, int range, int *times, int max) {
  if (range <= 0) return 0;
  int step = TAV_rulerStep(range);
  long t = (long)ceil((double)start / step) * step;
  int count = 0;
  for (; count < max && (t - start) * 800.0 / range <= 800; t += step) times[count++] = (int)t;
  return count;
}

void TimeScaleDisplayCallback(TAVView *view, TAVEvent *event) {
  shared_handler(view, event);
  TAVDocument *document = event->document;
  int range = document->timeline.visibleTimeRange, start = document->timeline.visibleTimeStart;
  switch (event->code) {
    case TAV_EVENT_DRAW: {
      if (range <= 0) break;
      int ticks[64];
      int count = TAV_rulerTicks(start, range, ticks, 64);
      glDisable(GL_TEXTURE_RECTANGLE);
      for (int i = 0; i < count; ++i) {
        int t = ticks[i];
        float x = (t - start) * 800.0f / range;
        glColor4f(0.2f, 0.2f, 0.2f, 1);
        glRectf(x, 0, x + 1, 8);
        glPushMatrix();
        glTranslatef(x + 3, 4, 0);
        glScalef(0.8f, 0.8f, 1);
        glPrint(document->font, "%0.1f", t / 1000.0);
        glPopMatrix();
      }
      float x = (document->timeline.currentTime - start) * 800.0f / range;
      glColor4f(0.51f, 0.51f, 1, 1);
      glBegin(GL_POLYGON);
      glVertex2f(x - 6, 7);
      glVertex2f(x - 6, 12);
      glVertex2f(x + 6, 12);
      glVertex2f(x + 6, 7);
      glVertex2f(x, 0);
      glEnd();
      glColor4f(1, 1, 1, 1);
      break;
    }
    case TAV_EVENT_MOUSE_DRAG:
      if (!holds_press(document, view)) break;
      /* fall through */
    case TAV_EVENT_MOUSE_DOWN: {
      float f = event->x / 800.0f;
      f = f < 0 ? 0 : f > 1 ? 1 : f;
      document->timeline.currentTime = (int)(start + range * f);
      TAVDocument_stopPlayback(document);
      break;
    }
    case TAV_EVENT_MOUSE_ENTER: enter_help(view, event); break;
    case TAV_EVENT_MOUSE_EXIT: document->contexthelp.message = NULL; break;
    default: break;
  }
}

// ---- scroll bar ----

static int runtime_of(TAVDocument *document) { return document->project ? document->project->runtime : 0; }

void TAV_scrollBarPress(TAVDocument *document, float x) {
  float p = x / 764.0f;
  p = p < 0 ? 0 : p > 1 ? 1 : p;
  float &position = document->timelineSlider.position;
  float pv = document->timelineScale.percentVisible;
  printf("percentVisible: %f,   sliderWidth: %f\n", pv, 764 * pv);
  printf("clickPosition: %f,   sliderBegin: %f,   sliderEnd: %f\n", p, position, position + pv);
  if (p >= position && p <= position + pv) {
    document->timelineSlider.mouseDwnPos = p;
    document->timelineSlider.initialDragPosition = position;
    document->timelineSlider.clickedOnSlider = 1;
    return;
  }
  document->timelineSlider.clickedOnSlider = 0;
  if (p > position) {
    position += 0.9f * pv;
    if (position > 1 - pv) position = 1 - pv;
  } else {
    position -= 0.9f * pv;
    if (position < 0) position = 0;
  }
  document->timeline.visibleTimeStart = (int)(runtime_of(document) * position);
}

void TAV_scrollBarDrag(TAVDocument *document, float x) {
  if (!document->timelineSlider.clickedOnSlider) return;
  float p = x / 764.0f;
  p = p < 0 ? 0 : p > 1 ? 1 : p;
  float c = document->timelineSlider.initialDragPosition - (document->timelineSlider.mouseDwnPos - p);
  float pv = document->timelineScale.percentVisible;
  int runtime = runtime_of(document);
  if (c < 0) {
    document->timelineSlider.position = 0;
    document->timeline.visibleTimeStart = 0;
  } else if (c > 1 - pv) {
    document->timelineSlider.position = 1 - pv;
    document->timeline.visibleTimeStart = runtime - document->timeline.visibleTimeRange;
  } else {
    document->timelineSlider.position = c;
    document->timeline.visibleTimeStart = (int)(runtime * c);
  }
}

// Where the window starts once it has followed a playing movie's time.
static int followed_start(TAVDocument *document) {
  int start = document->timeline.visibleTimeStart;
  if (!document->playback.playing) return start;
  int runtime = runtime_of(document);
  int range = document->timeline.visibleTimeRange;
  int t = document->timeline.currentTime;
  if (t < start) start = t;
  if (t > start + 0.9 * range) {
    int follow = (int)(t - 0.9 * range);
    start = follow < runtime - range ? follow : runtime - range;
  }
  return start;
}

// The bar's ends along the 764 units; false when there is nothing to scroll.
static bool scroll_bar_ends(TAVDocument *document, float *x0, float *x1) {
  if (runtime_of(document) == 0) return false;
  *x0 = 764 * document->timelineSlider.position;
  *x1 = *x0 + 764 * document->timelineScale.percentVisible;
  return true;
}

void TimelineSliderCallback(TAVView *view, TAVEvent *event) {
  shared_handler(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_DRAW: {
      float x0 = 0, x1 = 0;
      if (!scroll_bar_ends(document, &x0, &x1)) break;
      float h = view->frame.height;
      glDisable(GL_TEXTURE_RECTANGLE);
      glColor4f(0.3f, 0.3f, 0.3f, 1);
      octagon(x0, x1, 0, h, 2, GL_POLYGON);
      glShadeModel(GL_SMOOTH);
      glBegin(GL_QUADS);
      glColor4f(0.4f, 0.4f, 0.4f, 1); glVertex2f(x0 + 1, 1); glVertex2f(x1 - 1, 1);
      glColor4f(0.7f, 0.7f, 0.7f, 1); glVertex2f(x1 - 1, h - 1); glVertex2f(x0 + 1, h - 1);
      glEnd();
      glColor4f(1, 1, 1, 1);
      break;
    }
    case TAV_EVENT_MOUSE_DOWN: TAV_scrollBarPress(document, event->x); break;
    case TAV_EVENT_MOUSE_DRAG: if (holds_press(document, view)) TAV_scrollBarDrag(document, event->x); break;
    default: break;
  }
}

// ---- scroll arrows ----

struct ArrowState {
  TAVView *view;  // the arrow's view, once it took a press
  int pressed;    // the arrow took the press
  int inside;     // the pointer is over it
};
static ArrowState gArrows[2];

// Whether a tick scrolls a step: the arrow holds the press and the pointer is over it. A
// press that has gone elsewhere is forgotten here.
static bool arrow_scrolls(TAVDocument *document, ArrowState &a) {
  if (!a.view || !holds_press(document, a.view)) {
    a.pressed = 0;
    return false;
  }
  return a.pressed && a.inside;
}

static void arrow(TAVView *view, TAVEvent *event, int right) {
  shared_handler(view, event);
  ArrowState &a = gArrows[right];
  switch (event->code) {
    case TAV_EVENT_MOUSE_DOWN: a.view = view; a.pressed = 1; a.inside = 1; break;
    case TAV_EVENT_MOUSE_UP: case TAV_EVENT_RELEASE: a.pressed = 0; break;
    case TAV_EVENT_MOUSE_ENTER: a.inside = 1; break;
    case TAV_EVENT_MOUSE_EXIT: a.inside = 0; break;
    default: break;
  }
}

int TAV_stripTick(TAVDocument *document) {
  const int start = document->timeline.visibleTimeStart;
  const float position = document->timelineSlider.position;
  document->timeline.visibleTimeStart = followed_start(document);
  for (int right = 0; right < 2; ++right) {
    if (!arrow_scrolls(document, gArrows[right])) continue;
    float pv = document->timelineScale.percentVisible;
    float &p = document->timelineSlider.position;
    if (right) p = p + 0.03f * pv < 1 - pv ? p + 0.03f * pv : 1 - pv;
    else p = p - 0.03f * pv > 0 ? p - 0.03f * pv : 0;
    document->timeline.visibleTimeStart = (int)(runtime_of(document) * p);
  }
  return start != document->timeline.visibleTimeStart || position != document->timelineSlider.position;
}

void TimelineScrollLeftCallback(TAVView *view, TAVEvent *event) { arrow(view, event, 0); }
void TimelineScrollRightCallback(TAVView *view, TAVEvent *event) { arrow(view, event, 1); }

// ---- zoom knob ----

// Where the knob sits along the 80 units (at y 3, scale 4).
static float zoom_knob_x(const TAVDocument *document) { return document->timelineScale.position * 80; }

void TimelineScaleSliderCallback(TAVView *view, TAVEvent *event) {
  shared_handler(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_AWAKE: TAVScreen_setText(&view->contextHelp, "adjust number of frames visible in timeline"); break;
    case TAV_EVENT_DRAW: TAV_drawSliderKnob(zoom_knob_x(document), 3, 4); break;
    case TAV_EVENT_MOUSE_DRAG:
      if (!holds_press(document, view)) break;
      /* fall through */
    case TAV_EVENT_MOUSE_DOWN: {
      float p = event->x / 80.0f;
      document->timelineScale.position = p < 0.01f ? 0.01f : p > 1 ? 1 : p;
      zoom(document, 0);
      break;
    }
    case TAV_EVENT_MOUSE_ENTER: enter_help(view, event); break;
    case TAV_EVENT_MOUSE_EXIT: document->contexthelp.message = NULL; break;
    default: break;
  }
}
