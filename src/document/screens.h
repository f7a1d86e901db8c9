// The screens' view trees as the core builds them: the callbacks named by every screen's
// layout table, the root callbacks, and the helpers the screens share (the standard
// handler of the current screen, the root behaviour, context help).
#pragma once

#include "document/document.h"
#include "document/layout.h"

// Every callback named in a layout table. The tables hold only rows, so expanding them
// with a declaration per row declares the whole set.
#define TAV_VIEW(depth, Callback, x, y, w, h, shadow, art, label) \
  void Callback(TAVView *view, TAVEvent *event);
#include "document/boot_layout.def"
#include "document/splash_layout.def"
#include "capture/snapshot_layout.def"
#include "capture/timelapse_layout.def"
#include "sound/audio_layout.def"
#include "frameedit/frameedit_layout.def"
#include "timeline/manager_layout.def"
#undef TAV_VIEW

void RootBootViewCallback(TAVView *view, TAVEvent *event);
void RootSplashViewCallback(TAVView *view, TAVEvent *event);
void RootSnapshotViewCallback(TAVView *view, TAVEvent *event);
void RootTimelapseViewCallback(TAVView *view, TAVEvent *event);
void RootAudioViewCallback(TAVView *view, TAVEvent *event);
void RootFrameEditViewCallback(TAVView *view, TAVEvent *event);
void RootTimelineManagerViewCallback(TAVView *view, TAVEvent *event);

// One row of a screen table as the builder needs it.
typedef struct TAVScreenRow {
  int depth;                 // 1 = child of the root, 2 = child of the last depth-1 row, ...
  TAVViewCallback callback;
  float x, y, width, height;
  uint8_t shadow;
  uint8_t live;              // the row's art is LIVE
} TAVScreenRow;

// A screen: its root callback and its rows.
typedef struct TAVScreenTable {
  TAVViewCallback root;
  const TAVScreenRow *rows;
  int count;
} TAVScreenTable;

// Every screen of the studio, in the order the document builds them.
typedef struct TAVScreenSet {
  TAVScreenTable boot, splash, snapshot, timelapse, audio, frameEdit, manager;
} TAVScreenSet;

// The studio's own screens, from the layout tables.
const TAVScreenSet *TAVScreen_defaultSet(void);
// Builds, awakens and splices the screens of set into the document (creation step 10).
void TAVDocument_buildScreens(TAVDocument *document, const TAVScreenSet *set);

// Builds a root (0, 0, 800, 600) and its rows in table order.
TAVView *TAVScreen_build(TAVViewCallback rootCallback, const TAVScreenRow *rows, int count);
// Appends the shared frame's children to the end of root's child list.
void TAVScreen_appendSharedFrame(TAVDocument *document, TAVView *root);
// The timeline manager tab: built, awakened and given the shared frame.
TAVView *BuildTimelineManagerInterface(TAVDocument *document);

// Shared-frame views draw with the current tab's handler (interfaces 1 to 4) and with
// the bare transform during a transition; elsewhere they use fallback.
void TAVScreen_sharedStandard(TAVView *view, TAVEvent *event, TAVViewCallback fallback);
// What every screen root does besides its artwork: take the key focus on a press, and
// (when toolTip is set) draw the tool-tip after its children.
void TAVScreen_rootBehaviour(TAVView *view, TAVEvent *event, int toolTip);
// Heap copy of text into *slot (replacing what was there).
void TAVScreen_setText(char **slot, const char *text);

// Transform, then on DRAW the view cut out of the screen's active picture when it holds
// the displayed root's mouse, hover when the pointer is over it, normal otherwise.
void StandardSnapshotViewCallback(TAVView *view, TAVEvent *event);
void StandardAudioViewCallback(TAVView *view, TAVEvent *event);
void StandardTimelapseViewCallback(TAVView *view, TAVEvent *event);
void StandardFrameEditViewCallback(TAVView *view, TAVEvent *event);
void StandardTimelineManagerViewCallback(TAVView *view, TAVEvent *event);
void StandardSplashViewCallback(TAVView *view, TAVEvent *event);
// Hits of the kept full-screen background picture.
int TAV_screenPictureHits(const TAVDocument *document);
// The context-help tip where it was latched, while it is latched on (the tick and pointer
// input latch it).
void DrawToolTip(TAVDocument *document);
