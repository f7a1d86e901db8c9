// The frame editor: a 640 x 480 viewer of one frame with its drawing layer, and around it the
// tools, the palette, the brush width and fill, chroma keying with its key colour, range and
// background, mirror and flip, the frame's display time, the neighbouring frames, the drawing
// template, and undo, redo, revert and done. Everything drawn or changed goes through the
// drawing engine (draw.h) and the chroma keyer (image/chromakey.h).

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "document/document.h"
#include "document/screens.h"
#include "frameedit/draw.h"
#include "frameedit/frameedit.h"
#include "gui/gl_helpers.h"
#include "gui/gui.h"
#include "image/chromakey.h"
#include "media/movie.h"
#include "project/project.h"
#include "timeline/frame_operations.h"
#include "timeline/manager.h"
#include "timeline/timeline.h"

// Turns view events into changes of the session's fields and into calls to the drawing engine.
// Every callback runs the standard view behaviour first and then looks at the event code: clicks
// and drags change state, draw events show it. The tool, colour, width and fill chosen by the
// buttons stay in frameEdit until the viewer's mouse handler combines them with two points, (x, y)
// and (mouseX, mouseY), and hands them over as an action. Actions are written to the history file,
// whose read position is also the undo position, so code that peeks into that file must put the
// position back.
enum { kKeyDelete = 127 };

// Reads the session's switch, not the frame's chromaEnable. InitDraw copies the frame's flag into
// this one, and TAVFrameEdit_setChroma keeps the two in step while the session runs.
static int chroma_on(const TAVDocument *document) { return document->chroma.enabled != 0; }

static int clip_has_frames(const TAVDocument *document) {
  const TAVProject *project = document->project;
  return project && project->currentClip && project->currentClip->firstFrame &&
         project->currentClip->frameCount > 0;
}

// ---- shared looks ----

static void draw_skin(TAVView *view, int which) {
  uint32_t normal = 0, active = 0, hover = 0;
  if (!TAVGlobal_interfaceTextures(TAV_INTERFACE_FRAME_EDIT, &normal, &active, &hover)) return;
  DrawViewIn(which == 1 ? active : normal, view);
  glDisable(GL_TEXTURE_RECTANGLE);
}

static void draw_active(TAVView *view) { draw_skin(view, 1); }

// The normal picture under grey 0.5 at half opacity: a control that needs keying while it is off.
static void draw_unavailable(TAVView *view, float w, float h) {
  draw_skin(view, 0);
  // Needed although draw_skin does the same at its end: it returns before that when there are no
  // interface textures, and the grey rectangle must not be textured.
  glDisable(GL_TEXTURE_RECTANGLE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
  glRectf(0, 0, w, h);
  // The current colour is global GL state and tints textures drawn later, so it goes back to
  // opaque white.
  glColor4f(1, 1, 1, 1);
}

// Takes a colour as 0x00RRGGBB, the form used in frameEdit.color and in history records: 0xFF8000
// becomes red 1, green 128/255 = 0.502, blue 0.
static void set_colour(int rgb, float alpha = 1) {
  glColor4f(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha);
}

// Artwork, title and help text: what every view of the tab starts with.
static void common(TAVView *view, TAVEvent *event, const char *title, const char *help) {
  StandardFrameEditViewCallback(view, event);
  switch (event->code) {
    case TAV_EVENT_AWAKE:
      if (title) TAVScreen_setText(&view->title, title);
      if (help) TAVScreen_setText(&view->contextHelp, help);
      break;
    case TAV_EVENT_MOUSE_ENTER:
    case TAV_EVENT_MOUSE_EXIT:
      if (help) TAVDocument_contextHelpEvent(view, event);
      break;
    default: break;
  }
}

static void print_title(TAVDocument *document, TAVView *view) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  glPrintTitle(document->font, view, 1);
  glColor4f(1, 1, 1, 1);
}

static void label(TAVView *view, TAVEvent *event, const char *title) {
  common(view, event, title, nullptr);
  if (event->code == TAV_EVENT_DRAW) print_title(event->document, view);
}

// A button with a title printed over its artwork; 1 for a click.
static int titled_button(TAVView *view, TAVEvent *event, const char *title, const char *help) {
  common(view, event, title, help);
  if (event->code == TAV_EVENT_DRAW) print_title(event->document, view);
  return event->code == TAV_EVENT_CLICK;
}

// The root view remembers which view holds the mouse. Comparing with it keeps a drag that began
// elsewhere from moving a slider it happens to cross.
static int holds_press(TAVDocument *document, TAVView *view) {
  return document->rootView && document->rootView->mouseView == view;
}

// A slider's mouse: the press, and drags while it holds the press.
static int slider_moves(TAVView *view, TAVEvent *event) {
  return event->code == TAV_EVENT_MOUSE_DOWN ||
         (event->code == TAV_EVENT_MOUSE_DRAG && holds_press(event->document, view));
}

static float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// ---- undo, redo, keys ----

void TAVFrameEdit_undo(TAVDocument *document) {
  // TAVDraw_undo replays the history even when there is nothing to undo, and that replay loads the
  // frame's picture into the editor buffers. Without an open session none of this may happen.
  if (TAVDraw_sessionOpen(document)) TAVDraw_undo(document);
}

void TAVFrameEdit_redo(TAVDocument *document) {
  if (TAVDraw_sessionOpen(document)) TAVDraw_redo(document);
}

// The history's position is just past the last live record; an undone one follows it.
int TAVFrameEdit_canUndo(const TAVDocument *document) {
  // The position counts the live bytes: after two live records it is 64, and below 32 there is no
  // whole record to step back over. Asking does not move it.
  FILE *f = document->frameEdit.HistoryHandle;
  return f && ftell(f) >= TAV_HISTORY_RECORD_BYTES;
}

// Peeks at the status word of the record that follows the position. An end marker (170), a live
// record or the end of the file all mean there is nothing to redo.
int TAVFrameEdit_canRedo(const TAVDocument *document) {
  FILE *f = document->frameEdit.HistoryHandle;
  if (!f) return 0;
  long pos = ftell(f);
  uint8_t word[4];
  bool got = fread(word, 1, 4, f) == 4;
  // The position has to return to where it was, even after a failed read. Left four bytes further
  // on, the next record would be written out of step with the 32-byte layout and replay would
  // misread it.
  fseek(f, pos, SEEK_SET);
  // Little-endian on disk: an undone record's status word is 255.
  return got && word[0] == TAV_HISTORY_UNDONE && !word[1] && !word[2] && !word[3];
}

// Adds one typed character at the text position. TAVDraw_act does not fit here, because it would
// take both the recorded point and the character from mouseX, which holds the pointer; the code
// comes from the key instead.
static void type_character(TAVDocument *document, int code) {
  auto &e = document->frameEdit;
  // Written before the character is drawn, because DrawCharacter moves e.x and e.y to the next pen
  // position and the record must hold the old one. The code goes in the x2 field, which replay
  // loads into mouseX, where TAVDraw_perform looks for it.
  TAVDraw_writeRecord(document, TAV_DRAW_CHARACTER, e.x, e.y, code, 0, e.lineWidth, e.color);
  DrawCharacter(document, code);
  if (e.drawingTexture && e.drawingWorld) TAV_glUpdateTextureFromGWorld(&e.drawingWorld, e.drawingTexture);
}

void RootFrameEditViewCallback(TAVView *view, TAVEvent *event) {
  StandardFrameEditViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
  if (event->code != TAV_EVENT_KEY_DOWN) return;
  TAVDocument *document = event->document;
  // This test comes before the one for typed keys because 127 also passes key >= 32 and would be
  // recorded as a character. While typing, the key takes back the last character, and the replay
  // leaves e.x and e.y at the end of the remaining text, so the caret steps back too.
  if (event->key == kKeyDelete) TAVFrameEdit_undo(document);
  else if (event->key >= 32 && document->frameEdit.tool == TAV_DRAW_TEXT_START && TAVDraw_sessionOpen(document))
    type_character(document, event->key);
}

// ---- labels ----

void FrameEditFrameNumberCallback(TAVView *view, TAVEvent *event) {
  StandardFrameEditViewCallback(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  TAVDocument *document = event->document;
  const TAVProject *project = document->project;
  int frames = project && project->firstClip ? project->firstClip->frameCount : 0;
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  char text[64];
  // Frame numbers count from 0 inside the program and from 1 on screen: number 4 in a clip of 20
  // reads "frame 5 of 20". The total is that of the first clip, or 0 when there is none.
  snprintf(text, sizeof text, "frame %d of %d", document->playback.currentFrameNumber + 1, frames);
  float w = glStringWidth(document->font, "%s", text);
  glPushMatrix();
  glTranslatef((view->frame.width - w) / 2, 3, 0);
  glPrint(document->font, "%s", text);
  glPopMatrix();
  glColor4f(1, 1, 1, 1);
}

void FrameEditFrameDurationLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "display duration"); }
void FrameEditTemplateLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "templates"); }
void FrameEditToolsLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "tools"); }
void FrameEditColorsLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "colors"); }
void FrameEditChromaLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "chroma key"); }
void FrameEditToolPropertiesLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "tool properties"); }
void FrameEditChromaRangeLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "key range control"); }
void FrameEditFillLabelCallback(TAVView *view, TAVEvent *event) { label(view, event, "fill"); }

// ---- previous, next, display time ----

static void step_frame(TAVDocument *document, int by) {
  if (!clip_has_frames(document)) return;
  FrameControl(document, 2, by);
  // The selection shrinks to the frame just reached, so that whatever works on the selection, such
  // as BatchApply, starts from the frame being shown. Its times are recomputed after both fields
  // are set.
  document->timeline.selectionStart = document->playback.currentFrameNumber;
  document->timeline.selectionRange = 1;
  TAVDocument_updateSelectionTimes(document);
}

void FrameEditFrameForwardCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "go to next frame");
  if (event->code == TAV_EVENT_CLICK) step_frame(event->document, 1);
}

void FrameEditFrameBackCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "go to previous frame");
  if (event->code == TAV_EVENT_CLICK) step_frame(event->document, -1);
}

// The display time a press at x along the slider's 158 units asks for, ms.
static int display_time_at(float x) {
  // x = 79 gives 0.5 and so 500 ms. Anything below 1.58 units, including a drag past the left end,
  // gives 10, and a drag past the right end gives 1000.
  float v = x / 158.0f;
  if (v > 1) return 1000;
  if (v < 0.01f) return 10;
  return (int)(v * 1000);
}

void FrameEditFrameDurationSliderCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "adjust frame duration");
  TAVDocument *document = event->document;
  TAVFrame *frame = document->playback.currentFrame;
  if (event->code == TAV_EVENT_DRAW) {
    // A frame shown longer than 1000 ms keeps the knob at the right end, and without a frame it
    // rests at the left.
    float v = frame ? clamp01(frame->visibleTime / 1000.0f) : 0;
    TAV_drawSliderKnob(v * 158, 7, 4);
  } else if (slider_moves(view, event) && frame && document->project) {
    frame->frameRatio = 0;
    // Re-timed through the duration field's own rule, which keeps the program's 33..1000 ms.
    TAV_setFieldDuration(document, display_time_at(event->x) / 1000.0);
    document->project->modified = 1;
  }
}

// Gives the current frame a display time of 100 ms and carries the difference through every total
// that includes it, then swaps the frame's span in the movie track. A frame of 250 ms gives diff =
// -150, which is added to the clip and project runtimes alike.
void TAVFrameEdit_resetDuration(TAVDocument *document) {
  TAVProject *project = document->project;
  TAVFrame *frame = document->playback.currentFrame;
  if (!project || !frame) return;
  const int t = GetFrameStartTime(document, document->playback.currentFrameNumber);
  const int old = frame->visibleTime, now = 100;  // whatever the frame rate
  const int diff = now - old;
  frame->visibleTime = now;
  frame->frameRatio = 0;
  // A frame with a non-zero clip id also counts in that clip's own runtime. The lookup makes that
  // clip current so its runtime can be changed, and afterwards clip 0 is made current. With id 0
  // only the totals below change.
  if (frame->clip_id != 0 && TAVProject_gotoClipID(project, frame->clip_id)) {
    project->currentClip->runtime += diff;
    TAVProject_gotoClipID(project, 0);
  }
  if (project->firstClip) project->firstClip->runtime += diff;
  project->runtime += diff;
  TAVMovieTrack *track = project->movie ? project->movie->videoTrack : nullptr;
  // With diff at 0 the track already has a span of the right length, so it is left alone.
  if (track && diff) {
    // The old span goes first, with its old length, and the new one is put in at the same start.
    // Deleting with the new length would cut into the next frame or leave part of this one behind.
    TAVMovieTrack_deleteSegment(track, t, old);
    // A frame whose picture is already in the movie's media reuses it at the new length, so
    // nothing is encoded again. A negative media time means there is none, and empty time then
    // keeps the later frames in their places.
    if (frame->QTMediaTime >= 0) TAVMovieTrack_insertMediaSpan(track, t, frame->QTMediaTime, now);
    else TAVMovieTrack_insertEmptyTime(track, t, now);
  }
  TAVDocument_updateSelectionTimes(document);
  project->modified = 1;
}

void FrameEditFrameDurationResetCallback(TAVView *view, TAVEvent *event) {
  if (titled_button(view, event, "reset", "reset frame duration to overall framerate"))
    TAVFrameEdit_resetDuration(event->document);
}

// ---- templates, done, revert, undo, redo ----

void FrameEditApplyTemplateCallback(TAVView *view, TAVEvent *event) {
  // It applies to this frame only; the manager tab has the batch.
  if (titled_button(view, event, "apply", "apply the saved drawing template to all selected frames") &&
      TAVDraw_sessionOpen(event->document))
    TAVDraw_ApplyTemplate(event->document);
}

void FrameEditSaveTemplateCallback(TAVView *view, TAVEvent *event) {
  // Unlike applying, this needs no open session: SaveTemplate opens the current frame's history
  // itself when none is open, and closes it again.
  if (titled_button(view, event, "set", "save current drawing edits as template")) SaveTemplate(event->document);
}

void FrameEditDoneButtonCallback(TAVView *view, TAVEvent *event) {
  if (!titled_button(view, event, "done", "save current changes")) return;
  TAVDocument *document = event->document;
  // Ignores further clicks while a transition runs or once leaving has begun, so a double click
  // cannot start a second slide. The mark is set before the transition begins. The picture itself
  // is saved by StopDraw, not by this button.
  if (document->transition.enabled || document->lastClicked == TAV_CLICKED_LEAVE_FRAME_EDIT) return;
  document->lastClicked = TAV_CLICKED_LEAVE_FRAME_EDIT;
  BeginTransition(document->previousInterface, document, TAV_TRANSITION_SLIDE_UP);
}

void FrameEditRevertButtonCallback(TAVView *view, TAVEvent *event) {
  // Reverting marks the actions as undone one by one and leaves their records in the file, so redo
  // can bring them back in order until something new is drawn over them.
  if (titled_button(view, event, "revert", "revert to original image") && TAVDraw_sessionOpen(event->document))
    TAVDraw_revert(event->document);
}

void FrameEditRedoButtonCallback(TAVView *view, TAVEvent *event) {
  if (titled_button(view, event, "redo", "redo the last drawing operation")) TAVFrameEdit_redo(event->document);
}

void FrameEditUndoButtonCallback(TAVView *view, TAVEvent *event) {
  if (titled_button(view, event, "   undo", "undo the last drawing operation")) TAVFrameEdit_undo(event->document);
}

// ---- tools ----

static void tool_button(TAVView *view, TAVEvent *event, int tool, const char *help) {
  common(view, event, nullptr, help);
  TAVDocument *document = event->document;
  // Reveal strokes clear pixels of the keyed picture through chroma.drawContext, which is made
  // when keying is switched on. Without keying the button is greyed and its click ignored.
  const bool needsKey = tool == TAV_DRAW_REVEAL;
  switch (event->code) {
    case TAV_EVENT_DRAW:
      if (needsKey && !chroma_on(document)) draw_unavailable(view, 25, 25);
      else if (document->frameEdit.tool == tool) draw_active(view);
      break;
    case TAV_EVENT_CLICK:
      if (!needsKey || chroma_on(document)) document->frameEdit.tool = tool;
      break;
    default: break;
  }
}

void FrameEditPencilToolCallback(TAVView *view, TAVEvent *event) { tool_button(view, event, TAV_DRAW_PENCIL, "pencil tool"); }
void FrameEditLineToolCallback(TAVView *view, TAVEvent *event) { tool_button(view, event, TAV_DRAW_LINE, "line tool"); }
void FrameEditRectToolCallback(TAVView *view, TAVEvent *event) { tool_button(view, event, TAV_DRAW_RECT, "rectangle tool"); }
void FrameEditCircleToolCallback(TAVView *view, TAVEvent *event) { tool_button(view, event, TAV_DRAW_ELLIPSE, "ellipse tool"); }
void FrameEditEraserToolCallback(TAVView *view, TAVEvent *event) { tool_button(view, event, TAV_DRAW_ERASER, "erase tool"); }
void FrameEditRestoreToolCallback(TAVView *view, TAVEvent *event) {
  tool_button(view, event, TAV_DRAW_REVEAL, "chroma key reveal tool");
}
void FrameEditEyeDropperToolCallback(TAVView *view, TAVEvent *event) {
  tool_button(view, event, TAV_DRAW_EYEDROPPER, "eyedropper tool");
}
// The tool has the number of the record that starts a text. A click in the viewer therefore
// records where the text begins, and the keys handled by the root view add characters from there.
void FrameEditTextToolCallback(TAVView *view, TAVEvent *event) { tool_button(view, event, TAV_DRAW_TEXT_START, "text tool"); }

// ---- colours, brush, fill ----

static void swatch(TAVView *view, TAVEvent *event, int id, int colour) {
  StandardFrameEditViewCallback(view, event);
  TAVDocument *document = event->document;
  // The highlight follows the swatch's id, not its colour. A colour taken with the eyedropper has
  // id 9, so no swatch lights up even when the colours are equal.
  if (event->code == TAV_EVENT_DRAW && document->frameEdit.colorID == id) {
    draw_active(view);
  } else if (event->code == TAV_EVENT_CLICK) {
    document->frameEdit.colorID = id;
    document->frameEdit.color = colour;
  }
}

void FrameEditBlackColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 1, 0x000000); }
void FrameEditGreenColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 2, 0x00FF00); }
void FrameEditRedColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 3, 0xFF0000); }
void FrameEditYellowColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 4, 0xFFFF00); }
void FrameEditWhiteColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 5, 0xFFFFFF); }
void FrameEditBlueColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 6, 0x0000FF); }
void FrameEditTealColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 7, 0x00FFFF); }
void FrameEditPurpleColorCallback(TAVView *view, TAVEvent *event) { swatch(view, event, 8, 0xFF00FF); }

void FrameEditColorWellCallback(TAVView *view, TAVEvent *event) {
  StandardFrameEditViewCallback(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  glDisable(GL_TEXTURE_RECTANGLE);
  set_colour(event->document->frameEdit.color);
  glRectf(0, 0, view->frame.width, view->frame.height);
  glColor4f(1, 1, 1, 1);
}

// The brush width a press at height y of the slider's 75 units asks for: even, 2 to 52, the
// thickest at the bottom.
int TAVFrameEdit_brushWidthAt(float y) {
  // At y = 0 the result is 52 and at y = 75 it is 2. At y = 37.5 the rounded step is 25, which
  // leaves 27, and clearing the lowest bit makes it 26. Clamping first keeps a drag beyond either
  // end within 2 to 52.
  int r = (int)rint(clamp01(y / 75.0f) * 50);
  int width = 52 - r;
  return width & ~1;
}

void FrameEditBrushSliderCallback(TAVView *view, TAVEvent *event) {
  StandardFrameEditViewCallback(view, event);
  TAVDocument *document = event->document;
  // The knob is placed from lineWidth, so it also shows widths set elsewhere. The clamp matters at
  // the thick end: 52 gives 1 - 1.04 = -0.04, which becomes 0.
  if (event->code == TAV_EVENT_DRAW)
    TAV_drawSliderKnob(5, clamp01(1 - document->frameEdit.lineWidth / 50.0f) * 75, 4);
  else if (slider_moves(view, event))
    document->frameEdit.lineWidth = TAVFrameEdit_brushWidthAt(event->y);
}

void FrameEditFillBoxCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "enable/disable filled rectangles and ellipses");
  TAVDocument *document = event->document;
  if (event->code == TAV_EVENT_CLICK) {
    // Only the rectangle and ellipse read this flag when drawing. It reaches the history through
    // mouse_width_word.
    document->frameEdit.fillFlag = !document->frameEdit.fillFlag;
  } else if (event->code == TAV_EVENT_DRAW && document->frameEdit.fillFlag) {
    DrawCheckCross();
  }
}

// ---- grid, mirror, flip ----

void FrameEditGridOverlayButtonCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "grid overlay");
  TAVDocument *document = event->document;
  // The grid is a playback setting drawn over the viewer. It is not an action, so it never enters
  // the history or the saved picture.
  if (event->code == TAV_EVENT_CLICK) document->playback.gridEnabled = !document->playback.gridEnabled;
  else if (event->code == TAV_EVENT_DRAW && document->playback.gridEnabled) draw_active(view);
}

// Records a mirror or flip and applies it to the open buffers. It does not go through TAVDraw_act
// because TAVDraw_perform turns only the drawing and the frame, while here the chroma background
// has to turn with them. Strokes recorded later lie on the turned picture, and replay meets them
// in the same order.
static void reflect(TAVDocument *document, int kind) {
  if (!TAVDraw_sessionOpen(document)) return;
  TAVDraw_writeRecord(document, kind, 0, 0, 0, 0, 0, 0);
  GWorldPtr worlds[3] = {document->frameEdit.drawingWorld, document->frameEdit.frameWorld,
                         document->chroma.background};
  for (GWorldPtr w : worlds) {
    if (kind == TAV_DRAW_MIRROR) TAVChroma_mirror(w);
    else TAVChroma_flip(w);
  }
  TAVDraw_updateTextures(document);
  if (document->chroma.background && document->chroma.back_tex)
    TAV_glUpdateTextureFromGWorld(&document->chroma.background, document->chroma.back_tex);
}

void FrameEditReflectHorCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "flip frame horizontal");
  if (event->code == TAV_EVENT_CLICK) reflect(event->document, TAV_DRAW_MIRROR);
}

void FrameEditReflectVertCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "flip frame vertical");
  if (event->code == TAV_EVENT_CLICK) reflect(event->document, TAV_DRAW_FLIP);
}

// ---- chroma controls ----

void TAVFrameEdit_setChroma(TAVDocument *document, int on) {
  TAVFrame *frame = document->playback.currentFrame;
  if (!frame || !TAVDraw_sessionOpen(document)) return;
  if (!on) {
    // Cleared before the replay because replay reads it: DrawFromFile then leaves the picture
    // unkeyed and TAVDraw_perform passes over reveal strokes. The drawing context is released
    // afterwards.
    document->chroma.enabled = 0;
    TAVDraw_replay(document);  // reveal strokes are skipped now
    TAVDraw_endChroma(document);
    frame->chromaEnable = 0;
    // These two tools do nothing without keying, so neither may stay selected once its button
    // becomes unavailable.
    if (document->frameEdit.tool == TAV_DRAW_REVEAL || document->frameEdit.tool == TAV_DRAW_KEY_PICKER)
      document->frameEdit.tool = TAV_DRAW_NO_TOOL;
  } else {
    if (frame->chromaImgName[0]) loadFrameChromaImgs(document, frame, 1);
    // Must come before the replay. It sets the switch that makes DrawFromFile key the picture, and
    // creates the context through which recorded reveal strokes are drawn. The replay reuses the
    // existing buffers, so the context's pixels stay in place.
    TAVDraw_initChroma(document);
    TAVDraw_replay(document);
    chromaKey(document);
    // The frame's own flag lasts beyond the session, and InitDraw reads it to decide whether to
    // key the frame when it is opened again.
    frame->chromaEnable = 1;
  }
  if (document->project) document->project->modified = 1;
}

void FrameEditChromaEnableCallback(TAVView *view, TAVEvent *event) {
  common(view, event, "enable", "enable chroma keying");
  TAVDocument *document = event->document;
  if (event->code == TAV_EVENT_CLICK) {
    TAVFrameEdit_setChroma(document, !chroma_on(document));
  } else if (event->code == TAV_EVENT_DRAW) {
    if (chroma_on(document)) draw_active(view);
    print_title(document, view);
  }
}

void TAVFrameEdit_toggleKeyPicker(TAVDocument *document) {
  GWorldPtr world = document->frameEdit.frameWorld;
  if (!chroma_on(document) || !world) return;
  if (document->frameEdit.tool != TAV_DRAW_KEY_PICKER) {
    // The whole picture can be picked from: keyed-out pixels become opaque again.
    document->frameEdit.tool = TAV_DRAW_KEY_PICKER;
    for (int y = 0; y < TAV_getGWorldHeight(world); ++y) {
      unsigned char *p = world->baseAddr + y * world->rowBytes;
      // Keyed-out pixels carry alpha 1, not 0, and still have their colour, so raising alpha to
      // 255 shows them as they were. Pixels cleared by a reveal stroke are 0 in all four bytes;
      // they have no colour left and stay clear.
      for (int x = 0; x < TAV_getGWorldWidth(world); ++x, p += 4)
        if (p[0] == 1) p[0] = 255;
    }
    if (document->frameEdit.frameTexture) TAV_glUpdateTextureFromGWorld(&document->frameEdit.frameWorld, document->frameEdit.frameTexture);
  } else {
    document->frameEdit.tool = TAV_DRAW_NO_TOOL;
    // Leaving the picker without choosing a colour keys the picture again with the old one,
    // because entering it had made the keyed-out pixels opaque.
    chromaKey(document);
  }
}

void FrameEditChromaColorBtnCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "chroma key color, click to access color picker tool");
  TAVDocument *document = event->document;
  TAVFrame *frame = document->playback.currentFrame;
  if (event->code == TAV_EVENT_CLICK) {
    TAVFrameEdit_toggleKeyPicker(document);
  } else if (event->code == TAV_EVENT_DRAW) {
    if (!chroma_on(document) || !frame) {
      DrawDisabled(TAV_ARTWORK_FRAMEEDIT, view);
      return;
    }
    if (document->frameEdit.tool == TAV_DRAW_KEY_PICKER) draw_active(view);
    float rgb[3];
    // The frame keeps its key colour as hue, saturation and value, so it is converted before GL
    // can show it.
    TAVChroma_hsvToRgb(frame->chromaColor, rgb);
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(rgb[0], rgb[1], rgb[2], 1);
    const float inset = document->frameEdit.tool == TAV_DRAW_KEY_PICKER ? 3 : 0;  // the active ring shows
    glRectf(inset, inset, view->frame.width - inset, view->frame.height - inset);
    glColor4f(1, 1, 1, 1);
  }
}

void TAVFrameEdit_setKeyRange(TAVDocument *document, float s) {
  TAVFrame *frame = document->playback.currentFrame;
  if (!frame || !chroma_on(document)) return;
  // One slider value sets three equal pairs. At s = 0.5 they are 20 and 20, 20 and 20, then 60 and
  // 60. The slider finds its knob again from the fifth value, so a change to that formula needs
  // the same change there.
  s = clamp01(s);
  frame->chromaRange[0] = frame->chromaRange[1] = 10 + 20 * s;
  frame->chromaRange[2] = frame->chromaRange[3] = 40 * s;
  frame->chromaRange[4] = frame->chromaRange[5] = 20 + 80 * s;
  chromaKey(document);
}

void FrameEditChromaRangeSliderCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "slider to control the chroma key color range");
  TAVDocument *document = event->document;
  TAVFrame *frame = document->playback.currentFrame;
  if (event->code == TAV_EVENT_DRAW) {
    // Reverses the formula of TAVFrameEdit_setKeyRange: a stored 60 gives (60 - 20) / 80 = 0.5,
    // the middle of the 112 units.
    float at = frame ? clamp01((frame->chromaRange[4] - 20) / 80) : 0;
    TAV_drawSliderKnobRims(at * 112, 5, 4, chroma_on(document) ? 0.5f : 0.7f);
  } else if (slider_moves(view, event)) {
    TAVFrameEdit_setKeyRange(document, event->x / 112.0f);
  }
}

void FrameEditChromaImageCallback(TAVView *view, TAVEvent *event) {
  common(view, event, nullptr, "select chroma key image from file");
  TAVDocument *document = event->document;
  TAVFrame *frame = document->playback.currentFrame;
  if (event->code == TAV_EVENT_DRAW) {
    if (!chroma_on(document)) {
      draw_unavailable(view, view->frame.width, view->frame.height);
    } else if (frame && frame->chromaImgName[0] && document->chroma.thumb_tex) {
      // The preview has the frame's shape, as the background it stands for.
      const TAVRect area = TAVRect_create(0, 0, view->frame.width, view->frame.height);
      const GWorldPtr back = document->chroma.background;
      const TAVRect picture =
          back ? TAVRect_letterbox(area, (float)TAV_getGWorldWidth(back), (float)TAV_getGWorldHeight(back)) : area;
      TAV_drawLetterboxBars(area, picture);
      glColor4f(1, 1, 1, 1);
      TAV_drawTexturedQuad(document->chroma.thumb_tex, TAVSize{128, 128}, picture, nullptr, 0);
      glDisable(GL_TEXTURE_RECTANGLE);
    }
  } else if (event->code == TAV_EVENT_CLICK && chroma_on(document)) {
    const char *texts[2] = {"Set Chroma Replacement Image", "Set Image"};
    TAVDocument_request(document, TAV_REQUEST_CHROMA_IMAGE, (void *)texts);
  }
}

// ---- the viewer ----

// The pixel of frameWorld under an editor point, clamped to the picture.
static void pixel_under(TAVDocument *document, int x, int y, int *r, int *g, int *b) {
  GWorldPtr w = document->frameEdit.frameWorld;
  // Editor y runs upwards while the buffer's rows run downwards, hence 480 - y. On a 1280 x 960
  // frame both ratios are 2: y = 480 gives row 0, and y = 0 gives row 960, one past the last,
  // which the clamp below turns into 959.
  int col = (int)(x * gFrameEditRatioX), row = (int)((480 - y) * gFrameEditRatioY);
  int wd = TAV_getGWorldWidth(w), ht = TAV_getGWorldHeight(w);
  col = col < 0 ? 0 : col >= wd ? wd - 1 : col;
  row = row < 0 ? 0 : row >= ht ? ht - 1 : row;
  getPixel(w->baseAddr, w->rowBytes, col, row, r, g, b);
}

// The tools that draw while the mouse moves, leaving one record per segment. UndoDrawFile tests
// for the same three kinds when it walks back over a stroke, so the two lists must agree.
static int is_stroke(int tool) {
  return tool == TAV_DRAW_PENCIL || tool == TAV_DRAW_ERASER || tool == TAV_DRAW_REVEAL;
}

// Packs the width into bits 0 to 15 and the fill into bit 16, as DrawFromFile unpacks them: a
// filled shape of width 10 gives 0x1000A.
static int mouse_width_word(const TAVDocument *document) {
  return (document->frameEdit.lineWidth & 0xFFFF) | (document->frameEdit.fillFlag ? TAV_HISTORY_FILL : 0);
}

// A completed click of the current tool at the point already in mouseX, mouseY.
static void viewer_click(TAVDocument *document) {
  auto &e = document->frameEdit;
  const int tool = e.tool;
  if (!e.frameWorld) return;
  if (tool == TAV_DRAW_EYEDROPPER) {
    int r, g, b;
    pixel_under(document, e.mouseX, e.mouseY, &r, &g, &b);
    e.color = r << 16 | g << 8 | b;
    // Swatches use ids 1 to 8, so 9 marks a colour that came from the picture.
    e.colorID = 9;
    return;
  }
  if (tool == TAV_DRAW_KEY_PICKER) {
    int r, g, b;
    pixel_under(document, e.mouseX, e.mouseY, &r, &g, &b);
    // The new key colour belongs to the current frame. Keying again right away also takes back the
    // full opacity that the picker gave the picture, and the picker is then put away after one
    // use.
    setKeyColor(document->playback.currentFrame, r, g, b);
    chromaKey(document);
    e.tool = TAV_DRAW_NO_TOOL;
    TAVDocument_request(document, TAV_REQUEST_SET_CURSOR, (void *)"arrowCursor");
    if (document->project) document->project->modified = 1;
    return;
  }
  if (tool == TAV_DRAW_REVEAL && !chroma_on(document)) return;
  // The shape tools and text start make their one record here: x, y still hold the press and
  // mouseX, mouseY the click. For the stroke tools this adds the last segment, up to the click
  // point.
  TAVDraw_act(document, tool, mouse_width_word(document));
  if (is_stroke(tool)) {
    e.x = e.mouseX;
    e.y = e.mouseY;
  }
}

// The viewer is 640 x 480 units and shows the frame at its own shape (TAVRect_letterbox).
// Editor units span the picture, not the viewer: 640 across its width and 480 up its height,
// whatever its shape, so a history names the same pixels in any window.
struct EditorPlace {
  TAVRect picture;  // where the picture lies in the viewer
  // Measured from the current buffer each time one is built, so a change of frame size is picked
  // up at the next event or redraw. Without a buffer the picture is taken to fill the viewer.
  explicit EditorPlace(const TAVDocument *document) : picture(TAVRect_create(0, 0, 640, 480)) {
    const GWorldPtr world = document->frameEdit.frameWorld;
    if (world)
      picture = TAVRect_letterbox(picture, (float)TAV_getGWorldWidth(world), (float)TAV_getGWorldHeight(world));
  }
  // For a picture 360 high lying at y = 60, unit 240 goes to 60 + 180 = 240 and unit 480 to 420,
  // the picture's top edge.
  float x(float unitsX) const { return picture.x + unitsX * picture.width / 640; }
  float y(float unitsY) const { return picture.y + unitsY * picture.height / 480; }
  // A brush width: the engine scales it by the x ratio in both directions, so it is round.
  float width(float units) const { return units * picture.width / 640; }
  // The inverse of x and y, rounded to whole units as the history stores them. Points on the bars
  // fall outside the range: with the picture 360 high at y = 60, a viewer y of 30 becomes -30 *
  // 480 / 360 = -40. They are kept, so a stroke can run off the edge.
  int unitsX(float viewerX) const { return (int)rint((viewerX - picture.x) * 640 / picture.width); }
  int unitsY(float viewerY) const { return (int)rint((viewerY - picture.y) * 480 / picture.height); }
};

// Keeps two points: (x, y), where the present segment or shape begins, and (mouseX, mouseY), the
// pointer. Stroke tools draw and move the first point on at each drag event, so their segments
// join. For the line, rectangle and ellipse it stays at the press until the click draws the shape.
static void viewer_mouse(TAVView *view, TAVEvent *event) {
  TAVDocument *document = event->document;
  auto &e = document->frameEdit;
  const EditorPlace place(document);
  const int px = place.unitsX(event->x), py = place.unitsY(event->y);
  const bool session = TAVDraw_sessionOpen(document) && e.frameWorld;
  switch (event->code) {
    case TAV_EVENT_MOUSE_DOWN:
      e.x = e.mouseX = px;
      e.y = e.mouseY = py;
      // The start record draws nothing but separates strokes. UndoDrawFile walks back over
      // segments until it meets another kind, so without it two pencil strokes in a row would be
      // undone as one.
      if (session && is_stroke(e.tool) && (e.tool != TAV_DRAW_REVEAL || chroma_on(document)))
        TAVDraw_act(document, TAV_DRAW_STROKE_START, e.lineWidth);
      e.dragFlag = 1;
      break;
    // Ends the rubber band only; a shape is drawn and recorded by the click event.
    case TAV_EVENT_MOUSE_UP: e.dragFlag = 0; break;
    case TAV_EVENT_MOUSE_MOVE:
      e.mouseX = px;
      e.mouseY = py;
      break;
    case TAV_EVENT_MOUSE_DRAG:
      if (!e.dragFlag) break;
      e.mouseX = px;
      e.mouseY = py;
      if (session && is_stroke(e.tool) && (e.tool != TAV_DRAW_REVEAL || chroma_on(document))) {
        TAVDraw_act(document, e.tool, e.lineWidth);
        // Moved on only after the segment is recorded and drawn, as both use the old start point.
        e.x = px;
        e.y = py;
      }
      break;
    case TAV_EVENT_CLICK:
      e.mouseX = px;
      e.mouseY = py;
      if (session) viewer_click(document);
      break;
    case TAV_EVENT_MOUSE_ENTER:
      document->contexthelp.message = NULL;
      if (e.tool != TAV_DRAW_NO_TOOL) TAVDocument_request(document, TAV_REQUEST_SET_CURSOR, (void *)"crosshairCursor");
      break;
    case TAV_EVENT_MOUSE_EXIT:
      document->contexthelp.message = NULL;
      TAVDocument_request(document, TAV_REQUEST_SET_CURSOR, (void *)"arrowCursor");
      break;
    default: break;
  }
}

static void picture_quad(unsigned int texture, float w, float h, TAVRect r) {
  TAV_drawTexturedQuad(texture, TAVSize{w, h}, r, nullptr, 0);
  glDisable(GL_TEXTURE_RECTANGLE);
}

// A quadratic NURBS ellipse through the drag rectangle's edge midpoints, its corner control
// points pulled in to 0.928 of the half-size.
static void nurbs_ellipse(GLUnurbsObj *nurbs, float cx, float cy, float hw, float hh) {
  static const float dir[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  // Twelve knots are the nine points plus the order, 3. The doubled inner knots make the curve
  // pass through every second point, which are the edge midpoints, and the last point repeats the
  // first to close it.
  static GLfloat knots[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
  GLfloat points[9][3];
  for (int i = 0; i < 9; ++i) {
    // Halfway between two midpoints the curve reaches (1 + 2k) / 4 of the half-size. With k = 1
    // that is 0.75, visibly too square; 0.928 gives 0.714, close to the 0.707 of a true ellipse.
    float k = (dir[i][0] != 0 && dir[i][1] != 0) ? 0.928f : 1.0f;
    points[i][0] = cx + dir[i][0] * hw * k;
    points[i][1] = cy + dir[i][1] * hh * k;
    points[i][2] = 0;
  }
  gluBeginCurve(nurbs);
  gluNurbsCurve(nurbs, 12, knots, 3, &points[0][0], 3, GL_MAP1_VERTEX_3);
  gluEndCurve(nurbs);
}

// Shows the line, rectangle or ellipse being dragged, in viewer units and without touching the
// buffers or the history. Other tools fall through and show nothing, as strokes are already in the
// layers.
static void draw_rubber_band(const TAVDocument *document, const EditorPlace &place) {
  const auto &e = document->frameEdit;
  const float x0 = place.x((float)e.x), y0 = place.y((float)e.y);
  const float x1 = place.x((float)e.mouseX), y1 = place.y((float)e.mouseY);
  const float w = place.width((float)e.lineWidth), hw = w / 2;
  set_colour(e.color);
  if (e.tool == TAV_DRAW_ELLIPSE) {
    GLUnurbsObj *nurbs = gluNewNurbsRenderer();
    if (!nurbs) return;
    gluNurbsProperty(nurbs, GLU_SAMPLING_TOLERANCE, 15);
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float ax = fabsf(x1 - x0) / 2, ay = fabsf(y1 - y0) / 2;
    if (e.fillFlag) {
      nurbs_ellipse(nurbs, cx, cy, ax + hw, ay + hw);
    } else {
      nurbs_ellipse(nurbs, cx, cy, ax + hw, ay + hw);
      // GLU draws the curves as outlines, so an unfilled stroke is shown by its outer and inner
      // edge. When the brush is thicker than the shape the inner half-size would turn negative, so
      // it stops at 0.
      nurbs_ellipse(nurbs, cx, cy, fmaxf(ax - hw, 0), fmaxf(ay - hw, 0));
    }
    gluDeleteNurbsRenderer(nurbs);
  } else if (e.tool == TAV_DRAW_RECT) {
    // A drag may go in any direction. Sorting the sides first makes adding half the width always
    // grow the rectangle outwards.
    const float l = fminf(x0, x1), r = fmaxf(x0, x1), b = fminf(y0, y1), t = fmaxf(y0, y1);
    if (e.fillFlag) {
      glRectf(l - hw, b - hw, r + hw, t + hw);
    } else {
      glRectf(l - hw, b - hw, r + hw, b + hw);
      glRectf(l - hw, t - hw, r + hw, t + hw);
      glRectf(l - hw, b - hw, l + hw, t + hw);
      glRectf(r - hw, b - hw, r + hw, t + hw);
    }
  } else if (e.tool == TAV_DRAW_LINE) {
    float dx = x1 - x0, dy = y1 - y0, len = sqrtf(dx * dx + dy * dy);
    // A line without length has no direction, and the next step divides by its length.
    if (len <= 0) return;
    // The line's normal, scaled to half the width: dx = 30, dy = 40 and hw = 5 give (-4, 3), which
    // is added on one side and subtracted on the other. The ends are flat, as DrawLine rounds only
    // the pencil's.
    float nx = -dy / len * hw, ny = dx / len * hw;
    glEnable(GL_POLYGON_SMOOTH);
    glBegin(GL_QUADS);
    glVertex2f(x0 + nx, y0 + ny), glVertex2f(x1 + nx, y1 + ny);
    glVertex2f(x1 - nx, y1 - ny), glVertex2f(x0 - nx, y0 - ny);
    glEnd();
    glDisable(GL_POLYGON_SMOOTH);
  }
}

// What the brush will cover, at the pointer, while nothing is dragged.
static void draw_brush_preview(const TAVDocument *document, const EditorPlace &place) {
  const auto &e = document->frameEdit;
  if (e.tool != TAV_DRAW_PENCIL && e.tool != TAV_DRAW_ERASER && e.tool != TAV_DRAW_REVEAL &&
      e.tool != TAV_DRAW_LINE && e.tool != TAV_DRAW_RECT && e.tool != TAV_DRAW_ELLIPSE)
    return;
  const float r = place.width(e.lineWidth / 2.0f) + 0.5f;
  const float cx = place.x((float)e.mouseX), cy = place.y((float)e.mouseY);
  // An eraser shows no colour of its own: a black and white ring reads on any picture.
  for (int ring = 0; ring < 2; ++ring) {
    // The ring's number doubles as its brightness: 0 is the black ring and 1 the white one, a unit
    // further out. Tools that paint get a single ring in their own colour.
    if (e.tool == TAV_DRAW_ERASER || e.tool == TAV_DRAW_REVEAL) glColor4f(ring, ring, ring, 1);
    else if (ring == 0) set_colour(e.color);
    else break;
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 32; ++i) {
      double a = i * 2 * M_PI / 32;
      glVertex2f(cx + (float)cos(a) * (r + ring), cy + (float)sin(a) * (r + ring));
    }
    glEnd();
  }
}

static void draw_viewer(TAVView *view, TAVDocument *document) {
  const auto &e = document->frameEdit;
  const EditorPlace place(document);
  const TAVRect p = place.picture;
  TAVFrame *frame = document->playback.currentFrame;
  if (frame && e.frameWorld) TAV_drawLetterboxBars(TAVRect_create(0, 0, 640, 480), p);
  // Nothing of the drawing reaches the bars: clipped to the picture.
  const GLdouble planes[4][4] = {{1, 0, 0, -p.x}, {0, 1, 0, -p.y}, {-1, 0, 0, p.x + p.width}, {0, -1, 0, p.y + p.height}};
  // GL keeps the points where a*x + b*y + c*z + d is at least 0, so the four planes stand for
  // left, bottom, right and top. They are placed by the current modelview matrix, which lets them
  // be given in the view's own coordinates.
  for (int i = 0; i < 4; ++i) {
    glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
    glEnable(GL_CLIP_PLANE0 + i);
  }
  if (frame && e.frameWorld) {
    const float w = (float)TAV_getGWorldWidth(e.frameWorld), h = (float)TAV_getGWorldHeight(e.frameWorld);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Drawn before the frame so that it shows through wherever keying or a reveal stroke lowered
    // the alpha. Plain red stands in when there is no background picture.
    if (chroma_on(document)) {
      if (frame->chromaImgName[0] && document->chroma.back_tex && document->chroma.background) {
        glColor4f(1, 1, 1, 1);
        picture_quad(document->chroma.back_tex, (float)TAV_getGWorldWidth(document->chroma.background),
                     (float)TAV_getGWorldHeight(document->chroma.background), p);
      } else {
        glDisable(GL_TEXTURE_RECTANGLE);
        glColor4f(1, 0, 0, 1);
        glRectf(p.x, p.y, p.x + p.width, p.y + p.height);
      }
    }
    glColor4f(1, 1, 1, 1);
    if (e.frameTexture) picture_quad(e.frameTexture, w, h, p);
    // The drawing goes over the frame, and it hides nothing where nobody has drawn because
    // TAVDraw_clearDrawing leaves that layer at alpha 0.
    if (e.drawingTexture) picture_quad(e.drawingTexture, w, h, p);
    glDisable(GL_TEXTURE_RECTANGLE);
    if (e.dragFlag) draw_rubber_band(document, place);
    else if (document->rootView && document->rootView->hoverView == view) draw_brush_preview(document, place);
    // The caret blinks by being drawn only while the whole part of the clock's value is odd. Its
    // height follows the brush width, as the letters' size does: at width 10 it is 22 units high
    // and the font size is 25.
    if (e.tool == TAV_DRAW_TEXT_START && (long)floor(TAVDocument_now()) % 2 == 1) {
      set_colour(e.color);
      glLineWidth(2.2f);
      glBegin(GL_LINES);
      glVertex2f(place.x((float)e.x), place.y((float)e.y));
      glVertex2f(place.x((float)e.x), place.y((float)(e.y + e.lineWidth + 12)));
      glEnd();
    }
  }
  if (document->playback.gridEnabled) {
    glDisable(GL_TEXTURE_RECTANGLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.6f);
    glLineWidth(1.5f);
    glBegin(GL_LINES);
    // Square cells of 40 units across the picture, whatever its shape (on a 4:3 frame the
    // lines stand 40 units apart both ways).
    const float step = place.width(40);
    // Stopping half a step early keeps rounding from adding a line on the far edge. A picture of
    // 640 x 480 has a step of 40, which gives 16 upright lines, from 0 to 600, and 12 level ones,
    // from 0 to 440.
    for (float x = 0; x < p.width - 0.5f * step; x += step) glVertex2f(p.x + x, p.y), glVertex2f(p.x + x, p.y + p.height);
    for (float y = 0; y < p.height - 0.5f * step; y += step) glVertex2f(p.x, p.y + y), glVertex2f(p.x + p.width, p.y + y);
    glEnd();
  }
  // Clip planes stay on until switched off, and would cut away the views drawn after this one.
  for (int i = 0; i < 4; ++i) glDisable(GL_CLIP_PLANE0 + i);
  glLineWidth(1);
  glColor4f(1, 1, 1, 1);
}

// Every event other than drawing goes to the mouse handler, which ignores the codes it does not
// know.
void FrameEditViewerCallback(TAVView *view, TAVEvent *event) {
  StandardFrameEditViewCallback(view, event);
  if (event->code == TAV_EVENT_DRAW) draw_viewer(view, event->document);
  else viewer_mouse(view, event);
}
