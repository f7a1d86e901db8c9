// The document's side of the run loop: the periodic tick (movie, effects, viewer
// texture, strip window, time-lapse countdown), the drawing entry, pointer, wheel and
// key input, the key focus and the context help.
#include <GL/gl.h>
#include <math.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "media/movie.h"
#include "media/player.h"
#include "frameedit/draw.h"
#include "project/project.h"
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
static double previousTick = 0;  // survives for the process; 0 until the first tick

void TAVDocument_setClock(double (*clock)(void)) { clockSource = clock ? clock : system_clock; }
double TAVDocument_now(void) { return clockSource(); }
void TAVDocument_resetClock(void) { previousTick = 0; }

static int now_seconds(void) { return (int)floor(clockSource()); }

// ---- tick ----

void TAVDocument_tick(TAVDocument *document) {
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
  if (previousTick <= 0) previousTick = now;
  double elapsed = now - previousTick;
  previousTick = now;
  if (document->timelapse.inProgress == 1)
    document->timelapse.timeToNext -= elapsed;
  else
    document->timelapse.timeToNext = 0;
}

// ---- drawing ----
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
  } else {
    TAVView_draw(document->rootView, document);
  }
}

// ---- pointer ----
int TAVDocument_mouseDownM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  TAVView_mouseDown(document->rootView, point.x * 800, point.y * 600, modifiers, document);
  document->contexthelp.stillTime = now_seconds();
  return 1;
}

int TAVDocument_mouseUpM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  document->frameEdit.dragFlag = 0;
  TAVView_mouseUp(document->rootView, point.x * 800, point.y * 600, modifiers, document);
  document->timeline.dragFlag = 0;
  return 1;
}

int TAVDocument_mouseDblM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  TAVView_mouseDbl(document->rootView, point.x * 800, point.y * 600, modifiers, document);
  return 1;
}

int TAVDocument_mouseMoveM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  document->mouse = TAVPoint_create(point.x * 800, point.y * 600);
  TAVView_mouseMove(document->rootView, document->mouse.x, document->mouse.y, modifiers, document);
  return 1;
}

int TAVDocument_mouseDragM(TAVDocument *document, TAVPoint point, uint8_t modifiers) {
  document->mouse = TAVPoint_create(point.x * 800, point.y * 600);
  TAVView_mouseDrag(document->rootView, document->mouse.x, document->mouse.y, modifiers, document);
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
  if (!(modifiers & (TAV_MODIFIER_CONTROL | TAV_MODIFIER_COMMAND))) {
    if (document->keyFocusView)
      TAVView_keyDown(document->keyFocusView, modifiers, key, document);
    return 0;
  }
  if (!document->project) return 0;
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
  if (TAVDrawKey_asked(event)) {
    TAVDrawKey_addValue(event, document->currentInterface);
    TAVDrawKey_addText(event, document->contexthelp.message);
    TAVDrawKey_answer(event);
    return;
  }
  if (event->code == TAV_EVENT_DRAW && document->contexthelp.message) {
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
    // Printed as plain text: a help text is never taken as a format.
    glPrint(document->font, "%s", document->contexthelp.message);
    glColor4f(1, 1, 1, 1);
  }
}
