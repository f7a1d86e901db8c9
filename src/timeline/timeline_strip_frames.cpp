// The timeline strip's frame lane: which frames the window shows, their cradles and
// thumbnails (sent through the batch renderer, and kept as a picture between draws while
// nothing they show changes), and selecting, dragging and dropping frames on it.

#include <GL/gl.h>
#include <GL/glext.h>
#include <string.h>

#include "document/screens.h"
#include "image/image.h"
#include "project/project.h"
#include "project/undo_document.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline/timeline_internal.h"
#include "timeline/timeline_strip.h"

using namespace tl;

// ---- visible frames ----

int TAV_timelineFramesVisited(void) { return gStrip.visited; }

void TAV_timelineForgetFrame(TAVFrame *frame) {
  if (!frame || gStrip.walk.frame == frame) gStrip.walk.frame = nullptr;
}

// The last lookup's find (gStrip.walk) is reused while the list still looks the same and the
// movie still shows that frame's picture at that time, so that a draw walks only from there
// instead of from the project's first frame.
static int walk_valid(TAVDocument *document, TAVClip *clip) {
  if (gStrip.walk.project != document->project || gStrip.walk.head != clip->firstFrame ||
      gStrip.walk.tail != clip->lastFrame || gStrip.walk.count != clip->frameCount ||
      gStrip.walk.runtime != clip->runtime || !gStrip.walk.frame)
    return 0;
  TAVMovieTrack *track = tl::videoTrack(document);
  if (!track || gStrip.walk.frame->QTMediaTime < 0) return 0;
  int sample = TAVMovieTrack_sampleAtMediaTime(track, gStrip.walk.frame->QTMediaTime);
  if (sample < 0 || TAVMovieTrack_sampleAtTime(track, gStrip.walk.start) != sample) return 0;
  if (gStrip.walk.start > 0 && TAVMovieTrack_sampleAtTime(track, gStrip.walk.start - 1) == sample) return 0;
  return 1;
}

int TimelineScrollInfo2(TAVDocument *document, TAVScrollInfo *info) {
  memset(info, 0, sizeof *info);
  gStrip.visited = 0;
  TAVClip *clip = tl::current(document);
  if (!clip || !clip->firstFrame) return 0;
  int s = document->timeline.visibleTimeStart;
  TAVFrame *f = clip->firstFrame;
  int index = 0, start = 0;
  if (clip == tl::root(document) && walk_valid(document, clip)) {
    f = gStrip.walk.frame;
    index = gStrip.walk.index;
    start = gStrip.walk.start;
    while (f->prev && start > s) {
      f = f->prev;
      --index;
      start -= f->visibleTime;
      ++gStrip.visited;
    }
  }
  int end = start + f->visibleTime;
  while (end < s) {
    if (!f->next) return 0;
    f = f->next;
    ++index;
    start = end;
    end += f->visibleTime;
    ++gStrip.visited;
  }
  if (clip == tl::root(document)) {
    gStrip.walk.project = document->project;
    gStrip.walk.head = clip->firstFrame;
    gStrip.walk.tail = clip->lastFrame;
    gStrip.walk.count = clip->frameCount;
    gStrip.walk.runtime = clip->runtime;
    gStrip.walk.frame = f;
    gStrip.walk.index = index;
    gStrip.walk.start = start;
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
    ++gStrip.visited;
  }
  info->lastFrame = f;
  info->lastIndex = index;
  return 1;
}

// ---- frame lane ----

static TAVClip *group_of(TAVDocument *document, TAVFrame *frame) {
  if (!frame || frame->clip_id == 0) return nullptr;
  for (TAVClip *c = document->project->firstClip; c; c = c->next)
    if (c->id == frame->clip_id) return c;
  return nullptr;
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
int TAV_frameLaneCacheHits(void) { return gStrip.lanePicture.hits(); }

void TAV_setFrameLaneCacheEnabled(int enabled) {
  gStrip.laneCacheEnabled = enabled != 0;
  gStrip.lanePicture.invalidate();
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
  appendBatchKey(key);
}

// Collects the frames at rest (all but the dragged ones) into the batch, batching set: what
// the lane draws under a shift of *shift along x, k units a millisecond. Nothing is drawn
// yet. False when no frame is in view.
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
    if (!(dragging && isSelected(document, index))) {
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
  clipAtRightEdge();
  gStrip.batching = 1;
  GLint rect[4] = {0, 0, 0, 0};
  const bool cacheable = gStrip.laneCacheEnabled && !document->timeline.dragFlag && TAV_canKeepPictures() &&
                         lane_window_rect(rect);
  if (!cacheable) gStrip.lanePicture.invalidate();
  float shift = 0, k = 0;
  if (collect_lane(document, &shift, &k)) {
    glPushMatrix();
    glTranslatef(shift, 0, 0);
    int dragging = document->timeline.dragFlag;
    if (cacheable) {
      std::vector<unsigned char> &key = gStrip.laneKey;
      lane_key(document, view, shift, key);
      if (gStrip.lanePicture.putBack(key, rect)) {
        gStrip.batch.clear();
      } else {
        flushBatch();
        gStrip.lanePicture.drawn(key, rect);
      }
    } else {
      flushBatch();
    }
    glPopMatrix();
    if (dragging) {
      draw_dragged(document, k);
      flushBatch();
    }
  }
  gStrip.batching = 0;
  glDisable(GL_CLIP_PLANE0);
  glColor4f(1, 1, 1, 1);
}

// The frame under x: its index, start and duration. 0 beyond the last frame.
static int frame_under(TAVDocument *document, float x, int *index, int *start, TAVFrame **frame) {
  TAVScrollInfo info;
  if (!TimelineScrollInfo2(document, &info)) return 0;
  float t = timeAt(document, x);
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
  if (!isSelected(document, b)) {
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
  float t = timeAt(document, event->x);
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
  float t = timeAt(document, event->x);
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
  stripHandler(view, event);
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
      enterHelp(view, event);
      break;
    case TAV_EVENT_MOUSE_EXIT:
      document->contexthelp.message = NULL;
      document->timeline.scrollLeft = document->timeline.scrollRight = 0;
      frame_lane_help(view, document);
      break;
    default: break;
  }
}
