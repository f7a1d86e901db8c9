// Operations on the frame selection that menus and shortcuts call.
#pragma once

#include "document/document.h"

void SelectAllFrames(TAVDocument *document);         // select every frame, show the whole project
void TAVDocument_copyFrames(TAVDocument *document);  // duplicate the selection after itself
void ReverseFrameOrder(TAVDocument *document);       // reverse the selected frames
void groupClip(TAVDocument *document);               // group the selection into a clip
void ungroupClip(TAVDocument *document);             // ungroup the current clip
void TAVDocument_updateSelectionTimes(TAVDocument *document);  // selection start and length, ms
