// The playhead and the frame under it, playback on the movie's own clock, the viewer, the
// transport buttons, the info area, the frame-rate slider and field, and the edit and
// delete buttons of the shared frame.

#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include "capture/QTCamera.h"
#include "document/document.h"
#include "document/screens.h"
#include "frameedit/draw.h"
#include "gui/gl_helpers.h"
#include "gui/gui.h"
#include "image/image.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline/timeline_internal.h"
#include "project/undo_document.h"

// The shared frame's look: the shown screen's artwork under each view (which adds its own
// inputs to a draw key), and which screen that is.
static void shared_handler(TAVView *view, TAVEvent *event) {
  TAVScreen_sharedStandard(view, event, StandardViewCallback);
}

static void set_help(TAVView *view, const char *text) { TAVScreen_setText(&view->contextHelp, text); }

// ---- playhead ----

int TAVDocument_setCurrentTime(TAVDocument *document, int t) {
  document->timeline.currentTime = t;
  TAVProject *project = document->project;
  if (!project) {
    // The project has gone (closing comes here): its frames must not seed the next walk.
    TAV_timelineForgetFrame(nullptr);
    return t;
  }
  int start = document->timeline.visibleTimeStart, range = document->timeline.visibleTimeRange;
  int runtime = project->runtime;
  if ((t < start || t > start + range) && runtime > 0) {
    double d = (double)t / runtime;
    double limit = 1.0 - document->timelineScale.percentVisible;
    if (d > limit) d = limit;
    if (d < 0) d = 0;
    document->timelineSlider.position = (float)d;
    document->timeline.visibleTimeStart = (int)(runtime * d);
  }
  if (TAVMovie *movie = tl::movie(document)) {
    TAVMovie_setTime(movie, t);
    TAVMovie_task(movie);
  }
  return t;
}

void TAVDocument_stopPlayback(TAVDocument *document) {
  if (document->playback.playing) TAVDocument_changed(document);
  document->playback.playing = 0;
  document->shortPlay.running = 0;
  if (TAVMovie *movie = tl::movie(document)) TAVMovie_stop(movie);
}

void FrameControl(TAVDocument *document, int mode, int n) {
  TAVClip *root = tl::root(document);
  if (!root || !root->firstFrame) return;
  TAVFrame *frame = document->playback.currentFrame;
  int number = document->playback.currentFrameNumber;
  if (!frame || number < 0) {
    frame = root->firstFrame;
    number = 0;
  }
  if (mode == 2) {
    document->playback.currentFrame = frame;
    document->playback.currentFrameNumber = number;
    FrameControl(document, 1, number + n);
    return;
  }
  if (mode == 1) {
    int editing = document->currentInterface == TAV_INTERFACE_FRAME_EDIT;
    if (editing) {
      StopDraw(document);
      if (document->frameEdit.drawingWorld)
        document->frameEdit.pixMap = TAV_getGWorldBaseAddr(document->frameEdit.drawingWorld);
    }
    while (number < n && frame->next) {
      frame = frame->next;
      ++number;
    }
    while (number > n && frame->prev) {
      frame = frame->prev;
      --number;
    }
    document->playback.currentFrame = frame;
    document->playback.currentFrameNumber = number;
    if (editing) InitDraw(document);
  }
  TAVDocument_setCurrentTime(document, GetFrameStartTime(document, document->playback.currentFrameNumber));
}

static void select_current(TAVDocument *document) {
  document->timeline.selectionStart = document->playback.currentFrameNumber;
  TAVDocument_SelectClip(document, document->playback.currentFrame);
  TAVDocument_updateSelectionTimes(document);
}

static void step(TAVDocument *document, int by) {
  TAVDocument_stopPlayback(document);
  if (tl::frameCount(document) == 0) return;
  FrameControl(document, 2, by);
  select_current(document);
  int runtime = document->project->runtime;
  if (runtime <= 0) return;
  int current = document->timeline.currentTime;
  if (by > 0) {
    int end = current + document->playback.currentFrame->visibleTime;
    if (end > document->timeline.visibleTimeStart + document->timeline.visibleTimeRange) {
      document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
      document->timeline.visibleTimeStart = end - document->timeline.visibleTimeRange;
      document->timelineSlider.position = (float)document->timeline.visibleTimeStart / runtime;
    }
  } else if (current < document->timeline.visibleTimeStart) {
    document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
    document->timeline.visibleTimeStart = current;
    document->timelineSlider.position = (float)current / runtime;
  }
}

void nextFrame(TAVDocument *document) { step(document, 1); }
void prevFrame(TAVDocument *document) { step(document, -1); }

// ---- playback ----

// The shared frame's viewer; NULL before the screens are built.
static const TAVView *viewer_view(const TAVDocument *document) {
  for (const TAVView *view = document->bootView ? document->bootView->subviews : NULL; view; view = view->next)
    if (view->callback == ViewerCallback) return view;
  return NULL;
}

void TAV_viewerLimitDecodeSize(TAVDocument *document) {
  TAVVisualContext *context = document->playback.textureContext;
  if (!context) return;
  // Until the shell gives the window's size, a bound that covers the viewer on any usual screen.
  int w = 1024, h = 768;
  const TAVView *viewer = viewer_view(document);
  if (viewer && document->window.width > 0 && document->window.height > 0) {
    // The screen's 800 x 600 units fill the drawing area. Rounded up to 16 pixels, so that a
    // fraction of a pixel does not make the picture decode again.
    const int pw = (int)ceil(viewer->frame.width * document->window.width / 800.0);
    const int ph = (int)ceil(viewer->frame.height * document->window.height / 600.0);
    w = (pw + 15) / 16 * 16;
    h = (ph + 15) / 16 * 16;
  }
  // Small capture sizes keep their exact pixels whatever the viewer's size.
  const int cw = (int)gCurrentCameraResW, ch = (int)gCurrentCameraResH;
  if (cw > 0 && ch > 0 && cw <= 640 && ch <= 480) {
    if (w < cw) w = cw;
    if (h < ch) h = ch;
  }
  TAVVisualContext_setMaxSize(context, w, h);
}

void TAV_takeViewerImage(TAVDocument *document) {
  TAVVisualContext *context = document->playback.textureContext;
  if (!context) return;
  TAV_viewerLimitDecodeSize(document);
  if (!TAVVisualContext_isNewImageAvailable(context)) return;
  int32_t width = 0, height = 0, stride = 0;
  const uint8_t *pixels = TAVVisualContext_copyImage(context, &width, &height, &stride);
  unsigned int &texture = document->playback.playTexture;
  if (pixels && texture && width == document->playback.sizedWidth && height == document->playback.sizedHeight) {
    TAV_glUpdateTextureFromPixmap(texture, pixels, GL_UNSIGNED_INT_8_8_8_8, stride, 0, 0, width, height);
  } else {
    TAV_glDeleteTexture(texture);
    texture = 0;
    if (pixels)
      TAV_glCreateTextureFromPixmap(&texture, pixels, GL_UNSIGNED_INT_8_8_8_8, (long)stride * height, stride,
                                    width, height);
    document->playback.sizedWidth = width;
    document->playback.sizedHeight = height;
  }
  TAVVisualContext_task(context);
}

void TAVDocument_playbackTick(TAVDocument *document) {
  TAVMovie *movie = tl::movie(document);
  if (!movie) {
    TAVDocument_stopPlayback(document);
    return;
  }
  TAVMovie_task(movie);
  if (TAV_shortPlayTick(document)) return;
  const int shownTime = document->timeline.currentTime;
  document->timeline.currentTime = TAVMovie_time(movie);
  const int moved = TAV_stripTick(document);
  if (moved || shownTime != document->timeline.currentTime) TAVDocument_changed(document);
  int runtime = document->project->runtime;
  if (runtime > 0) document->timelineSlider.position = (float)document->timeline.visibleTimeStart / runtime;
  TAVClip *root = tl::root(document);
  if (root && document->timeline.currentTime <= root->runtime) TAV_takeViewerImage(document);
  if (!TAVMovie_isDone(movie)) return;
  // Looping starts again from the beginning, sound and all, on the movie's own clock.
  if (document->preferences.loopPlayback && TAVMovie_duration(movie) > 0) {
    TAVMovie_setTime(movie, 0);
    TAVMovie_start(movie);
    document->timeline.currentTime = 0;
    TAVDocument_changed(document);
    return;
  }
  TAVDocument_stopPlayback(document);
}

static void update_framerate(TAVDocument *document, float rate);

void updateFramerate(TAVDocument *document, float rate) {
  TAVDocument_beginStep(document, "Change Frame Rate");
  update_framerate(document, rate);
  TAVDocument_endStep(document);
}

static void update_framerate(TAVDocument *document, float rate) {
  TAVClip *clip = tl::current(document);
  if (!clip) return;
  float old = clip->framerate > 0 ? clip->framerate : 10.0f;
  float r = rate < 1 ? 1 : rate > 30 ? 30 : rate;
  TAVClip *root = tl::root(document);
  TAVDocument_scaleFramesDuration(document, 0, root->frameCount, (double)old / r);
  clip->framerate = r;
  float position = root->framerate / 30.0f;
  document->framerateControl.position = position < 0 ? 0 : position > 1 ? 1 : position;
}

// ---- frame editor ----

void TAV_openFrameEditor(TAVDocument *document, int prepare) {
  if (!(document->preferences.enabledTabs & TAV_TAB_FRAME_EDIT)) return;
  if (tl::frameCount(document) == 0 || document->transition.enabled) return;
  if (document->lastClicked == TAV_CLICKED_FRAME_EDIT) return;
  document->lastClicked = TAV_CLICKED_FRAME_EDIT;
  if (prepare) {
    TAVSoundAPI *sound = &document->sound_api;
    if (document->currentInterface == TAV_INTERFACE_AUDIO && sound->isRecording) {
      if (sound->stopRecording) sound->stopRecording(sound->soundreference);
      sound->isRecording = false;
      if (sound->end_mic) sound->end_mic(sound->soundreference);
    }
    TAVDocument_stopPlayback(document);
    if (document->camera && QTCamera_isOpen(document->camera)) QTCamera_Close(document->camera);
  }
  BeginTransition(TAV_INTERFACE_FRAME_EDIT, document, TAV_TRANSITION_SLIDE_DOWN);
}

// ---- views ----

// The greyed look comes from the shown screen's picture. While a transition runs, the
// shared frame belongs to the tab screen taking part in it (the frame editor and the start
// screen have none), so that screen's picture keeps the look steady through the move.
// Returns the screen whose picture gives the look; -1 for none.
static int disabled_look_interface(TAVDocument *document) {
  const int shown = document->currentInterface;
  if (shown != TAV_INTERFACE_TRANSITION) return shown;
  int tab = TAVDocument_interfaceForRoot(document, document->transition.from);
  if (tab < TAV_INTERFACE_SNAPSHOT || tab > TAV_INTERFACE_MANAGER)
    tab = TAVDocument_interfaceForRoot(document, document->transition.to);
  if (tab < TAV_INTERFACE_SNAPSHOT || tab > TAV_INTERFACE_MANAGER) return -1;
  return tab;
}

static void draw_disabled(TAVDocument *document, TAVView *view) {
  const int tab = disabled_look_interface(document);
  if (tab >= 0) DrawDisabled(tab, view);
}

static int has_media(TAVDocument *document) {
  TAVProject *project = document->project;
  if (!project) return 0;
  if (tl::root(document) && tl::root(document)->firstFrame) return 1;
  return project->movie && project->movie->firstTrack;
}

int TAV_viewerPictureHits(const TAVDocument *document) {
  return document->redraw.viewer ? document->redraw.viewer->hits() : 0;
}

// What the viewer shows: nothing without a current frame, else the frame's picture (white
// while there is none yet) with its mirroring.
struct ViewerPicture {
  bool shown;
  unsigned int texture;
  int reflect;
};

static ViewerPicture viewer_picture(const TAVDocument *document) {
  ViewerPicture picture = {false, 0, 0};
  if (!document->playback.currentFrame || !document->project) return picture;
  picture.shown = true;
  picture.texture = document->playback.playTexture;
  if (picture.texture) picture.reflect = document->playback.reflectFlag & 3;
  return picture;
}

// The movie's picture letterboxed into area.
static void draw_play_texture(const ViewerPicture &picture, TAVRect area) {
  // The picture and its bars are opaque and cover the whole area, so the white under
  // them never shows: it is left out, and they replace what lies under them without blending.
  const TAVOpaqueScope opaque;
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, picture.texture);
  // The picture may be smaller than the capture size (decoded for the viewer's size), and
  // rectangle textures count in texels: the texture's own size spans the picture.
  GLint texW = 0, texH = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &texW);
  glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &texH);
  const TAVSize size = {(float)texW, (float)texH};
  const TAVRect r = TAVRect_letterbox(area, size.width, size.height);
  TAV_drawLetterboxBars(area, r);
  TAV_drawTexturedQuad(0, size, r, nullptr, picture.reflect);
  glDisable(GL_TEXTURE_RECTANGLE);
}

// White in the frame's shape while the picture has not arrived yet.
static void draw_blank_picture(TAVRect area) {
  const TAVRect r = TAVRect_letterbox(area, gCurrentCameraResW, gCurrentCameraResH);
  TAV_drawLetterboxBars(area, r);
  glDisable(GL_TEXTURE_RECTANGLE);
  glRectf(r.x, r.y, r.x + r.width, r.y + r.height);
}

void TAV_drawPlayPicture(const TAVDocument *document, float w, float h) {
  const ViewerPicture picture = viewer_picture(document);
  if (!picture.shown) return;
  glColor4f(1, 1, 1, 1);
  const TAVRect area = TAVRect_create(0, 0, w, h);
  if (picture.texture) draw_play_texture(picture, area);
  else draw_blank_picture(area);
}

void ViewerCallback(TAVView *view, TAVEvent *event) {
  StandardViewCallback(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_DRAW: {
      const ViewerPicture picture = viewer_picture(document);
      if (!picture.shown) break;
      float w = view->frame.width, h = view->frame.height;
      glColor4f(1, 1, 1, 1);
      const TAVRect area = TAVRect_create(0, 0, w, h);
      if (!picture.texture) {
        draw_blank_picture(area);
        break;
      }
      // The shown frame stands still while the camera's picture beside it moves: it is kept
      // (gui.h) for as long as the texture, its mirroring and its place stay the same.
      int rect[4];
      std::vector<unsigned char> key;
      const unsigned long long version = TAV_glTextureVersion(picture.texture);
      if (!document->redraw.viewer) document->redraw.viewer = new TAVKeptPicture(TAVKeptPicture::kQuad);
      TAVKeptPicture &kept = *document->redraw.viewer;
      if (version && TAV_canKeepPictures() && TAV_windowRectOf(TAVRect_create(0, 0, w, h), rect)) {
        TAV_appendKey(key, &picture.texture, 1);
        TAV_appendKey(key, &version, 1);
        TAV_appendKey(key, &picture.reflect, 1);
        TAV_appendPlacementKey(key);
        if (kept.putBack(key, rect)) break;
      } else {
        kept.invalidate();
      }
      draw_play_texture(picture, area);
      if (!key.empty()) kept.drawn(key, rect);
      break;
    }
    case TAV_EVENT_MOUSE_DBL:
      if (document->playback.currentFrame) TAV_openFrameEditor(document, 0);
      break;
    default:
      break;
  }
}

static void format_time(char *out, size_t size, int ms) {
  if (ms < 0) ms = 0;
  snprintf(out, size, "%02d:%02d.%02d", ms / 60000, (ms / 1000) % 60, (ms % 1000) / 10);
}

int TAV_shownFrameNumber(TAVDocument *document) {
  TAVClip *root = tl::root(document);
  if (!root || !root->firstFrame) return -1;
  const int t = document->timeline.currentTime;
  int start = 0, number = 0;
  for (TAVFrame *f = root->firstFrame; f->next; f = f->next, ++number) {
    if (t < start + f->visibleTime) return number;
    start += f->visibleTime;
  }
  return number;
}

void TAV_infoAreaText(TAVDocument *document, char *frames, size_t framesSize, char *times,
                      size_t timesSize) {
  int count = tl::frameCount(document);
  if (count > 0)
    snprintf(frames, framesSize, "%d/%d frames", TAV_shownFrameNumber(document) + 1, count);
  else
    snprintf(frames, framesSize, "0/0 frames");
  int runtime = document->project ? document->project->runtime : 0;
  if (runtime == 0) {
    snprintf(times, timesSize, "00:00.00/00:00.00");
    return;
  }
  char a[32], b[32];
  format_time(a, sizeof a, document->timeline.currentTime);
  format_time(b, sizeof b, runtime);
  snprintf(times, timesSize, "%s/%s", a, b);
}

void InfoAreaCallback(TAVView *view, TAVEvent *event) {
  shared_handler(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  TAVDocument *document = event->document;
  char frames[64], times[64];
  TAV_infoAreaText(document, frames, sizeof frames, times, sizeof times);
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0.1f, 0.1f, 0.1f, 1);
  glPushMatrix();
  glTranslatef(20, 16, 0);
  glScalef(0.8f, 0.8f, 1);
  glPrint(document->font, "%s", frames);
  glPopMatrix();
  glPushMatrix();
  glTranslatef(20, 0, 0);
  glScalef(0.8f, 0.8f, 1);
  glPrint(document->font, "%s", times);
  glPopMatrix();
  glColor4f(1, 1, 1, 1);
}

// The part every labelled control of the shared frame handles alike: its help text once
// awake, and the context help as the mouse comes and goes.
static void help_events(TAVView *view, TAVEvent *event, const char *help) {
  shared_handler(view, event);
  switch (event->code) {
    case TAV_EVENT_AWAKE: set_help(view, help); break;
    case TAV_EVENT_MOUSE_ENTER: case TAV_EVENT_MOUSE_EXIT: TAVDocument_contextHelpEvent(view, event); break;
    default: break;
  }
}

// A button that looks greyed while `usable` says no. Returns 1 for a click, which the
// caller acts on (a greyed button still gets its clicks; each caller checks what it needs).
static int transport_button(TAVView *view, TAVEvent *event, const char *help, int (*usable)(TAVDocument *)) {
  help_events(view, event, help);
  TAVDocument *document = event->document;
  if (event->code == TAV_EVENT_DRAW) {
    if (!usable(document)) draw_disabled(document, view);
  }
  return event->code == TAV_EVENT_CLICK;
}

static void show_and_select(TAVDocument *document, int n) {
  FrameControl(document, 1, n);
  select_current(document);
}

void FirstFrameCallback(TAVView *view, TAVEvent *event) {
  if (!transport_button(view, event, "go to first frame", has_media)) return;
  TAVDocument *document = event->document;
  if (!document->project) return;
  tl::stopTimelapse(document);
  TAVDocument_stopPlayback(document);
  if (TAVMovie *movie = tl::movie(document)) TAVMovie_setTime(movie, 0);
  if (tl::frameCount(document) > 0) {
    show_and_select(document, 0);
    int runtime = document->project->runtime;
    document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
    if (document->timeline.visibleTimeRange == 0) document->timeline.visibleTimeRange = 1;
    document->timeline.visibleTimeStart = 0;
    document->timelineSlider.position = 0;
  }
  TAVDocument_setCurrentTime(document, 0);
}

void LastFrameCallback(TAVView *view, TAVEvent *event) {
  if (!transport_button(view, event, "go to last frame", has_media)) return;
  TAVDocument *document = event->document;
  if (!document->project) return;
  tl::stopTimelapse(document);
  TAVDocument_stopPlayback(document);
  int runtime = document->project->runtime;
  if (TAVMovie *movie = tl::movie(document)) TAVMovie_setTime(movie, TAVMovie_duration(movie));
  int n = tl::frameCount(document);
  if (n == 0) {
    TAVDocument_setCurrentTime(document, runtime);
    return;
  }
  show_and_select(document, n);
  float pv = document->timelineScale.percentVisible;
  document->timeline.visibleTimeRange = (int)(runtime * pv);
  if (document->timeline.visibleTimeRange == 0) document->timeline.visibleTimeRange = 1;
  int left = runtime - document->timeline.visibleTimeRange;
  document->timeline.visibleTimeStart = left > 0 ? left : 0;
  document->timelineSlider.position = 1 - pv;
}

// The play button's click and the capture screen's Return key.
void TAVDocument_playPause(TAVDocument *document) {
  tl::stopTimelapse(document);
  TAVSoundAPI *sound = &document->sound_api;
  if (sound->isRecording) {
    if (sound->stopRecording) sound->stopRecording(sound->soundreference);
    sound->isRecording = false;
    sound->recordedSound = true;
    TAVDocument_setCurrentTime(document, 0);
  }
  if (!document->project) return;
  TAVMovie *movie = tl::movie(document);
  if (!document->playback.playing) {
    TAVClip *root = tl::root(document);
    int runtime = document->project->runtime;
    int last = root && root->lastFrame ? root->lastFrame->visibleTime : 0;
    if (document->timeline.currentTime >= runtime - last) {
      FrameControl(document, 1, 0);
      if (movie) TAVMovie_setTime(movie, 0);
    }
    document->playback.playing = 1;
    tl::request(document, TAV_REQUEST_PLAYBACK_TIMER, nullptr);
    if (movie) TAVMovie_start(movie);
  } else {
    TAVDocument_stopPlayback(document);
  }
}

// While the movie plays the play button shows its pause picture, the screen's active
// texture; 0 for none. (With nothing to play the button shows its greyed look instead.)
static uint32_t pause_picture(TAVDocument *document) {
  if (!document->playback.playing) return 0;
  uint32_t active = 0;
  if (!TAVGlobal_interfaceTextures(document->currentInterface, nullptr, &active, nullptr)) return 0;
  return active;
}

// The usual greyed look is the pressed picture, which for this button is the pause look
// ("playing"); with nothing to play it shows its play look faded into the panel instead.
static void draw_disabled_play(TAVDocument *document, TAVView *view) {
  const int tab = disabled_look_interface(document);
  uint32_t normal = 0;
  if (tab < 0 || !TAVGlobal_interfaceTextures(tab, &normal, nullptr, nullptr)) return;
  DrawViewIn(normal, view);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0.957f, 0.945f, 0.918f, 0.55f);
  glRectf(0, 0, view->frame.width, view->frame.height);
  glColor4f(1, 1, 1, 1);
}

void PlayPauseCallback(TAVView *view, TAVEvent *event) {
  TAVDocument *document = event->document;
  help_events(view, event, "play/pause project");
  if (event->code == TAV_EVENT_CLICK) {  // a greyed button still gets its click
    TAVDocument_playPause(document);
    return;
  }
  if (event->code != TAV_EVENT_DRAW) return;
  if (!has_media(document)) {
    draw_disabled_play(document, view);
    return;
  }
  if (const uint32_t active = pause_picture(document)) DrawViewIn(active, view);
}

static int can_delete(TAVDocument *document) {
  return (tl::frameCount(document) > 0 && document->timeline.selectionRange >= 1) ||
         document->timeline.audioSelection != 0;
}

void DeleteSelectionButtonCallback(TAVView *view, TAVEvent *event) {
  if (!transport_button(view, event, "delete selected frames", can_delete)) return;
  TAVDocument *document = event->document;
  tl::stopTimelapse(document);
  TAVDocument_stopPlayback(document);
  if (can_delete(document)) {
    document->timeline.audioSelection = 0;
    tl::request(document, TAV_REQUEST_DELETE_WARNING, &document->deleteFlag);
  }
}

static int can_edit(TAVDocument *document) {
  TAVClip *root = tl::root(document);
  return root && root->firstFrame && (document->preferences.enabledTabs & TAV_TAB_FRAME_EDIT);
}

void EditFrameButtonCallback(TAVView *view, TAVEvent *event) {
  if (!transport_button(view, event, "edit the current frame (or double click the frame)", can_edit)) return;
  TAVDocument *document = event->document;
  if (can_edit(document) && document->lastClicked != TAV_CLICKED_FRAME_EDIT) {
    document->lastClicked = TAV_CLICKED_FRAME_EDIT;
    BeginTransition(TAV_INTERFACE_FRAME_EDIT, document, TAV_TRANSITION_SLIDE_DOWN);
  }
}

// ---- frame rate ----

// A slider knob: three concentric discs. Their corners are worked out once, on the unit
// circle, and each disc goes out as one vertex array under the knob's own translation and scale.
enum { kKnobCorners = 360 };

static const float *knob_circle(void) {
  static float corners[kKnobCorners][2];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < kKnobCorners; ++i) {
      double a = i * 2 * M_PI / kKnobCorners;
      corners[i][0] = (float)cos(a);
      corners[i][1] = (float)sin(a);
    }
    made = true;
  }
  return &corners[0][0];
}

static void draw_knob(float x, float y, float scale, float rimGrey = 0.5f, float centreGrey = 0.5f) {
  static const float radius[3] = {1.2f, 1.0f, 0.5f};
  const float grey[3] = {rimGrey, 0.9f, centreGrey};
  glDisable(GL_TEXTURE_RECTANGLE);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, knob_circle());
  for (int k = 0; k < 3; ++k) {
    glColor4f(grey[k], grey[k], grey[k], 1);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(radius[k] * scale, radius[k] * scale, 1);
    glDrawArrays(GL_POLYGON, 0, kKnobCorners);
    glPopMatrix();
  }
  glPopClientAttrib();
  glColor4f(1, 1, 1, 1);
}

void TAV_drawSliderKnob(float x, float y, float scale) { draw_knob(x, y, scale); }
void TAV_drawSliderKnobShaded(float x, float y, float scale, float centreGrey) {
  draw_knob(x, y, scale, 0.5f, centreGrey);
}
void TAV_drawSliderKnobRims(float x, float y, float scale, float rim) { draw_knob(x, y, scale, rim, rim); }

static void slider_rate(TAVDocument *document, float x) {
  if (!document->project) return;
  document->project->modified = 1;
  TAVDocument_stopPlayback(document);
  float fraction = x / 160.0f;
  fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  updateFramerate(document, (float)(rint(fraction * 300) / 10));
}

// Where the frame-rate slider's knob sits along its 160 units.
static float rate_knob_x(const TAVDocument *document) { return document->framerateControl.position * 160; }

void FramerateSliderCallback(TAVView *view, TAVEvent *event) {
  help_events(view, event, "adjust overall framerate of movie");
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_DRAW: draw_knob(rate_knob_x(document), 7, 5); break;
    case TAV_EVENT_MOUSE_DOWN: slider_rate(document, event->x); break;
    case TAV_EVENT_MOUSE_DRAG: {
      TAVView *root = document->rootView;
      if (root && root->mouseView == view) slider_rate(document, event->x);
      break;
    }
    default: break;
  }
}

// What the field shows: the text being typed, with the caret in its visible half of each
// two seconds, while it has the key focus; the current clip's rate otherwise.
struct RateField {
  char text[48];
  bool caret;
};

static RateField rate_field(TAVDocument *document, const TAVView *view) {
  RateField field = {{0}, false};
  if (document->keyFocusView == view) {
    snprintf(field.text, sizeof field.text, "%s", document->framerateControl.rateString);
    field.caret = (int)floor(TAVDocument_now()) % 2 == 1;
  } else {
    TAVClip *clip = tl::current(document);
    snprintf(field.text, sizeof field.text, "%.1f", clip ? clip->framerate : 0.0f);
  }
  return field;
}

void FramerateDisplayCallback(TAVView *view, TAVEvent *event) {
  help_events(view, event, "overall movie framerate (click to edit)");
  TAVDocument *document = event->document;
  char *text = document->framerateControl.rateString;
  const size_t capacity = sizeof document->framerateControl.rateString;
  switch (event->code) {
    case TAV_EVENT_AWAKE: TAVScreen_setText(&view->title, "fps"); break;
    case TAV_EVENT_DRAW: {
      const RateField field = rate_field(document, view);
      TAV_drawFieldText(document->font, field.text, field.caret);
      glColor4f(0, 0, 0, 1);
      glPushMatrix();
      glTranslatef(46, 4, 0);
      glPrint(document->font, "fps");
      glPopMatrix();
      glColor4f(1, 1, 1, 1);
      break;
    }
    case TAV_EVENT_CLICK:
      if (!document->project) break;
      document->project->modified = 1;
      TAVDocument_stopPlayback(document);
      RequestKeyFocus(document, view);
      break;
    case TAV_EVENT_FOCUS_GAINED: text[0] = 0; break;
    case TAV_EVENT_FOCUS_LOST:
      if (text[0] && document->project) updateFramerate(document, (float)atof(text));
      text[0] = 0;
      break;
    case TAV_EVENT_KEY_DOWN:
      // Five characters commit by themselves.
      if (TAV_fieldKey(text, capacity, event->key)) ReleaseKeyFocus(document, view);
      break;
    default: break;
  }
}
