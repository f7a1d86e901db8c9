// The drawing engine: an editing session on one frame, the history file of its drawing
// actions, undo, redo, revert and templates.
//
// A history file is a run of 32-byte records, eight little-endian 32-bit words each:
// status (0 live, 255 undone, 170 end of history, anything else ends replay), kind, x, y,
// x2, y2, width (bits 0-15) with fill (bit 16), colour 0x00RRGGBB. Every record is written
// with an end marker after it, and the next record overwrites that marker.
#pragma once

#include <cstdint>

#include "document/document.h"

// Record kinds; the tool numbers of the editor are the same.
enum {
  TAV_DRAW_PENCIL = 1,
  TAV_DRAW_ERASER = 2,
  TAV_DRAW_REVEAL = 3,
  TAV_DRAW_NO_TOOL = 4,
  TAV_DRAW_STROKE_START = 5,
  TAV_DRAW_LINE = 6,
  TAV_DRAW_RECT = 7,
  TAV_DRAW_ELLIPSE = 8,
  TAV_DRAW_EYEDROPPER = 9,
  TAV_DRAW_TEXT_START = 10,
  TAV_DRAW_KEY_PICKER = 11,
  TAV_DRAW_CHARACTER = 12,
  TAV_DRAW_MIRROR = 13,
  TAV_DRAW_FLIP = 14
};

enum { TAV_HISTORY_LIVE = 0, TAV_HISTORY_END = 170, TAV_HISTORY_UNDONE = 255 };
#define TAV_HISTORY_RECORD_BYTES 32
#define TAV_HISTORY_FILL 0x10000

// ---- the session ----
void UpdateFrameEditTexture(TAVDocument *document, int recreate);  // the original into frameWorld
void InitDraw(TAVDocument *document);           // start a session on the current frame
void DrawFromFile(TAVDocument *document);       // replay the history onto the layers
void StopDraw(TAVDocument *document);           // end the session and save the result
void saveModifiedImage(TAVDocument *document);  // frameWorld becomes the frame's "ck_" picture
void TAVDraw_clearDrawing(TAVDocument *document);
void TAVDraw_initChroma(TAVDocument *document);
void TAVDraw_endChroma(TAVDocument *document);
int TAVDraw_sessionOpen(const TAVDocument *document);

// ---- primitives; they read x, y, mouseX, mouseY, lineWidth, color, fillFlag and tool ----
void DrawLine(TAVDocument *document);
void RestoreLine(TAVDocument *document, void *context);
void DrawRect(TAVDocument *document);
void DrawCircle(TAVDocument *document);
void StartText(TAVDocument *document);
void DrawCharacter(TAVDocument *document, int character);

// ---- actions of the editor ----
// Appends one record at the history's position (nothing without a history file); it is on
// disk when this returns.
void TAVDraw_writeRecord(TAVDocument *document, int kind, int x, int y, int x2, int y2,
                         int widthAndFill, int color);
// Performs one kind's action from the session fields, as replay does.
void TAVDraw_perform(TAVDocument *document, int kind);
void TAVDraw_updateTextures(TAVDocument *document);  // frame and drawing layer
// One action of the editor: the record from the session's points, colour and the given width
// word, written, then performed, then the textures updated.
void TAVDraw_act(TAVDocument *document, int kind, int widthAndFill);
int UndoDrawFile(TAVDocument *document);  // 1 when the undone action held a reveal segment
// The frame's original picture again with the history replayed over it (after the history's
// position or content changed).
void TAVDraw_replay(TAVDocument *document);
void TAVDraw_undo(TAVDocument *document);
void TAVDraw_redo(TAVDocument *document);
void TAVDraw_revert(TAVDocument *document);

// ---- templates ----
void SaveTemplate(TAVDocument *document);           // the current history becomes the template
void TAVDraw_ApplyTemplate(TAVDocument *document);  // replay the template onto this frame
void BatchApply(TAVDocument *document);             // the template onto every selected frame

// The history file name of an original image name ("x.jpg" -> "x.slg"); 0 when it does not fit.
int TAVDraw_historyName(const char *origFileName, char *name, size_t size);
