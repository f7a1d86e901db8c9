// What the timeline manager tab does, reachable without its buttons (tests, menus).
#pragma once

#include <stddef.h>

#include "document/document.h"

// The selection read-outs: "3 - 5" (frames, counted from 1), the start and the length in
// seconds ("%.2f"); "-" while nothing is selected.
enum { TAV_READOUT_FRAMES = 0, TAV_READOUT_START = 1, TAV_READOUT_DURATION = 2 };
void TAV_managerReadout(TAVDocument *document, int which, char *out, size_t size);

// Minus (direction < 0) and plus (> 0): shorten or lengthen the selection by about 10 ms a frame.
void TAV_stepSelectionDuration(TAVDocument *document, int direction);
// Re-times the frames the duration field stands for so that together they last `seconds`:
// the selection, or in the frame editor the frame being edited.
void TAV_setFieldDuration(TAVDocument *document, double seconds);
// Gives every selected frame one frame period of the movie's frame rate.
void TAV_resetSelectionDuration(TAVDocument *document);
// Re-times the whole movie to end with the audio (the last-ending track), selecting all frames.
void TAV_fitMovieToAudio(TAVDocument *document);
// Puts a copy of every selected audio track right after it.
void TAV_duplicateSelectedAudio(TAVDocument *document);
// The Delete key of the tab: asks first (request 20) only for more than one frame while the
// question is on; deletes at once otherwise.
void TAV_managerDeleteKey(TAVDocument *document);
