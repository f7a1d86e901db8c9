// The frame editor's own operations, for its keys and for the document's shortcuts.
#pragma once

#include "document/document.h"

void TAVFrameEdit_undo(TAVDocument *document);  // nothing outside a session
void TAVFrameEdit_redo(TAVDocument *document);
int TAVFrameEdit_canUndo(const TAVDocument *document);  // 0 outside a session
int TAVFrameEdit_canRedo(const TAVDocument *document);
void TAVFrameEdit_resetDuration(TAVDocument *document);     // the current frame to 100 ms
void TAVFrameEdit_setChroma(TAVDocument *document, int on);  // the enable button
void TAVFrameEdit_toggleKeyPicker(TAVDocument *document);   // the key colour button
void TAVFrameEdit_setKeyRange(TAVDocument *document, float s);  // the range slider, 0..1
// The even brush width, 2 to 52, a press at height y of the brush slider asks for.
int TAVFrameEdit_brushWidthAt(float y);
