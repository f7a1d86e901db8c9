// Bringing pictures, movies and sound files from outside into the open project.
#pragma once
#include <stdint.h>

#include "document/document.h"
#include "project/project.h"

// TAVProject_import results.
enum {
  TAV_IMPORT_DONE = 0,
  TAV_IMPORT_UNREADABLE = -1,  // not a movie or picture we can read
  TAV_IMPORT_SOUND_ONLY = 3    // sound but no picture: the audio importer's business
};

// How a picture of another shape than the project's frames becomes a frame.
enum {
  TAV_IMPORT_LETTERBOX = 0,  // all of it, centred, black bars at the sides or top and bottom
  TAV_IMPORT_CROP = 1        // the frame filled, the picture's overhang cut off evenly
};

// One chosen file: its frames go after the selection and become the selection. 1 when
// something was imported, 0 otherwise (the alert has then been asked for). Pictures of
// another shape are letterboxed, or placed as fit says.
int TAVDocument_importMovie(TAVDocument *document, const char *filePath);
int TAVDocument_importMovieFitted(TAVDocument *document, const char *filePath, int fit);

// Reads filePath into the project after frame index position (negative: at the front), its
// pictures at the current resolution placed as fit says.
int TAVProject_import(TAVProject *project, const char *filePath, int32_t position,
                      TAVDocument *document, int fit);

// An audio file (or a sound-only movie) as a new track at the playhead; a file already in the
// project's Audio folder is used in place. 1 accepted, 0 not a usable audio file.
int TAVDocument_importAudio(TAVDocument *document, const char *path);
// The same with the track starting at startTime (ms) instead of the playhead: a movie's sound
// starts with the movie's first frame.
int TAVDocument_importAudioAt(TAVDocument *document, const char *path, int32_t startTime);
