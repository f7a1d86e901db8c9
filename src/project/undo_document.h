// Undo and redo as the studio does them: steps around the document's operations, the Edit
// menu's two items, and the selection, current frame and screens put in step after a step
// is undone or redone. While the frame editor is shown, undo and redo are its own.
#pragma once
#include <stddef.h>

#include "document/document.h"

#define TAV_MENU_UNDO 50
#define TAV_MENU_REDO 51

void TAVDocument_beginStep(TAVDocument *document, const char *name);
void TAVDocument_endStep(TAVDocument *document);
// A step that only puts frames in (see TAVUndo_beginAdding); ended by TAVDocument_endStep.
void TAVDocument_beginAddingStep(TAVDocument *document, const char *name);
void TAVDocument_beginGesture(TAVDocument *document, const char *name);
void TAVDocument_endGesture(TAVDocument *document);

// 1 when something was undone (redone); the frame editor's own history while it is shown.
int TAVDocument_undo(TAVDocument *document);
int TAVDocument_redo(TAVDocument *document);
int TAVDocument_canUndo(TAVDocument *document);
int TAVDocument_canRedo(TAVDocument *document);
// The menu item's text for TAV_MENU_UNDO or TAV_MENU_REDO, English ("Undo Delete Frames");
// the verb and the step's name are separate so the shell can translate each.
void TAVDocument_undoMenuText(TAVDocument *document, int tag, const char **verb, const char **name);
