// The document's side of undo (see undo_document.h).
#include "project/undo_document.h"

#include "capture/snapshot.h"
#include "frameedit/frameedit.h"
#include "project/undo.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

// The history takes the first selection noted in a step as the one before the edit and the last as
// the one after, so the step functions below note it just after opening and just before closing.
static void note_selection(TAVDocument *document) {
  TAVUndo_noteSelection(document->project, document->timeline.selectionStart,
                        document->timeline.selectionRange);
}

void TAVDocument_beginStep(TAVDocument *document, const char *name) {
  TAVUndo_begin(document->project, name);
  note_selection(document);
}
void TAVDocument_beginAddingStep(TAVDocument *document, const char *name) {
  TAVUndo_beginAdding(document->project, name);
  note_selection(document);
}
void TAVDocument_endStep(TAVDocument *document) {
  // Noted while the step is still open; after TAVUndo_end the outermost step would already be
  // closed without its final selection.
  note_selection(document);
  TAVUndo_end(document->project);
}
void TAVDocument_beginGesture(TAVDocument *document, const char *name) {
  TAVUndo_beginGesture(document->project, name);
  note_selection(document);
}
void TAVDocument_endGesture(TAVDocument *document) {
  // A repeated release finds no step open, so there is no selection to note and the end call does
  // nothing.
  if (TAVUndo_stepOpen(document->project)) note_selection(document);
  TAVUndo_endGesture(document->project);
}

static int editor_shown(const TAVDocument *document) {
  return document->currentInterface == TAV_INTERFACE_FRAME_EDIT;
}

// Walks the list from its head, so the cost grows with index. Gives null for a missing root or an
// index past the end, and the first frame for an index of 0 or less.
static TAVFrame *frame_at(TAVClip *root, int index) {
  TAVFrame *f = root ? root->firstFrame : nullptr;
  for (int i = 0; i < index && f; ++i) f = f->next;
  return f;
}

// The selection kept where it was as far as the frames allow, widened to whole groups.
static void keep_selection(TAVDocument *document, TAVClip *root) {
  // Needs at least one frame. With 10 frames, start 8 and range 5 become 8 and 2, while start 12
  // becomes 9 with range 1.
  int n = root->frameCount;
  int s = document->timeline.selectionStart, k = document->timeline.selectionRange;
  if (s < 0) s = 0;
  if (s >= n) s = n - 1;
  if (k < 1) k = 1;
  if (s + k > n) k = n - s;
  TAVFrame *first = frame_at(root, s), *last = frame_at(root, s + k - 1);
  // Neighbours with the same nonzero clip_id form a group. Moving the start back also lengthens
  // the range, so the end stays put: with a group on frames 3 to 6, start 4 and range 2 become 3
  // and 3 here, then the loop below makes the range 4.
  while (first && first->clip_id && first->prev && first->prev->clip_id == first->clip_id) {
    first = first->prev;
    --s;
    ++k;
  }
  while (last && last->clip_id && last->next && last->next->clip_id == last->clip_id) {
    last = last->next;
    ++k;
  }
  document->timeline.selectionStart = s;
  document->timeline.selectionRange = k;
}

// Everything of the document that points into the model or follows from it.
static void after_restore(TAVDocument *document) {
  TAVProject *project = document->project;
  TAVClip *root = project->firstClip;
  TAV_timelineForgetFrame(nullptr);
  // Dropped because it may point into the model that was just replaced; it is set again below once
  // the new current frame is known.
  document->onionSkinning.currentFrame = nullptr;
  document->timeline.audioSelection = 0;
  // The position is carried over as a number, since the old frame pointer may no longer belong to
  // the list.
  int current = document->playback.currentFrameNumber;
  int n = root ? root->frameCount : 0;
  // The selection the step had, its first frame shown: an undone delete shows what came back.
  int32_t start = 0, range = 0;
  if (TAVUndo_restoredSelection(project, &start, &range) && range > 0) {
    document->timeline.selectionStart = start;
    document->timeline.selectionRange = range;
    current = start;
  }
  if (n == 0) {
    document->playback.currentFrame = nullptr;
    document->playback.currentFrameNumber = 0;
    document->timeline.selectionStart = 0;
    document->timeline.selectionRange = 0;
    TAVDocument_setCurrentTime(document, 0);
  } else {
    if (current < 0) current = 0;
    if (current >= n) current = n - 1;
    // Pointer and number restart together at the first frame, so FrameControl sets out from a
    // matching pair in the rebuilt list.
    document->playback.currentFrame = root->firstFrame;
    document->playback.currentFrameNumber = 0;
    FrameControl(document, 1, current);
    keep_selection(document, root);
    document->onionSkinning.currentFrame = document->playback.currentFrame;
  }
  TAVDocument_updateSelectionTimes(document);
  UpdateOnionskin(document);
  int runtime = project->runtime;
  // The same share of the new runtime stays visible: 8000 at 0.25 gives 2000. A result of zero
  // falls back to the whole runtime, or 1 for an empty project, so the range stays positive.
  document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
  if (document->timeline.visibleTimeRange <= 0) document->timeline.visibleTimeRange = runtime > 0 ? runtime : 1;
  // Slides the window back when it passes the end: start 7000 with range 2000 in a runtime of 8000
  // becomes 6000.
  if (document->timeline.visibleTimeStart + document->timeline.visibleTimeRange > runtime) {
    document->timeline.visibleTimeStart = runtime - document->timeline.visibleTimeRange;
    if (document->timeline.visibleTimeStart < 0) document->timeline.visibleTimeStart = 0;
  }
  document->framerateControl.position = root ? root->framerate / 30.0f : 0;
  TAVDocument_tick(document);
  TAVDocument_changed(document);
}

// Undo (forward 0) or redo (1): the frame editor's own while it is shown, else the project's.
static int step(TAVDocument *document, int forward) {
  if (editor_shown(document)) {
    if (forward) TAVFrameEdit_redo(document);
    else TAVFrameEdit_undo(document);
    TAVDocument_changed(document);
    return 1;
  }
  if (!document->project) return 0;
  // A press whose release never came (the pointer left the window) ends here.
  TAVUndo_endGesture(document->project);
  // Playback stops before the model is swapped, because the document's current frame points into
  // it.
  TAVDocument_stopPlayback(document);
  if (!(forward ? TAVUndo_redo : TAVUndo_undo)(document->project)) return 0;
  after_restore(document);
  return 1;
}

int TAVDocument_undo(TAVDocument *document) { return step(document, 0); }
int TAVDocument_redo(TAVDocument *document) { return step(document, 1); }

int TAVDocument_canUndo(TAVDocument *document) {
  if (editor_shown(document)) return TAVFrameEdit_canUndo(document);
  // The history refuses to undo while a step is open, so the menu item is off until then.
  return TAVUndo_canUndo(document->project) && !TAVUndo_stepOpen(document->project);
}

int TAVDocument_canRedo(TAVDocument *document) {
  if (editor_shown(document)) return TAVFrameEdit_canRedo(document);
  return TAVUndo_canRedo(document->project) && !TAVUndo_stepOpen(document->project);
}

// Any tag other than TAV_MENU_REDO counts as undo. The name can come back null when there is no
// step to name, so the caller must check it.
void TAVDocument_undoMenuText(TAVDocument *document, int tag, const char **verb, const char **name) {
  *verb = tag == TAV_MENU_REDO ? "Redo" : "Undo";
  *name = nullptr;
  if (editor_shown(document)) {
    *name = "Drawing";
    return;
  }
  *name = tag == TAV_MENU_REDO ? TAVUndo_redoName(document->project) : TAVUndo_undoName(document->project);
}
