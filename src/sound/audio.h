// The audio tab's entry points for the shell and the rest of the core.
#pragma once

#include <stddef.h>

#include "document/document.h"

// One firing of the record-audio timer: moves the playing movie and the playhead, reads
// the level and blinks the record button. Returns whether the recording goes on.
int TAVDocument_recordAudio_tick(TAVDocument *document);
// The text a track property display shows for the first selected track: which is 0 for
// its id, 1 its start and 2 its duration (in seconds); "-" with no selected track.
void TAV_audioTrackProperty(TAVDocument *document, int which, char *text, size_t size);
