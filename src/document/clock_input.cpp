// The document's side of the run loop: the periodic tick (movie, effects, viewer
// texture, strip window, time-lapse countdown), the drawing entry, pointer, wheel and
// key input, the key focus and the context help.
#include <GL/gl.h>
#include <math.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <vector>

#include "capture/snapshot.h"
#include "capture/timelapse.h"
#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "media/movie.h"
#include "media/player.h"
#include "frameedit/draw.h"
#include "frameedit/frameedit.h"
#include "project/project.h"
#include "project/undo_document.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

// ---- clock ----
static double system_clock(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

static double (*clockSource)(void) = system_clock;

void TAVDocument_setClock(double (*clock)(void)) { clockSource = clock ? clock : system_clock; }
double TAVDocument_now(void) { return clockSource(); }

static int now_seconds(void) { return (int)floor(clockSource()); }

// ---- what the screen shows ----
void TAVDocument_changed(TAVDocument *document) { ++document->redraw.visible; }

void TAVDocument_resize(TAVDocument *document, int width, int height) {
  document->window.width = width;
  document->window.height = height;
  document->redraw.onScreen = 0;  // a new size comes with new, empty pixels
  TAV_viewerLimitDecodeSize(document);
  TAVDocument_changed(document);
}

// Every count whose change means the screen must be drawn: the document's own, the textures'
// (ordinary and live) and the thumbnail atlas' pages (written without the texture routines).
enum { kLiveCount = 2 };
static void shown_counts(const TAVDocument *document, uint64_t (&counts)[4]) {
  counts[0] = document->redraw.visible;
  counts[1] = TAV_glTextureChanges(0);
  counts[kLiveCount] = TAV_glTextureChanges(1);
  counts[3] = TAV_thumbAtlasGeneration();
}

int TAVDocument_needsDraw(const TAVDocument *document) {
  uint64_t counts[4];
  shown_counts(document, counts);
  return memcmp(counts, document->redraw.drawn, sizeof counts) != 0;
}

// The tool-tip latched on once the pointer has rested, off without a message.
static void update_tool_tip(TAVDocument *document) {
  TAVToolTipState state;
  state.message = document->contexthelp.message;
  state.stillTime = document->contexthelp.stillTime;
  state.toolTipOn = &document->contexthelp.toolTipOn;
  state.position = &document->contexthelp.position;
  state.mouse = document->mouse;
  TAV_updateToolTip(state, now_seconds());
}

// What the clock alone changes on screen: the caret's half of each second while a field has
// the key focus (a screen's root has it otherwise) or the frame editor's text tool is chosen,
// and whether the tool-tip is due.
static int clock_face(TAVDocument *document) {
  const int now = now_seconds();
  const int editing = (document->keyFocusView && !TAVDocument_interfaceForRoot(document, document->keyFocusView)) ||
                      (document->currentInterface == TAV_INTERFACE_FRAME_EDIT && document->frameEdit.tool == TAV_DRAW_TEXT_START);
  const char *tip = document->contexthelp.message;
  const int tipDue = tip && tip[0] && now - document->contexthelp.stillTime >= 2;
  // The time-lapse tab's start-time button turns to "Now" once the start has passed.
  const int waiting = document->currentInterface == TAV_INTERFACE_TIMELAPSE && document->timelapse.startTime > now;
  return (editing ? 1 + now % 2 : 0) | tipDue << 2 | waiting << 3;
}

// The document fields a tick may change that the screen shows.
struct TickShown {
  int runtime, clipRuntime, start, range;
  float position, level;
  int countdown;  // the time-lapse count-down's tenths
};

static TickShown tick_shown(const TAVDocument *document) {
  TickShown shown;
  memset(&shown, 0, sizeof shown);  // compared bytewise
  const TAVProject *project = document->project;
  shown.runtime = project ? project->runtime : 0;
  shown.clipRuntime = project && project->firstClip ? project->firstClip->runtime : 0;
  shown.start = document->timeline.visibleTimeStart;
  shown.range = document->timeline.visibleTimeRange;
  shown.position = document->timelineSlider.position;
  shown.level = document->sound_api.soundLevel;
  shown.countdown = TAVTimelapse_countdownTenths(document);
  return shown;
}

// ---- tick ----
static void tick_body(TAVDocument *document);

void TAVDocument_tick(TAVDocument *document) {
  TAVSnapshot_tick(document);
  update_tool_tip(document);
  const int face = clock_face(document);
  if (face != document->redraw.clockFace) {
    document->redraw.clockFace = face;
    TAVDocument_changed(document);
  }
  const TickShown before = tick_shown(document);
  tick_body(document);
  const TickShown after = tick_shown(document);
  if (memcmp(&before, &after, sizeof before) != 0) TAVDocument_changed(document);
}

static void tick_body(TAVDocument *document) {
  if (document->transition.enabled || document->playback.playing || !document->project) return;
  TAVProject *project = document->project;
  TAVMovie *movie = project->movie ? project->movie->movie : NULL;

  if (document->currentInterface != TAV_INTERFACE_FRAME_EDIT && movie) TAVMovie_task(movie);
  if (document->sound_api.taskFX) document->sound_api.taskFX(document->sound_api.soundreference);

  if (project->firstClip && document->timeline.currentTime <= project->firstClip->runtime)
    TAV_takeViewerImage(document);

  if (document->currentInterface == TAV_INTERFACE_AUDIO && document->sound_api.getSoundLevel)
    document->sound_api.soundLevel =
        document->sound_api.getSoundLevel(document->sound_api.soundreference);

  if (movie) {
    project->runtime = TAVMovie_duration(movie);
    TAVMovieTrack *video = project->movie->videoTrack;
    if (project->firstClip && video) project->firstClip->runtime = TAVMovieTrack_duration(video);
  }
  int runtime = project->runtime;
  document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
  if (document->timeline.visibleTimeStart + document->timeline.visibleTimeRange > runtime)
    document->timeline.visibleTimeStart = runtime - document->timeline.visibleTimeRange;
  if (document->timeline.visibleTimeRange == 0) document->timeline.visibleTimeRange = 1;
  TAV_stripTick(document);

  float &position = document->timelineSlider.position;
  if (document->timeline.scrollLeft && position > 0) {
    position -= 0.01f;
    document->timeline.visibleTimeStart = (int)(runtime * position);
    if (position < 0) {
      position = 0;
      document->timeline.visibleTimeStart = 0;
      document->timeline.scrollLeft = 0;
    }
  } else if (document->timeline.scrollRight && position < 1) {
    position += 0.01f;
    document->timeline.visibleTimeStart = (int)(runtime * position);
    if (position + document->timelineScale.percentVisible > 1) {
      position = 1 - document->timelineScale.percentVisible;
      int start = runtime - document->timeline.visibleTimeRange;
      document->timeline.visibleTimeStart = start > 0 ? start : 0;
      document->timeline.scrollRight = 0;
    }
  }

  double now = clockSource();
  double &previous = document->timelapse.previousTick;
  if (previous <= 0) previous = now;
  double elapsed = now - previous;
  previous = now;
  if (document->timelapse.inProgress == 1)
    document->timelapse.timeToNext -= elapsed;
  else
    document->timelapse.timeToNext = 0;
}

// ---- drawing ----
// The window rectangles of the screen's live views; false when one does not fall on whole
// pixels (it could not be cut out exactly).
static bool live_views(TAVView *root, std::vector<TAVView *> &live, std::vector<int> &rects) {
  for (TAVView *view = root->subviews; view; view = view->next) {
    if (!view->live) continue;
    int rect[4];
    const TAVRect frame = TAVRect_create(root->frame.x + view->frame.x, root->frame.y + view->frame.y,
                                         view->frame.width, view->frame.height);
    if (!TAV_windowRectOf(frame, rect)) return false;
    live.push_back(view);
    rects.insert(rects.end(), rect, rect + 4);
  }
  return true;
}

// The screen as it was last drawn is kept, without what its root draws last (the tool-tip).
// While nothing but live pictures changed it is put back and only the live views are drawn
// over it, each held to its frame by a scissor; then the root's last part.
static void draw_screen(TAVDocument *document) {
  TAVView *root = document->rootView;
  if (!root) return;
  if (!document->redraw.screen) document->redraw.screen = new TAVKeptPicture(TAVKeptPicture::kBlit);
  TAVKeptPicture &kept = *document->redraw.screen;
  std::vector<TAVView *> live;
  std::vector<int> rects;
  int rect[4];
  const bool keep = TAV_canKeepPictures() && TAV_windowRectOf(root->frame, rect) && live_views(root, live, rects);
  uint64_t counts[4];
  shown_counts(document, counts);
  const uint64_t liveNow = counts[kLiveCount];
  if (!live.empty()) counts[kLiveCount] = 0;  // the live views show it, drawn every time
  std::vector<unsigned char> key;
  TAV_appendKey(key, &root, 1);
  TAV_appendKey(key, counts, 4);
  if (keep) TAV_appendPlacementKey(key);
  // A retained area that still shows the last frame needs only its live views drawn again,
  // each with what the root draws over it; elsewhere the kept copy is put back first.
  const bool inPlace = keep && document->window.retained && document->redraw.onScreen && kept.holds(key, rect);
  if (inPlace || (keep && kept.putBack(key, rect))) {
    ++document->redraw.screenHits;
    // The copy already holds the live pictures it was taken with.
    const bool liveMoved = liveNow != document->redraw.keptLive;
    if (!inPlace) TAVView_drawBegin(root, document);
    for (size_t i = 0; liveMoved && i < live.size(); ++i) {
      glScissor(rects[i * 4], rects[i * 4 + 1], rects[i * 4 + 2], rects[i * 4 + 3]);
      glEnable(GL_SCISSOR_TEST);
      if (inPlace) TAVView_drawBegin(root, document);
      TAVView_drawChild(root, live[i], document);
      if (inPlace) TAVView_drawClose(root, document);
      glDisable(GL_SCISSOR_TEST);
    }
    if (!inPlace) TAVView_drawClose(root, document);
    return;
  }
  document->redraw.onScreen = 1;
  TAVView_drawOpen(root, document);
  document->redraw.keptLive = liveNow;
  if (keep) kept.drawn(key, rect);
  else kept.invalidate();
  TAVView_drawClose(root, document);
}

void TAVDocument_draw(TAVDocument *document) {
  if (!TAVGlobal.initialized) {
    // The table starts out all zero. Pictures a transition already loaded before this
    // first draw are kept rather than forgotten, or that screen would draw blank.
    TAVGlobal_loadInterface(TAV_INTERFACE_SPLASH);
    TAVGlobal.initialized = 1;
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, 0, 100);
  glMatrixMode(GL_MODELVIEW);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  glEnable(GL_TEXTURE_RECTANGLE);

  if (document->transition.enabled) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TAVDocument_drawTransition(document);
    document->redraw.onScreen = 0;
  } else {
    draw_screen(document);
  }
  shown_counts(document, document->redraw.drawn);
}

// ---- pointer ----
int TAVDocument_mouseDownM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  TAVView_mouseDown(document->rootView, point.x * 800, point.y * 600, modifiers, document);
  document->contexthelp.stillTime = now_seconds();
  update_tool_tip(document);
  TAVDocument_changed(document);
  return 1;
}

int TAVDocument_mouseUpM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  document->frameEdit.dragFlag = 0;
  TAVView_mouseUp(document->rootView, point.x * 800, point.y * 600, modifiers, document);
  document->timeline.dragFlag = 0;
  TAVDocument_changed(document);
  return 1;
}

int TAVDocument_mouseDblM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  TAVView_mouseDbl(document->rootView, point.x * 800, point.y * 600, modifiers, document);
  TAVDocument_changed(document);
  return 1;
}

// What a pointer move without the button can change on screen: the views under the pointer
// (their hover look), the help line and the tool-tip, and the frame editor's brush preview.
struct MoveShown {
  TAVView *hover[6];
  const char *message;
  int toolTipOn;
  TAVPoint tip;
  int brushX, brushY;
};

static MoveShown move_shown(const TAVDocument *document) {
  MoveShown shown;
  memset(&shown, 0, sizeof shown);  // compared bytewise
  const TAVView *view = document->rootView;
  for (int i = 0; i < 6 && view; ++i) view = shown.hover[i] = view->hoverView;
  shown.message = document->contexthelp.message;
  shown.toolTipOn = document->contexthelp.toolTipOn;
  shown.tip = document->contexthelp.position;
  if (document->currentInterface == TAV_INTERFACE_FRAME_EDIT) {
    shown.brushX = document->frameEdit.mouseX;
    shown.brushY = document->frameEdit.mouseY;
  }
  return shown;
}

int TAVDocument_mouseMoveM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  const MoveShown before = move_shown(document);
  document->mouse = TAVPoint_create(point.x * 800, point.y * 600);
  TAVView_mouseMove(document->rootView, document->mouse.x, document->mouse.y, modifiers, document);
  update_tool_tip(document);
  const MoveShown after = move_shown(document);
  if (memcmp(&before, &after, sizeof before) != 0) TAVDocument_changed(document);
  return 1;
}

int TAVDocument_mouseDragM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  document->mouse = TAVPoint_create(point.x * 800, point.y * 600);
  TAVView_mouseDrag(document->rootView, document->mouse.x, document->mouse.y, modifiers, document);
  update_tool_tip(document);
  TAVDocument_changed(document);
  return 1;
}

// ---- wheel: zoom and side scroll of the strip ----
static int project_runtime(TAVDocument *document) {
  return document->project ? document->project->runtime : 0;
}

int TAVDocument_mouseScrollM(TAVDocument *document, double horizontal, double vertical) {
  if (document->currentInterface == TAV_INTERFACE_SPLASH) return 0;
  zoom(document, vertical);
  sideScroll(document, horizontal);
  TAVDocument_changed(document);
  return 1;
}

void zoom(TAVDocument *document, double amount) {
  if (document->currentInterface == TAV_INTERFACE_SPLASH || !document->project) return;
  double p = document->timelineScale.position - amount;
  if (p > 1) p = 1;
  if (p < 0.04) p = 0.04;
  document->timelineScale.position = (float)p;
  float percent = (float)(rint(document->timelineScale.position * 1000.0) / 1000.0);
  document->timelineScale.percentVisible = percent;
  int runtime = project_runtime(document);
  document->timeline.visibleTimeRange = (int)(percent * runtime);
  if (document->timelineSlider.position + percent > 1) {
    document->timelineSlider.position = 1 - percent;
    if (document->timelineSlider.position < 0) document->timelineSlider.position = 0;
  }
  document->timeline.visibleTimeStart = (int)(document->timelineSlider.position * runtime);
  // The strip divides by the range; the tick that normally restores it may not run
  // (during playback or a transition).
  if (document->timeline.visibleTimeRange == 0) document->timeline.visibleTimeRange = 1;
  TAVDocument_tick(document);
}

void sideScroll(TAVDocument *document, double amount) {
  if (document->currentInterface == TAV_INTERFACE_SPLASH || !document->project) return;
  int runtime = project_runtime(document);
  if (runtime == 0) return;
  float percent = (float)(rint(document->timelineScale.position * 1000.0) / 1000.0);
  document->timelineScale.percentVisible = percent;
  document->timeline.visibleTimeRange = (int)(percent * runtime);
  double s = document->timelineSlider.position - amount / runtime;
  if (s + percent > 1) s = 1 - percent;
  if (s < 0) s = 0;
  document->timelineSlider.position = (float)s;
  document->timeline.visibleTimeStart = (int)(document->timelineSlider.position * runtime);
  TAVDocument_tick(document);
}

// ---- keys ----
int TAVDocument_keyDownM(TAVDocument *document, uint8_t key, uint8_t modifiers) {
  TAVDocument_changed(document);
  if (!(modifiers & (TAV_MODIFIER_CONTROL | TAV_MODIFIER_COMMAND))) {
    if (document->keyFocusView)
      TAVView_keyDown(document->keyFocusView, modifiers, key, document);
    return 0;
  }
  if (!document->project) return 0;
  // Undo and redo, as in every program: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y. The frame editor's
  // own history while it is shown, the project's elsewhere.
  {
    const bool shift = modifiers & TAV_MODIFIER_SHIFT;
    if ((key == 'z' || key == 'Z') && !shift) {
      TAVDocument_undo(document);
      return 1;
    }
    if (key == 'z' || key == 'Z' || key == 'y' || key == 'Y') {
      TAVDocument_redo(document);
      return 1;
    }
  }
  switch (key) {
    case 'a': SelectAllFrames(document); break;
    case 'b': BatchApply(document); break;
    case 'd':
      if (document->timeline.selectionRange > 0 && document->project->currentClip &&
          document->project->currentClip->frameCount > 0) {
        if (document->playback.playing) {
          document->playback.playing = 0;
          if (document->project->movie && document->project->movie->movie)
            TAVMovie_stop(document->project->movie->movie);
        }
        TAVDocument_copyFrames(document);
      }
      break;
    case 's': TAVDocument_save(document, document->project->path); break;
    case 't': SaveTemplate(document); break;
    default: break;
  }
  TAVDocument_changed(document);  // again: a dialog on the way may have drawn meanwhile
  return 0;
}

int TAVDocument_keyUpM(void) { return 1; }

// ---- key focus ----
static void send_focus(TAVView *view, TAVDocument *document, uint8_t code) {
  if (!view) return;
  TAVEvent event;
  memset(&event, 0, sizeof event);
  event.code = code;
  event.document = document;
  TAVView_event(view, &event);
}

void RequestKeyFocus(TAVDocument *document, TAVView *view) {
  send_focus(document->keyFocusView, document, TAV_EVENT_FOCUS_LOST);
  document->keyFocusView = view;
  send_focus(view, document, TAV_EVENT_FOCUS_GAINED);
}

void ReleaseKeyFocus(TAVDocument *document, TAVView *view) {
  if (!view || document->keyFocusView != view) return;
  send_focus(view, document, TAV_EVENT_FOCUS_LOST);
  document->keyFocusView = document->rootView;
  send_focus(document->rootView, document, TAV_EVENT_FOCUS_GAINED);
}

// ---- screen roots and context help ----
void TAVScreen_rootBehaviour(TAVView *view, TAVEvent *event, int toolTip) {
  TAVDocument *document = event->document;
  if (event->code == TAV_EVENT_MOUSE_DOWN) {
    // A press anywhere on the screen ends the editing of a text field.
    RequestKeyFocus(document, view);
  } else if (event->code == TAV_EVENT_DRAW_END && toolTip) {
    DrawToolTip(document);
  }
}

void TAVDocument_contextHelpEvent(TAVView *view, TAVEvent *event) {
  TAVDocument *document = event->document;
  if (event->code == TAV_EVENT_MOUSE_ENTER) {
    document->contexthelp.message = view->contextHelp;
    document->contexthelp.stillTime = now_seconds();
  } else if (event->code == TAV_EVENT_MOUSE_EXIT) {
    document->contexthelp.message = NULL;
  }
}

void ContextHelpCallback(TAVView *view, TAVEvent *event) {
  TAVDocument *document = event->document;
  TAVScreen_sharedStandard(view, event, document->currentInterface == TAV_INTERFACE_FRAME_EDIT
                                            ? StandardFrameEditViewCallback
                                            : StandardViewCallback);
  if (event->code == TAV_EVENT_DRAW && document->contexthelp.message) {
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
    // Printed as plain text: a help text is never taken as a format.
    glPrint(document->font, "%s", document->contexthelp.message);
    glColor4f(1, 1, 1, 1);
  }
}
