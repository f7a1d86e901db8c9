// The document's lifecycle: creation in place with its start values and all screens,
// the request channel, the sound table setters, and destruction. The screens are built
// here from their layout tables and live until the process ends.
#include "document/document.h"

#include <string.h>

#include "document/layout.h"
#include "document/screens.h"
#include "project/project.h"
#include "capture/QTCamera.h"
#include "settings/SUtility.h"
#include "timeline/timeline.h"

// ---- screen tables ----
// Each table is the screen's layout file expanded into builder rows.
#define TAV_VIEW(depth, Callback, x, y, w, h, shadow, art, label) \
  {depth, Callback, (float)(x), (float)(y), (float)(w), (float)(h), (uint8_t)(shadow), TAV_ART_##art == TAV_ART_LIVE},

// Of each layout line only the depth, callback, frame, shadow and one flag survive: the art
// argument counts just as live or not live, and the label is dropped. Row order matters, because
// TAVScreen_build finds a row's parent among the rows before it.
static const TAVScreenRow kBootRows[] = {
#include "document/boot_layout.def"
};
static const TAVScreenRow kSplashRows[] = {
#include "document/splash_layout.def"
};
static const TAVScreenRow kSnapshotRows[] = {
#include "capture/snapshot_layout.def"
};
static const TAVScreenRow kTimelapseRows[] = {
#include "capture/timelapse_layout.def"
};
static const TAVScreenRow kAudioRows[] = {
#include "sound/audio_layout.def"
};
static const TAVScreenRow kFrameEditRows[] = {
#include "frameedit/frameedit_layout.def"
};
static const TAVScreenRow kManagerRows[] = {
#include "timeline/manager_layout.def"
};
#undef TAV_VIEW

// Expands to two initialisers, the row pointer and the row count. The argument must be the array
// itself, since sizeof on a pointer would give a wrong count.
#define ROWS(table) table, (int)(sizeof(table) / sizeof(table[0]))

// Turns the flat rows into a tree in one pass. Rows come parent first: depths 1, 2, 2, 1 give a
// first child of the root with two children of its own, then a second child of the root. The root
// always covers the 800 x 600 drawing space and is not awakened here; that is left to the caller.
TAVView *TAVScreen_build(TAVViewCallback rootCallback, const TAVScreenRow *rows, int count) {
  TAVView *root = TAVView_build(NULL, rootCallback, TAVRect_create(0, 0, 800, 600), 0);
  // parents[d] is the latest view built at depth d, the parent of the next deeper row
  TAVView *parents[8] = {root};
  for (int i = 0; i < count; i++) {
    int depth = rows[i].depth;
    // The range check keeps every index inside parents[8]. A jump from depth 1 to 3 finds no
    // parent at 2, so the row is reported and left out, and a row of depth 4 right after it is
    // left out as well. The rest of the screen is still built.
    if (depth < 1 || depth > 7 || !parents[depth - 1]) {
      fprintf(stderr, "document: layout row %d has depth %d without a parent\n", i, depth);
      continue;
    }
    TAVRect frame = TAVRect_create(rows[i].x, rows[i].y, rows[i].width, rows[i].height);
    TAVView *view = TAVView_build(parents[depth - 1], rows[i].callback, frame, rows[i].shadow);
    // Only a child of the root can be drawn alone over the rest of its screen.
    view->live = rows[i].live && depth == 1;
    parents[depth] = view;
    // Closes the branches below the new view. Without this, a depth 3 row after depths 1, 2, 1
    // would hang from the depth 2 view of the earlier branch instead of being refused.
    for (int d = depth + 1; d < 8; d++) parents[d] = NULL;
  }
  return root;
}

// Links the boot screen's children to the end of the root's own list. The views are shared, not
// copied, so a change to one shows on every screen that carries them. Call it once per root: a
// second call would find the last shared view and link it back to the first, and walks along the
// list would never end.
void TAVScreen_appendSharedFrame(TAVDocument *document, TAVView *root) {
  if (!root || !document->bootView) return;
  TAVView *shared = document->bootView->subviews;
  if (!root->subviews) {
    root->subviews = shared;
    return;
  }
  TAVView *last = root->subviews;
  while (last->next) last = last->next;
  last->next = shared;
}

static TAVView *build_tab_screen(TAVDocument *document, const TAVScreenTable &table) {
  TAVView *root = TAVScreen_build(table.root, table.rows, table.count);
  // Must come before the splice; afterwards the shared views would be part of this tree and would
  // be awakened again with each tab.
  TAVView_Awake(root, document);
  TAVScreen_appendSharedFrame(document, root);
  return root;
}

// The entries are matched by position, so their order must follow the fields of TAVScreenSet, and
// within an entry root callback, rows, count.
static const TAVScreenSet kScreens = {
    {RootBootViewCallback, ROWS(kBootRows)},
    {RootSplashViewCallback, ROWS(kSplashRows)},
    {RootSnapshotViewCallback, ROWS(kSnapshotRows)},
    {RootTimelapseViewCallback, ROWS(kTimelapseRows)},
    {RootAudioViewCallback, ROWS(kAudioRows)},
    {RootFrameEditViewCallback, ROWS(kFrameEditRows)},
    {RootTimelineManagerViewCallback, ROWS(kManagerRows)},
};

const TAVScreenSet *TAVScreen_defaultSet(void) { return &kScreens; }

// Builds a fresh tree at each call. The boot view must exist by then, or the screen comes out
// without the shared frame.
TAVView *BuildTimelineManagerInterface(TAVDocument *document) {
  return build_tab_screen(document, kScreens.manager);
}

// The boot screen has to be first, because build_tab_screen takes the shared frame from
// document->bootView and silently goes without it when that is NULL. The splash screen and the
// frame editor get only their own rows.
void TAVDocument_buildScreens(TAVDocument *document, const TAVScreenSet *set) {
  // The shared frame is awakened with its own tree before it is spliced anywhere, so
  // each of its views is initialised exactly once.
  document->bootView = TAVScreen_build(set->boot.root, set->boot.rows, set->boot.count);
  TAVView_Awake(document->bootView, document);
  document->splashView = TAVScreen_build(set->splash.root, set->splash.rows, set->splash.count);
  TAVView_Awake(document->splashView, document);
  document->snapshotView = build_tab_screen(document, set->snapshot);
  document->timelapseView = build_tab_screen(document, set->timelapse);
  document->audioView = build_tab_screen(document, set->audio);
  document->frameEditView =
      TAVScreen_build(set->frameEdit.root, set->frameEdit.rows, set->frameEdit.count);
  TAVView_Awake(document->frameEditView, document);
  document->timelineManagerView = set == &kScreens ? BuildTimelineManagerInterface(document)
                                                   : build_tab_screen(document, set->manager);
}

// Replaces a heap string owned by the slot, which must hold NULL or an earlier result. The old
// string is freed before the copy is made, so text must not point into it. A NULL text leaves the
// slot empty.
void TAVScreen_setText(char **slot, const char *text) {
  free(*slot);
  *slot = text ? strdup(text) : NULL;
}

// ---- request channel ----
void TAVDocument_setRequestProc(TAVDocument *document, TAVRequestProc proc, void *cookie) {
  document->request.proc = proc;
  document->request.cookie = cookie;
}

// A result of 1 means only that the proc was called, not that it did what was asked; 0 means there
// was no document or no proc.
int TAVDocument_request(TAVDocument *document, int code, void *data) {
  if (!document || !document->request.proc) return 0;
  document->request.proc(document, code, data, document->request.cookie);
  return 1;
}

// ---- sound table ----
#define SOUND_SETTER(name, slot, type)                             \
  void name(TAVDocument *document, type fn, void *ref) {           \
    document->sound_api.slot = fn;                                 \
    if (!document->sound_api.soundreference)                       \
      document->sound_api.soundreference = ref;                    \
  }
// Each setter replaces its function, but the reference is kept from the first setter that brings a
// non-NULL one; later references are ignored. All functions of the table therefore work on one
// shared reference.
SOUND_SETTER(set_sound_init_mic, init_mic, TAVSoundInitMicProc)
SOUND_SETTER(set_sound_end_mic, end_mic, TAVSoundEndMicProc)
SOUND_SETTER(set_sound_startRecording, startRecording, TAVSoundStartRecordingProc)
SOUND_SETTER(set_sound_stopRecording, stopRecording, TAVSoundStopRecordingProc)
SOUND_SETTER(set_sound_addFX, addFX, TAVSoundAddFXProc)
SOUND_SETTER(set_sound_startFX, startFX, TAVSoundStartFXProc)
SOUND_SETTER(set_sound_taskFX, taskFX, TAVSoundTaskFXProc)
SOUND_SETTER(set_sound_setTrackVolume, setTrackVolume, TAVSoundSetTrackVolumeProc)
SOUND_SETTER(set_sound_getSoundLevel, getSoundLevel, TAVSoundGetSoundLevelProc)
SOUND_SETTER(set_sound_getAudioPath, getAudioPath, TAVSoundGetAudioPathProc)
SOUND_SETTER(set_sound_getDuation, getDuration, TAVSoundGetDurationProc)
#undef SOUND_SETTER

static void copy_path(char *dst, const char *src) {
  // Cuts a path after 255 characters and always terminates it; dst must have room for 256 bytes.
  // NULL is stored as an empty path.
  snprintf(dst, 256, "%s", src ? src : "");
}

// ---- lifecycle ----
void TAVDocument_resetStudio(TAVDocument *document) {
  document->playback.currentFrameNumber = -1;
  document->playback.currentFrame = NULL;
  document->playback.playing = 0;
  document->shortPlay.running = 0;
  document->shortPlay.endTime = 0;
  document->shortPlay.returnTime = 0;
  document->timeline.selectionStart = -1;
  document->timeline.selectionRange = 0;
  document->timeline.currentTime = 0;
  document->timeline.visibleTimeStart = 0;
  // 1 rather than 0, because the strip divides by this range.
  document->timeline.visibleTimeRange = 1;
  document->timeline.dragFlag = 0;
  document->timeline.scrollLeft = 0;
  document->timeline.scrollRight = 0;
  document->timelineSlider.position = 0;
  document->timelineScale.position = 1.0f;
  document->timelineScale.percentVisible = 1.0f;
  document->framerateControl.position = 0;
  document->framerateControl.rateString[0] = '\0';
  document->durationControl.durString[0] = '\0';
  document->volumeControl.position = 0.8f;
  // Matches the knob position above: 0.8 x 255 = 204.
  document->volumeControl.volume = 204.0f;
  document->onionSkinning.enabled = 1;
  document->onionSkinning.currentFrame = NULL;
  document->timelapse.inProgress = 0;
  document->timelapse.timeToNext = 0;
  document->timelapse.snapsTaken = 0;
  // Zero makes the next full tick take its own time as the previous one, so the first elapsed time
  // is 0 and not the whole clock value.
  document->timelapse.previousTick = 0;
  document->lastClicked = TAV_CLICKED_NONE;
  document->splashSelection = 0;
  TAV_stripReset();
  TAVDocument_changed(document);
}

void TAVDocument_create(TAVDocument *document, const char *workspace, const char *trashFolder) {
  copy_path(document->trashFolder, trashFolder);
  copy_path(document->workspace, workspace);
  TAV_forgetKeptPictures();
  TAVDocument_readINIFile(document);

  // The media layer needs no global start-up (it stands in for the movie toolbox).

  ComputeCurrentResolution(gCurrentCameraResW, gCurrentCameraResH);

  // The two effects are added only if the shell has set addFX before creating the document;
  // setting it later does not add them.
  if (document->sound_api.addFX) {
    char path[1024];
    TAV_resourceFilePath("cameraShutter.wav", path);
    document->sound_api.addFX(document->sound_api.soundreference, path);
    TAV_resourceFilePath("ripPaper.wav", path);
    document->sound_api.addFX(document->sound_api.soundreference, path);
  }

  document->font = TAV_InitFTGL();

  // What is not set here starts at zero: the record comes zero-filled.
  TAVDocument_resetStudio(document);
  document->frameEdit.colorID = 1;
  document->frameEdit.tool = 4;
  document->frameEdit.lineWidth = 2;
  document->onionSkinning.opacity = 0.3f;
  // These fields are set directly, not through the slider functions, so they must be kept in step
  // by hand: 24 h is 864000 tenths, the interval 10 tenths, which gives 86400 shots.
  document->timelapse.intervalValue = 1;
  document->timelapse.intervalUnits = 2;
  document->timelapse.durationValue = 24;
  document->timelapse.durationUnits = 4;
  document->timelapse.timePeriodSecs = 1.0;
  document->timelapse.stimePeriodSecs = 86400.0;  // 24 h
  document->timelapse.snapsTotal = 86400;  // one a second for 24 h
  document->timelapse.stampPos = 1;
  document->timelapse.stampColor = 1;
  document->timelapse.intervalX = 48.0f;
  // Inside the band the duration slider maps to 24 h (284.7 to 288), so a press on the knob
  // keeps the start value; 288 itself is where 25 h begins.
  document->timelapse.durationX = 286.0f;
  document->deleteFlag = 1;

  populateRecentProjs(document);

  // Awakening passes the document to the views' callbacks, so the font, start values and recent
  // projects are set up before this.
  TAVDocument_buildScreens(document, &kScreens);

  // The root view, transition target, interface code and key focus must all name the same screen.
  // With the focus on a root, clock_face does not count a text field as being edited.
  document->rootView = document->splashView;
  document->transition.to = document->splashView;
  document->currentInterface = TAV_INTERFACE_SPLASH;
  document->keyFocusView = document->splashView;
}

static void delete_picture(unsigned int *texture, GWorldPtr *gworld) {
  TAV_glDeleteTexture(*texture);
  *texture = 0;
  TAV_deleteGWorld(gworld);
  *gworld = NULL;
}

// Releases what the document holds but not the record itself, which was filled in place. The
// screens stay too.
void TAVDocument_destroy(TAVDocument *document) {
  if (document->camera) {
    QTCamera_Destroy(document->camera);
    document->camera = NULL;
  }
  if (document->project) TAVProject_destroy(document->project);
  document->project = NULL;
  TAV_DoneFTGL(document->font);
  document->font = NULL;
  delete_picture(&document->frameEdit.frameTexture, &document->frameEdit.frameWorld);
  delete_picture(&document->onionSkinning.texture, &document->onionSkinning.gworld);
  delete_picture(&document->frameEdit.drawingTexture, &document->frameEdit.drawingWorld);
  delete_picture(&document->chroma.back_tex, &document->chroma.background);
  delete_picture(&document->chroma.thumb_tex, &document->chroma.back_thumb);
  // The kept pictures may still be NULL, for instance when nothing was drawn; delete does nothing
  // then.
  delete document->redraw.screen;
  document->redraw.screen = NULL;
  delete document->redraw.background;
  document->redraw.background = NULL;
  delete document->redraw.viewer;
  document->redraw.viewer = NULL;
  // Runs when the camera, project and font are already gone, so what is written has to come from
  // the fields still left in the record.
  TAVDocument_writeINIFile(document);
}
