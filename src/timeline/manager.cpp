// The timeline manager tab: the selection's properties, its duration controls (minus, plus,
// the duration field and reset), grouping, duplicating and reversing frames, fitting the movie
// to the audio, duplicating audio tracks, and the template buttons. The duration field also
// sits in the frame editor, where it shows and re-times the frame being edited.

#include "timeline/manager.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "document/document.h"
#include "document/screens.h"
#include "frameedit/draw.h"
#include "gui/gui.h"
#include "project/project_import.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline/timeline_internal.h"
#include "project/undo_document.h"

enum { kKeyLeft = 2, kKeyRight = 3, kKeyDelete = 127 };

// ---- what the controls act on ----

static int has_frames(TAVDocument *document) {
  TAVClip *root = tl::root(document);
  return root && root->firstFrame && root->frameCount > 0;
}

static int has_selection(TAVDocument *document) {
  return has_frames(document) && document->timeline.selectionStart >= 0 &&
         document->timeline.selectionRange > 0;
}

static int has_audio(TAVDocument *document) {
  TAVProject *project = document->project;
  return project && project->movie && project->movie->firstTrack;
}

// A run of frames and their length together, ms.
struct FrameRun {
  int start, count, duration;
};

// The selection, its length summed afresh from the frames.
static FrameRun selection_run(TAVDocument *document) {
  if (!has_selection(document)) return {0, 0, 0};
  TAVDocument_updateSelectionTimes(document);
  return {document->timeline.selectionStart, document->timeline.selectionRange,
          document->timeline.selectionDuration};
}

// The duration field stands for the selection on the tab, and in the frame editor for the
// frame being edited, which is what it shows there.
static FrameRun field_run(TAVDocument *document) {
  if (document->currentInterface != TAV_INTERFACE_FRAME_EDIT) return selection_run(document);
  TAVFrame *frame = document->playback.currentFrame;
  if (!has_frames(document) || !frame || document->playback.currentFrameNumber < 0) return {0, 0, 0};
  return {document->playback.currentFrameNumber, 1, frame->visibleTime};
}

// The frame period the re-timing measures frames in: the current clip's.
static double scaling_period(TAVDocument *document) {
  TAVClip *clip = tl::current(document);
  double rate = clip && clip->framerate > 0 ? clip->framerate : 10;
  return 1000.0 / rate;
}

// The re-timing multiplies each frame's kept ratio to the frame period, which it works out
// once. These controls re-time frames from their durations as they stand, so the ratio is set
// from them first, nudged up a billionth so that truncation never lands a millisecond short.
static void set_ratios_from_durations(TAVDocument *document, int start, int count) {
  const double period = scaling_period(document);
  TAVFrame *f = tl::frameAt(document, start);
  for (int i = 0; i < count && f; ++i, f = f->next) f->frameRatio = f->visibleTime / period * (1 + 1e-9);
}

static void retime(TAVDocument *document, FrameRun run, double factor) {
  document->project->modified = 1;
  TAVDocument_stopPlayback(document);
  set_ratios_from_durations(document, run.start, run.count);
  TAVDocument_scaleFramesDuration(document, run.start, run.count, factor);
  // Left unknown, so that a later change of frame rate measures from the new durations.
  TAVFrame *f = tl::frameAt(document, run.start);
  for (int i = 0; i < run.count && f; ++i, f = f->next) f->frameRatio = 0;
}

void TAV_stepSelectionDuration(TAVDocument *document, int direction) {
  const FrameRun run = selection_run(document);
  if (run.count <= 0 || run.duration <= 0) return;
  const double n = run.count, d = run.duration;
  const double factor = direction < 0 ? (n * 967 * ((d - 10) / 1000) - n * 33) / d
                                      : (n * 33 + n * 967 * ((d + 10) / 1000)) / d;
  retime(document, run, factor);
}

void TAV_setFieldDuration(TAVDocument *document, double seconds) {
  const FrameRun run = field_run(document);
  if (run.count <= 0 || run.duration <= 0) return;
  retime(document, run, seconds * 1000 / run.duration);
}

// Unlike the frame editor's reset (a fixed 100 ms), this one follows the movie's frame rate.
void TAV_resetSelectionDuration(TAVDocument *document) {
  const FrameRun run = selection_run(document);
  if (run.count <= 0) return;
  TAVClip *root = tl::root(document);
  const double period = 1000.0 / (root->framerate > 0 ? root->framerate : 10);
  document->project->modified = 1;
  TAVDocument_stopPlayback(document);
  for (int i = run.start; i < run.start + run.count; ++i) {
    TAVFrame *f = tl::frameAt(document, i);
    if (!f || f->visibleTime <= 0) continue;
    set_ratios_from_durations(document, i, 1);
    TAVDocument_scaleFramesDuration(document, i, 1, period / f->visibleTime);
    // The frame is one period now, and stays one through later changes of rate.
    f->frameRatio = period / scaling_period(document);
  }
}

// ---- fit to audio, duplicate audio ----

// The track that ends last. The scan stops after the first selected track and the one after
// it; on equal ends the earlier track wins.
static TAVTrack *last_ending_track(TAVProject *project) {
  TAVTrack *picked = nullptr;
  long best = 0;
  bool selectedSeen = false;
  for (TAVTrack *t = project->movie->firstTrack; t; t = t->next) {
    const long end = (long)t->startTime + t->duration;
    if (!picked || end > best) {
      picked = t;
      best = end;
    }
    if (selectedSeen) break;
    if (t->selected) selectedSeen = true;
  }
  return picked;
}

void TAV_fitMovieToAudio(TAVDocument *document) {
  if (!has_audio(document) || !has_frames(document)) return;
  TAVTrack *track = last_ending_track(document->project);
  const double end = (double)track->startTime + track->duration;
  SelectAllFrames(document);
  const double total = document->timeline.selectionDuration;
  // Within 2 ms the movie already fits; a track of no length gives no rate to aim at.
  if (end > 0 && total > 0 && (end > total || end < total - 2)) {
    TAVClip *clip = tl::current(document);
    const double rate = clip->framerate > 0 ? clip->framerate : 10;
    updateFramerate(document, (float)(rate / (end / total)));
  }
  SelectAllFrames(document);  // again, over the new durations
}

void TAV_duplicateSelectedAudio(TAVDocument *document) {
  TAVProject *project = document->project;
  if (!has_audio(document) || document->timeline.audioSelection <= 0) return;
  TAVProjectMovie *movie = project->movie;
  // Copies go to the end of the list; the scan stops before them.
  TAVTrack *lastSource = movie->lastTrack;
  for (TAVTrack *t = movie->firstTrack; t; t = t->next) {
    if (t->selected == 1) {
      char path[1024];
      snprintf(path, sizeof path, "%s/Audio/%s", project->path, t->fileName);
      TAVTrack *before = movie->lastTrack;
      if (TAVDocument_importAudio(document, path) && movie->lastTrack != before) {
        TAVTrack *copy = movie->lastTrack;
        copy->frontOffset = t->frontOffset;
        copy->backOffset = t->backOffset;
        copy->duration = t->duration;
        copy->backgroundFlag = t->backgroundFlag;
        copy->startTime = t->startTime + t->duration;
        copy->selected = 0;
        TAVProject_setTrackVolume(project, copy, t->volume);
        TAVProject_updateTrackPlacement(project, copy);
      } else {
        fprintf(stderr, "manager: cannot copy the audio track %s\n", t->fileName);
      }
    }
    if (t == lastSource) break;
  }
  project->modified = 1;
}

// ---- delete ----

void TAV_managerDeleteKey(TAVDocument *document) {
  if (!document->project) return;
  const int frames = has_selection(document) ? document->timeline.selectionRange : 0;
  // Nothing picked: nothing to delete (and no tearing sound).
  if (frames == 0 && document->timeline.audioSelection == 0) return;
  if (frames > 1 && document->deleteFlag)
    TAVDocument_request(document, TAV_REQUEST_DELETE_WARNING, &document->deleteFlag);
  else
    TAVDocument_deleteSelection(document);
}

// ---- read-outs ----

void TAV_managerReadout(TAVDocument *document, int which, char *out, size_t size) {
  if (!size) return;
  if (!has_selection(document)) {
    snprintf(out, size, "-");
    return;
  }
  const int start = document->timeline.selectionStart, range = document->timeline.selectionRange;
  switch (which) {
    case TAV_READOUT_FRAMES: snprintf(out, size, "%u - %u", (unsigned)start + 1, (unsigned)(start + range)); break;
    case TAV_READOUT_START: snprintf(out, size, "%.2f", document->timeline.selectionStartTime / 1000.0); break;
    default: snprintf(out, size, "%.2f", document->timeline.selectionDuration / 1000.0); break;
  }
}

// ---- views ----

static void print_plain(FTGLfont **font, const char *text) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  glPrint(font, "%s", text);
  glColor4f(1, 1, 1, 1);
}

static void print_title(TAVDocument *document, TAVView *view, int centred) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glPrintTitle(document->font, view, centred);
  glColor4f(1, 1, 1, 1);
}

// A heading or label: its artwork and its title, set once awake.
static void label(TAVView *view, TAVEvent *event, const char *title, int centred) {
  StandardTimelineManagerViewCallback(view, event);
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->title, title);
  else if (event->code == TAV_EVENT_DRAW) print_title(event->document, view, centred);
}

static void readout(TAVView *view, TAVEvent *event, int which) {
  StandardTimelineManagerViewCallback(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  char text[64];
  TAV_managerReadout(event->document, which, text, sizeof text);
  print_plain(event->document->font, text);
}

// How a button of the tab looks and what it says.
struct Button {
  const char *title;             // set once awake; NULL for none
  const char *help;              // context help
  int (*usable)(TAVDocument *);  // greyed while this says no
  int showTitle;                 // 1: the title is printed, centred
};

// The artwork, the texts, the context help and the greyed look. Returns 1 for a click while
// the button is usable.
static int button(TAVView *view, TAVEvent *event, const Button &b) {
  StandardTimelineManagerViewCallback(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_AWAKE:
      if (b.title) TAVScreen_setText(&view->title, b.title);
      TAVScreen_setText(&view->contextHelp, b.help);
      break;
    case TAV_EVENT_MOUSE_ENTER:
    case TAV_EVENT_MOUSE_EXIT: TAVDocument_contextHelpEvent(view, event); break;
    case TAV_EVENT_DRAW:
      if (!b.usable(document)) DrawDisabled(TAV_ARTWORK_MANAGER, view);
      if (b.showTitle) print_title(document, view, 1);
      break;
    case TAV_EVENT_CLICK: return b.usable(document);
    default: break;
  }
  return 0;
}

static int frames_and_selection(TAVDocument *document) { return has_selection(document); }
static int audio_selected(TAVDocument *document) { return document->timeline.audioSelection >= 1; }
static int can_copy(TAVDocument *document) {
  return document->timeline.selectionRange >= 1 && tl::frameCount(document) > 0;
}
static int can_reverse(TAVDocument *document) { return document->timeline.selectionRange >= 2; }

void RootTimelineManagerViewCallback(TAVView *view, TAVEvent *event) {
  StandardTimelineManagerViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
  if (event->code != TAV_EVENT_KEY_DOWN) return;
  TAVDocument *document = event->document;
  switch (event->key) {
    case kKeyDelete: TAV_managerDeleteKey(document); break;
    case kKeyRight: nextFrame(document); break;
    case kKeyLeft: prevFrame(document); break;
    default: break;
  }
}

void BatchTemplateBtnCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {"apply", "apply the saved drawing template to all selected frames",
                           frames_and_selection, 1};
  if (button(view, event, b)) BatchApply(event->document);
}

void SaveTemplateCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {"set", "save current drawing edits as template", frames_and_selection, 1};
  if (button(view, event, b)) SaveTemplate(event->document);
}

void SelectionDurationMinusCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {"minus", "Decrease Current Frame RunTime", frames_and_selection, 0};
  if (button(view, event, b)) TAV_stepSelectionDuration(event->document, -1);
}

void SelectionDurationPlusCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {"plus", "Increase Current Frame RunTime", frames_and_selection, 0};
  if (button(view, event, b)) TAV_stepSelectionDuration(event->document, 1);
}

void ResetDurationBtnCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {"reset", "reset selected frames to match overall framerate", frames_and_selection, 1};
  if (button(view, event, b)) {
    TAVDocument_beginStep(event->document, "Reset Duration");
    TAV_resetSelectionDuration(event->document);
    TAVDocument_endStep(event->document);
  }
}

void TimelineGroupToClipButtonCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {nullptr, "group frames to clip", frames_and_selection, 0};
  if (button(view, event, b)) groupClip(event->document);
}

void TimelineUngroupClipButtonCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {nullptr, "ungroup clip to frames", frames_and_selection, 0};
  if (button(view, event, b)) ungroupClip(event->document);
}

void TimelineFitToAudioButtonCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {nullptr, "adjust movie duration to match audio duration", has_audio, 0};
  if (button(view, event, b)) {
    TAVDocument_beginStep(event->document, "Fit to Audio");
    TAV_fitMovieToAudio(event->document);
    TAVDocument_endStep(event->document);
  }
}

void TimelineDuplicateAudioButtonCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {nullptr, "duplicate selected audio tracks", audio_selected, 0};
  if (button(view, event, b)) {
    TAVDocument_beginStep(event->document, "Duplicate Sound");
    TAV_duplicateSelectedAudio(event->document);
    TAVDocument_endStep(event->document);
  }
}

void CopyFrameButtonCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {nullptr, "duplicate selection", can_copy, 0};
  if (!button(view, event, b)) return;
  TAVDocument_stopPlayback(event->document);
  TAVDocument_copyFrames(event->document);
}

void ReverseFrameOrderButtonCallback(TAVView *view, TAVEvent *event) {
  static const Button b = {nullptr, "reverse frame ordering", can_reverse, 0};
  if (button(view, event, b)) ReverseFrameOrder(event->document);
}

void SelectionPropertiesLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "selection properties", 0); }
void SelectionFrameRangeLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "frame range:", 0); }
void SelectionStartTimeLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "start time:", 0); }
void SelectionDurationLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "duration:", 0); }
void TemplateLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "templates", 1); }
void FrameDurationLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "frame duration", 1); }

void ManagerFrameRangeCallback(TAVView *view, TAVEvent *event) { readout(view, event, TAV_READOUT_FRAMES); }
void ManagerStartTimeCallback(TAVView *view, TAVEvent *event) { readout(view, event, TAV_READOUT_START); }
void ManagerDurationCallback(TAVView *view, TAVEvent *event) { readout(view, event, TAV_READOUT_DURATION); }

// ---- the duration field ----

// Which screen's artwork the field is drawn with.
static int field_look(const TAVDocument *document) {
  return document->currentInterface == TAV_INTERFACE_FRAME_EDIT ? TAV_ARTWORK_FRAMEEDIT : TAV_ARTWORK_MANAGER;
}

// What the field shows while it is not being typed into, ms.
static int field_shown_duration(TAVDocument *document) {
  if (document->currentInterface == TAV_INTERFACE_TRANSITION) return 0;
  if (document->currentInterface == TAV_INTERFACE_FRAME_EDIT)
    return document->playback.currentFrame ? document->playback.currentFrame->visibleTime : 0;
  return document->timeline.selectionDuration;
}

// Greyed while there is nothing to re-time: no selection, or in the frame editor no frame.
static int field_usable(TAVDocument *document) {
  if (document->currentInterface == TAV_INTERFACE_FRAME_EDIT)
    return has_frames(document) && document->playback.currentFrame;
  return has_selection(document);
}

static void draw_field(TAVView *view, TAVDocument *document) {
  if (!field_usable(document)) {
    DrawDisabled(field_look(document), view);
    return;
  }
  char text[32];
  const bool editing = document->keyFocusView == view;
  if (editing)
    snprintf(text, sizeof text, "%s", document->durationControl.durString);
  else
    snprintf(text, sizeof text, "%.2f", field_shown_duration(document) / 1000.0);
  TAV_drawFieldText(document->font, text, editing && (long)floor(TAVDocument_now()) % 2 == 1);
}

void SelectionDurationCallback(TAVView *view, TAVEvent *event) {
  TAVDocument *document = event->document;
  if (document->currentInterface == TAV_INTERFACE_TRANSITION)
    StandardViewCallback(view, event);
  else if (document->currentInterface == TAV_INTERFACE_FRAME_EDIT)
    StandardFrameEditViewCallback(view, event);
  else
    StandardTimelineManagerViewCallback(view, event);
  char *text = document->durationControl.durString;
  switch (event->code) {
    case TAV_EVENT_AWAKE: TAVScreen_setText(&view->contextHelp, "duration of selected frames (click to edit)"); break;
    case TAV_EVENT_MOUSE_ENTER:
    case TAV_EVENT_MOUSE_EXIT: TAVDocument_contextHelpEvent(view, event); break;
    case TAV_EVENT_DRAW: draw_field(view, document); break;
    case TAV_EVENT_CLICK:
      if (!field_usable(document)) break;
      document->project->modified = 1;
      TAVDocument_stopPlayback(document);
      RequestKeyFocus(document, view);
      break;
    case TAV_EVENT_FOCUS_GAINED: text[0] = 0; break;
    case TAV_EVENT_FOCUS_LOST:
      if (text[0]) TAV_setFieldDuration(document, atof(text));
      text[0] = 0;
      break;
    case TAV_EVENT_KEY_DOWN:
      // Five characters commit by themselves.
      if (TAV_fieldKey(text, sizeof document->durationControl.durString, event->key))
        ReleaseKeyFocus(document, view);
      break;
    default: break;
  }
}
