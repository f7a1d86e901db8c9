// The project's undo history: every edit of frames, groups and sound tracks is one step,
// kept as the model before and after it (frame, clip and track values, the video track's
// edit list, and the few files an edit rewrites in place). Undo and redo put a kept model
// back without reading a picture again: the movie's samples, the thumbnails and the sound
// tracks of removed items stay alive while the history may need them.
//
// While a project keeps a history, files it stops using (deleted frames' pictures and
// drawing histories, deleted sounds, undone captures) stay in the project folder and are
// listed in Data/removed-files.txt. When the project closes, those no project file uses any
// more go to the desktop trash; a session that ended without closing has them trashed the
// next time the project opens.
//
// The history lives in memory, is bounded by memory and goes with the project.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "project/project.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts keeping a history for an open studio project. workspace is where the fallback trash
// goes when the desktop trash refuses a file.
void TAVUndo_enable(TAVProject *project, const char *workspace);

// Brackets one user-visible edit. Steps nest: only the outermost records, so an operation
// made of others (fit to audio re-times frames) is one step. A step that changed nothing is
// not kept. name is what the menu shows after "Undo" ("Delete Frames").
void TAVUndo_begin(TAVProject *project, const char *name);
void TAVUndo_end(TAVProject *project);
// A step that only puts frames into the list (a snapshot, a time-lapse shot): the frames
// already there are neither changed, moved nor removed inside it. Only the part of the list
// from where frames came in is read again, so a shot at the end of a long project costs the
// same as one in a short project. Ended by TAVUndo_end.
void TAVUndo_beginAdding(TAVProject *project, const char *name);
// A step that a press opens and its release closes. Only one is open at a time; ending
// when none is open does nothing, so a release that comes twice is harmless.
void TAVUndo_beginGesture(TAVProject *project, const char *name);
void TAVUndo_endGesture(TAVProject *project);
// Inside an open step: the file (relative to the project folder) may be rewritten in place;
// its contents before and after are kept with the step.
void TAVUndo_watchFile(TAVProject *project, const char *relPath);
int TAVUndo_stepOpen(const TAVProject *project);

// The document's frame selection (first frame, count) as the outermost open step began
// (the first call) and ended (the last). Undo gives back the one before, redo the one after.
void TAVUndo_noteSelection(TAVProject *project, int32_t start, int32_t range);
// The selection the last undo or redo gave back; 0 when it has none.
int TAVUndo_restoredSelection(const TAVProject *project, int32_t *start, int32_t *range);

int TAVUndo_canUndo(const TAVProject *project);
int TAVUndo_canRedo(const TAVProject *project);
const char *TAVUndo_undoName(const TAVProject *project);  // NULL when there is none
const char *TAVUndo_redoName(const TAVProject *project);
// 1 when a step was undone (redone). The model is rebuilt; the caller puts selection, current
// frame and screens in step with it. Refused while a step is open.
int TAVUndo_undo(TAVProject *project);
int TAVUndo_redo(TAVProject *project);

// Memory the history holds, and its limit (by default an eighth of the machine's memory,
// at least 64 MiB). The oldest steps go first when a new one would pass it.
size_t TAVUndo_memoryUsed(const TAVProject *project);
void TAVUndo_setMemoryLimit(TAVProject *project, size_t bytes);
int TAVUndo_stepCount(const TAVProject *project);

// For the operations themselves: whether a removed frame's or track's files and resources
// must stay (a history is kept), and the hand-over of a removed sound track.
int TAVUndo_keepsRemoved(const TAVProject *project);

// At open, before the journal is replayed: 1 when relPath was removed from the project by a
// session that did not close (so a journal line must not bring it back).
int TAVUndo_wasRemoved(const TAVProject *project, const char *relPath);
// At open, after loading: trashes what a session that did not close left listed and no
// project file uses. Returns how many files went.
int TAVUndo_recoverRemoved(TAVProject *project, const char *workspace);

// Called by TAVProject_destroy: trashes the files the project stopped using and frees the
// history.
void TAVUndo_destroy(TAVProject *project);

#ifdef __cplusplus
}
#endif
