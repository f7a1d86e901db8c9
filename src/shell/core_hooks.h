// Entry points of the core that arrive with later parts of the studio (playback, sound
// recording, import, frame operations). They
// are weak references: until a part lands its entry point is NULL, and the shell skips
// the call instead of failing to link.
#pragma once

#include "document/document.h"

extern "C++" {
void TAVDocument_playbackTick(TAVDocument *document) __attribute__((weak));
int TAVDocument_importMovie(TAVDocument *document, const char *path) __attribute__((weak));
}
