// Edits of the frame list that act on the timeline selection: duplicate, delete, re-time,
// reverse, group and ungroup, and the selection bookkeeping they share.
#pragma once

#include "document/document.h"

void SelectAllFrames(TAVDocument *document);         // select every frame, show the whole project
void TAVDocument_copyFrames(TAVDocument *document);  // duplicate the selection after itself
void ReverseFrameOrder(TAVDocument *document);       // reverse the selected frames
void groupClip(TAVDocument *document);               // group the selection into a clip
void ungroupClip(TAVDocument *document);             // dissolve the groups of the selection
void TAVDocument_updateSelectionTimes(TAVDocument *document);  // selection start and length, ms

// Movie time (ms) at which frame n of the root list starts; past the end: the last frame's.
int GetFrameStartTime(TAVDocument *document, int n);
// Removes count frames from start, their files to the trash. 1 when removed, 0 refused.
int TAVDocument_deleteFrames(TAVDocument *document, int start, int count);
// Deletes the selected audio tracks and frames (after the shell's delete question).
void TAVDocument_deleteSelection(TAVDocument *document);
// Multiplies the durations of count frames from start by factor (kept within 33..1000 ms).
void TAVDocument_scaleFramesDuration(TAVDocument *document, int start, int count, double factor);
