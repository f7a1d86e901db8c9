// The studio document: the one record that holds the whole state of the studio, the
// request channel through which the core asks the shell for dialogs, timers and menus,
// and the document's entry points (lifecycle, screens and transitions, clock, drawing,
// input, launch preferences). The shell embeds one TAVDocument by value, zero-filled,
// installs the sound table, then calls TAVDocument_create.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "gui/gui.h"
#include "gui/view.h"
#include "image/image.h"

struct TAVProject;
struct TAVFrame;
struct TAVMovieTrack;
struct TAVVisualContext;
class QTCamera;

// Which screen is shown (TAVDocument.currentInterface).
enum {
  TAV_INTERFACE_SNAPSHOT = 1,    // capture tab, snapshotView
  TAV_INTERFACE_AUDIO = 2,       // audio tab, audioView
  TAV_INTERFACE_TIMELAPSE = 3,   // time-lapse tab, timelapseView
  TAV_INTERFACE_MANAGER = 4,     // timeline manager tab, timelineManagerView
  TAV_INTERFACE_FRAME_EDIT = 5,  // frame editor, frameEditView
  TAV_INTERFACE_SPLASH = 6,      // start screen, splashView
  TAV_INTERFACE_TRANSITION = 7   // a transition between two roots is running
};

// Request codes understood by the shell's handler. The data pointer's meaning is given
// with each code.
enum {
  TAV_REQUEST_OPEN_PROJECT = 1,             // two texts, unused: the open-project dialog
  TAV_REQUEST_SAVE_AS = 2,                  // two texts, unused: the save-as panel
  TAV_REQUEST_EXPORT = 3,                   // none: the export panel
  TAV_REQUEST_OPEN_FILE = 4,                // UTF-8 path: open with the default application
  TAV_REQUEST_ANIMATION_TIMER = 5,          // float* rate: start the animation timer
  TAV_REQUEST_PLAYBACK_TIMER = 6,           // none: start the playback timer
  TAV_REQUEST_RECORD_AUDIO_TIMER = 7,       // float* rate: start the record-audio timer
  TAV_REQUEST_IMPORT = 8,                   // two texts, unused: the import panel
  TAV_REQUEST_IMPORT_AUDIO = 10,            // unused: the audio import panel
  TAV_REQUEST_NEW_PROJECT = 11,             // unused: the new-project dialog
  TAV_REQUEST_DELETE_PROJECT = 12,          // unused: delete the selected recent project
  TAV_REQUEST_AUTOSAVE_TIMER = 13,          // int* 1 start / 0 stop
  TAV_REQUEST_TIMELAPSE_TIMER = 14,         // double* seconds
  TAV_REQUEST_CLEAR_AUTOSAVE_FLAG = 15,     // none: openAutosave = 0
  TAV_REQUEST_CHROMA_IMAGE = 16,            // none: choose the chroma background
  TAV_REQUEST_SAVE_CHECK = 17,              // int* cancel flag, 0 on entry, 1 = cancelled
  TAV_REQUEST_SET_CURSOR = 18,              // text: cursor name
  TAV_REQUEST_DELETE_WARNING = 20,          // int* deleteFlag
  TAV_REQUEST_PROGRESS_START = 21,          // int* maximum
  TAV_REQUEST_PROGRESS_SET = 22,            // int* value
  TAV_REQUEST_PROGRESS_STOP = 23,           // none
  TAV_REQUEST_YOUTUBE = 25,                 // none
  TAV_REQUEST_ALERT_WARNING = 28,           // UTF-8 message
  TAV_REQUEST_ALERT_INFO = 29,              // UTF-8 message
  TAV_REQUEST_DATE_PICKER = 32,             // none
  TAV_REQUEST_UPDATE_RECENT_MENU = 33,      // none
  TAV_REQUEST_OPEN_FAQ = 34,                // none
  TAV_REQUEST_OPEN_GETTING_STARTED = 35,    // none
  TAV_REQUEST_UPDATE_MENUS = 38,            // none: re-validate the menus
  TAV_REQUEST_SHARE_DIALOG = 39,            // none
  TAV_REQUEST_CREATUBBLES = 41,             // none
  TAV_REQUEST_SELECT_CAMERA = 43,           // none
  TAV_REQUEST_CAMERA_SETTINGS = 44          // none: the camera-settings dialog
};

// Transition kinds (TAVDocument.transition.type).
enum {
  TAV_TRANSITION_FLIP = 2,        // card flip: open, close, open recent
  TAV_TRANSITION_SLIDE_DOWN = 4,  // entering the frame editor
  TAV_TRANSITION_SLIDE_UP = 5,    // leaving the frame editor
  TAV_TRANSITION_IMMEDIATE = 6    // tabs, new project, preference changes
};

// Tab switches of the launch preferences (TAVPreferences.enabledTabs).
enum {
  TAV_TAB_SNAPSHOT = 1,
  TAV_TAB_AUDIO = 2,
  TAV_TAB_TIMELAPSE = 4,
  TAV_TAB_MANAGER = 8,
  TAV_TAB_FRAME_EDIT = 16,
  TAV_TAB_ALL = 31
};

// Values of lastClicked: the navigation most recently started.
enum {
  TAV_CLICKED_AUDIO = 1,
  TAV_CLICKED_SNAPSHOT = 2,
  TAV_CLICKED_TIMELAPSE = 3,
  TAV_CLICKED_CLOSE = 4,
  TAV_CLICKED_FRAME_EDIT = 5,
  TAV_CLICKED_MANAGER = 6,
  TAV_CLICKED_LEAVE_FRAME_EDIT = 7,
  TAV_CLICKED_NONE = 8
};

typedef struct TAVDocument TAVDocument;
typedef void (*TAVRequestProc)(TAVDocument *document, int code, void *data, void *cookie);

// The sound operations; the first argument of each is sound_api.soundreference.
typedef int (*TAVSoundInitMicProc)(void *ref, const char *projectFolder);  // 1 when the mic runs
typedef void (*TAVSoundEndMicProc)(void *ref);
typedef int (*TAVSoundStartRecordingProc)(void *ref);                       // always 1
typedef int (*TAVSoundStopRecordingProc)(void *ref);                        // 1 on success
typedef void (*TAVSoundAddFXProc)(void *ref, const char *path);
typedef void (*TAVSoundStartFXProc)(void *ref, int effect);                 // 1-based
typedef void (*TAVSoundTaskFXProc)(void *ref);
typedef void (*TAVSoundSetTrackVolumeProc)(void *ref, struct TAVMovieTrack *track, short volume);
typedef float (*TAVSoundGetSoundLevelProc)(void *ref);
typedef char *(*TAVSoundGetAudioPathProc)(void *ref);
typedef int (*TAVSoundGetDurationProc)(void *ref);                          // ms

typedef struct TAVSoundAPI {
  void *soundreference;                       // the sound object; set by the first setter
  bool isPaused;                              // cleared at start-up, otherwise unused
  bool isRecording;                           // a voice-over recording runs
  bool recordedSound;                         // a recording was stopped
  unsigned flasher;                           // blink counter of the record button
  float soundLevel;                           // latest microphone level reading
  int startTime;                              // movie time (ms) where the recording began
  int duration;                               // length (ms) of the last finished recording
  bool mutedForRecording;                     // the movie was muted when the recording began
  int16_t volumeBeforeMute;                   // the movie's volume to give back afterwards
  TAVSoundInitMicProc init_mic;               // open the microphone for a project folder
  TAVSoundEndMicProc end_mic;                 // close the microphone
  TAVSoundStartRecordingProc startRecording;  // begin writing the microphone to a file
  TAVSoundStopRecordingProc stopRecording;    // finish the recording file
  TAVSoundAddFXProc addFX;                    // load a sound effect (numbered in load order)
  TAVSoundStartFXProc startFX;                // play effect n
  TAVSoundTaskFXProc taskFX;                  // give the effects processing time
  TAVSoundSetTrackVolumeProc setTrackVolume;  // set a movie track's volume (8.8)
  TAVSoundGetSoundLevelProc getSoundLevel;    // read the microphone level
  TAVSoundGetAudioPathProc getAudioPath;      // name of the last recording
  TAVSoundGetDurationProc getDuration;        // length of the last recording
} TAVSoundAPI;

// Launch preferences (file "DAXSettings.txt" in the workspace).
typedef struct TAVPreferences {
  int defaultTab;          // 1..4: tab shown after opening a project; its tab is always on
  int enabledTabs;         // TAV_TAB_ bits: which tabs exist
  int muteWhileRecord;     // 1: mute the project movie while recording audio
  uint8_t primaryColors;   // tint tabs and large buttons with their colours (not in the file)
  uint8_t appendMode;      // 1: new frames go after the last frame, not after the selection
  uint8_t loopPlayback;    // 1: playback starts again from the beginning when it reaches the end
  int shortPlayFrames;     // frames a short play shows, up to the one under the playhead (1..50)
} TAVPreferences;

// The frames a short play may show: the preferences keep shortPlayFrames within these.
enum { TAV_SHORT_PLAY_MIN = 1, TAV_SHORT_PLAY_MAX = 50, TAV_SHORT_PLAY_DEFAULT = 6 };

#define TAV_RECENT_PROJECTS 7

struct TAVDocument {
  char trashFolder[256];               // where deleted frames and audio files go
  char workspace[256];                 // folder in which the projects live
  QTCamera *camera;                    // the open camera, NULL when none
  struct TAVProject *project;          // the open project, NULL on the start screen
  char recentProjects[TAV_RECENT_PROJECTS][256];  // most recent first; "" ends the list
  int openAutosave;                    // looked at when a project opens; cleared by request 15
  int deleteFlag;                      // answer slot of the delete warning (1 = ask)
  int progressRequestNum;              // nesting depth of the progress sheet
  FTGLfont **font;                     // interface font cell (TAV_InitFTGL)
  TAVSoundAPI sound_api;               // sound state and operations

  struct {
    struct TAVVisualContext *textureContext;  // turns movie frames into images; shell-made
    unsigned int playTexture;          // the current movie frame as a texture
    int currentFrameNumber;            // index of the current frame, -1 for none
    struct TAVFrame *currentFrame;     // the current frame
    int playing;                       // 1 while the movie plays
    int gridEnabled;                   // grid overlay shown
    int reflectFlag;                   // bit 0 mirrors the viewer horizontally, bit 1 vertically
    int32_t sizedWidth, sizedHeight;   // size of playTexture's picture: a new picture of this
                                       //   size is copied into it
  } playback;

  struct {
    int running;                       // 1 while the playback under way is a short play
    int endTime;                       // movie time (ms) at which it stops
    int returnTime;                    // playhead put back when it stops there by itself
  } shortPlay;

  struct {
    TAVRequestProc proc;               // the shell's request handler, NULL until installed
    void *cookie;                      // handed back as the handler's fourth argument
  } request;

  struct {
    int selectionStart;                // first selected frame index, -1 = none
    int selectionRange;                // number of selected frames
    int currentTime;                   // playhead, ms
    int visibleTimeStart;              // first visible ms of the strip
    int visibleTimeRange;              // visible span of the strip, ms (never 0)
    int dragFlag;                      // what the strip is dragging
    TAVPoint mouse;                    // pointer where the drag began
    TAVPoint offset;                   // grab offset inside the dragged item
    int mouseDown;                     // the strip holds the button
    int audioSelection;                // selected audio track
    int scrollLeft;                    // 1 while the strip auto-scrolls left
    int scrollRight;                   // 1 while the strip auto-scrolls right
    int selectionStartTime;            // selection start, ms
    int selectionDuration;             // selection length, ms
  } timeline;

  struct {
    float position;                    // left end of the visible window, 0..1 of the movie
    float mouseDwnPos;                 // pointer where the knob drag began
    float initialDragPosition;         // knob position where the drag began
    int clickedOnSlider;               // the press landed on the knob
  } timelineSlider;

  struct {
    float position;                    // zoom slider, 0.04..1
    float percentVisible;              // visible fraction of the movie (position to 1/1000)
  } timelineScale;

  struct {
    float position;                    // frame-rate slider
    char rateString[6];                // edit text of the frame-rate field (5 + NUL, for "12.5")
  } framerateControl;

  struct {
    char durString[6];                 // edit text of the selection-duration field (5 + NUL)
  } durationControl;

  struct {
    float position;                    // track-volume slider
    float volume;                      // track volume on a 0..255 scale
  } volumeControl;

  struct {
    int enabled;                       // onion skin shown
    GWorldPtr gworld;                  // the onion-skin picture
    unsigned int texture;              // its texture
    struct TAVFrame *currentFrame;     // frame shown as onion skin
    float opacity;                     // overlay opacity, 0..1
  } onionSkinning;

  struct {
    unsigned enabled;                  // 1 while a screen transition runs
    float value;                       // progress 0..1
    unsigned type;                     // TAV_TRANSITION_ kind
    TAVView *to;                       // target screen root
    TAVView *from;                     // screen root being left
  } transition;

  struct {
    int intervalValue;                 // interval between snapshots, in intervalUnits
    int intervalUnits;                 // unit of the interval
    int durationValue;                 // total duration, in durationUnits
    int durationUnits;                 // unit of the duration
    double timePeriodSecs;             // interval in seconds
    double stimePeriodSecs;            // duration in seconds
    int inProgress;                    // a capture run is active
    double timeToNext;                 // seconds to the next snapshot
    int snapsTaken;                    // snapshots of this run so far
    int snapsTotal;                    // snapshots the run will take
    bool addTimeStamp;                 // stamp date and time on each snapshot
    int stampPos;                      // where the stamp goes
    int stampColor;                    // colour of the stamp
    int startTime;                     // start of the run, seconds since 1970
    float intervalX;                   // knob of the interval slider
    float durationX;                   // knob of the duration slider
    double previousTick;               // the clock at the last tick; 0 before the first
  } timelapse;

  struct {
    char *message;                     // help text under the pointer (the view's own text)
    int stillTime;                     // when the pointer came to rest or last pressed (s)
    TAVPoint position;                 // where the tool-tip is drawn, latched
    int toolTipOn;                     // the tool-tip is showing
  } contexthelp;

  struct {
    float nWidth;                      // background width
    float nHeight;                     // background height
    float nThumbWidth;                 // preview width
    float nThumbHeight;                // preview height
    float nThumbWidthScaleRatio;       // preview to background, horizontally
    float nThumbHeightScaleRatio;      // preview to background, vertically
    int enabled;                       // chroma keying is on for the frame being edited
    GWorldPtr background;              // background picture at frame size
    GWorldPtr back_thumb;              // its preview
    unsigned int thumb_tex;            // preview texture
    unsigned int back_tex;             // background texture
    void *drawContext;                 // drawing context over the background
  } chroma;

  struct {
    FILE *HistoryHandle;               // open drawing-history file
    void *drawContext;                 // drawing context of the editor
    int contextActive;                 // the drawing context is set up
    void *pixMap;                      // locked pixels of drawingWorld while editing
    int colorID;                       // selected palette entry
    int color;                         // selected colour
    int tool;                          // selected tool
    int lineWidth;                     // brush width
    int dragFlag;                      // drawing with the button down
    int mouseX;                        // pointer where the stroke began
    int mouseY;
    int x;                             // pointer now
    int y;
    int fillFlag;                      // filled shapes
    GWorldPtr drawingWorld;            // the drawing layer
    unsigned int drawingTexture;       // its texture
    GWorldPtr frameWorld;              // the frame being edited
    unsigned int frameTexture;         // its texture
  } frameEdit;

  TAVPoint mouse;                      // last pointer position (move and drag), screen units
  int currentInterface;                // TAV_INTERFACE_ value of the screen shown
  int previousInterface;               // the screen shown before the last transition
  TAVView *rootView;                   // root of the screen shown and hit-tested
  TAVView *bootView;                   // root of the frame shared by the four tabs
  TAVView *snapshotView;               // capture tab
  TAVView *timelapseView;              // time-lapse tab
  TAVView *audioView;                  // audio tab
  TAVView *splashView;                 // start screen
  TAVView *frameEditView;              // frame editor
  TAVView *timelineManagerView;        // timeline manager tab
  TAVView *keyFocusView;               // receives the key events
  int lastClicked;                     // TAV_CLICKED_ value of the navigation most recently started
  int splashSelection;                 // the start screen's highlighted recent project
  TAVPreferences preferences;          // launch preferences, read from the workspace at creation
  struct {
    int width, height;                 // the drawing area in device pixels; 0 until the shell says
    int retained;                      // the area keeps its pixels from one frame to the next
  } window;

  struct {
    uint64_t visible;                  // bumped by TAVDocument_changed
    uint64_t drawn[4];                 // that, the texture and thumbnail counts, last drawn
    int clockFace;                     // what the clock shows: caret phase and tool-tip due
    uint64_t keptLive;                 // the live textures' count when the screen was last drawn whole
    TAVKeptPicture *screen;           // the screen drawn last, without its live views
    TAVKeptPicture *background;       // the full-screen artwork drawn last
    TAVKeptPicture *viewer;           // the viewer's frame drawn last
    int screenHits;                    // draws that put the kept screen back
    int onScreen;                      // a retained area still holds the screen as last drawn
  } redraw;
};

// ---- lifecycle ----
// Builds the document in place; the record must be zero-filled and the sound table set.
void TAVDocument_create(TAVDocument *document, const char *workspace, const char *trashFolder);
// The studio's state without a project: what creation starts with and closing a project
// returns to (the playhead, selection, strip window, controls, onion skin, navigation).
void TAVDocument_resetStudio(TAVDocument *document);
// The shell's drawing area changed size (device pixels): the next frame is drawn afresh and
// the viewer's pictures are decoded for its new size.
void TAVDocument_resize(TAVDocument *document, int width, int height);
// Releases what the document owns and writes the launch preferences.
void TAVDocument_destroy(TAVDocument *document);
void TAVDocument_setRequestProc(TAVDocument *document, TAVRequestProc proc, void *cookie);
// Sends a request when a handler is installed; 1 when it was sent.
int TAVDocument_request(TAVDocument *document, int code, void *data);

// ---- sound table setters: store the operation, and ref when none is stored yet ----
void set_sound_init_mic(TAVDocument *document, TAVSoundInitMicProc fn, void *ref);
void set_sound_end_mic(TAVDocument *document, TAVSoundEndMicProc fn, void *ref);
void set_sound_startRecording(TAVDocument *document, TAVSoundStartRecordingProc fn, void *ref);
void set_sound_stopRecording(TAVDocument *document, TAVSoundStopRecordingProc fn, void *ref);
void set_sound_addFX(TAVDocument *document, TAVSoundAddFXProc fn, void *ref);
void set_sound_startFX(TAVDocument *document, TAVSoundStartFXProc fn, void *ref);
void set_sound_taskFX(TAVDocument *document, TAVSoundTaskFXProc fn, void *ref);
void set_sound_setTrackVolume(TAVDocument *document, TAVSoundSetTrackVolumeProc fn, void *ref);
void set_sound_getSoundLevel(TAVDocument *document, TAVSoundGetSoundLevelProc fn, void *ref);
void set_sound_getAudioPath(TAVDocument *document, TAVSoundGetAudioPathProc fn, void *ref);
void set_sound_getDuation(TAVDocument *document, TAVSoundGetDurationProc fn, void *ref);

// ---- screens, transitions, navigation ----
void BeginTransition(int target, TAVDocument *document, int kind);
int TAVDocument_animate(TAVDocument *document);  // 1 while the transition continues
void TAVDocument_drawTransition(TAVDocument *document);
void Begin3DTransition(void);
void End3DTransition(void);
TAVView *TAVDocument_rootForInterface(TAVDocument *document, int interface);  // NULL for 7
int TAVDocument_interfaceForRoot(TAVDocument *document, TAVView *root);  // 0 when none
// Menu commands by tag, and whether a tag's command is enabled now.
void menuSwitch(TAVDocument *document, int tag);
int TAVDocument_menuEnabled(TAVDocument *document, int tag);
// For a check item, whether its tick is shown (0 or 1); -1 for the other items.
int TAVDocument_menuChecked(TAVDocument *document, int tag);
// Menu tags of the playback modes (View menu); undo and redo have 50 and 51.
enum { TAV_MENU_LOOP_PLAYBACK = 54, TAV_MENU_SHORT_PLAY = 55 };
// Capture › Camera Settings…
enum { TAV_MENU_CAMERA_SETTINGS = 56 };
// After a project was opened or made from the start screen's menu or from outside: the
// recent list is refreshed and, with a project open, the default tab comes up.
void TAVDocument_showOpenedProject(TAVDocument *document);
// The screen's standard handler for the current interface (shared views draw with it).
TAVViewCallback TAVDocument_currentStandardHandler(TAVDocument *document);

// ---- what the screen shows ----
// Something the user sees changed: the next frame is drawn afresh. The input entry points
// call it, and so must every tick, timer or request that changed something visible. A new
// picture in a texture marked live (a camera's) needs no call: it redraws only the live
// views, over the kept rest of the screen.
void TAVDocument_changed(TAVDocument *document);
// 1 when the screen shows something other than what was drawn last: the shell queues a render.
int TAVDocument_needsDraw(const TAVDocument *document);

// ---- clock, drawing, input ----
void TAVDocument_tick(TAVDocument *document);
void TAVDocument_draw(TAVDocument *document);
int TAVDocument_mouseDownM(TAVDocument *document, TAVPoint point, uint8_t modifiers);
int TAVDocument_mouseUpM(TAVDocument *document, TAVPoint point, uint8_t modifiers);
int TAVDocument_mouseDblM(TAVDocument *document, TAVPoint point, uint8_t modifiers);
int TAVDocument_mouseMoveM(TAVDocument *document, TAVPoint point, uint8_t modifiers);
int TAVDocument_mouseDragM(TAVDocument *document, TAVPoint point, uint8_t modifiers);
int TAVDocument_mouseScrollM(TAVDocument *document, double horizontal, double vertical);
int TAVDocument_keyDownM(TAVDocument *document, uint8_t key, uint8_t modifiers);
int TAVDocument_keyUpM(void);
void zoom(TAVDocument *document, double amount);
void sideScroll(TAVDocument *document, double amount);
void RequestKeyFocus(TAVDocument *document, TAVView *view);
void ReleaseKeyFocus(TAVDocument *document, TAVView *view);
// Context help of a button: set on enter, cleared on exit.
void TAVDocument_contextHelpEvent(TAVView *view, TAVEvent *event);
// Replaces the absolute clock (seconds) used by the tick and the tool-tip delay; tests only.
// NULL restores the system clock.
void TAVDocument_setClock(double (*clock)(void));
double TAVDocument_now(void);

// ---- launch preferences (the file in the document's workspace) ----
// Reads document->preferences; a missing file gives the defaults and is written, quietly.
void TAVDocument_readINIFile(TAVDocument *document);
// Writes document->preferences; a failure is reported through the document's requests.
void TAVDocument_writeINIFile(TAVDocument *document);
void TAVDocument_changeINIFile(TAVDocument *document, TAVPreferences newPrefs);

// ---- project operations (defined with the project model) ----
// A new project at the current resolution (project_ops.h has the one with a chosen size).
void TAVDocument_newProject(TAVDocument *document, const char *path);
FILE *TAVDocument_openFile(TAVDocument *document, const char *folder, const char *fileName);
void TAVDocument_openProject(TAVDocument *document, FILE *file, const char *folder,
                             const char *fileName);
void TAVDocument_save(TAVDocument *document, const char *folder);
void TAVDocument_autosave(TAVDocument *document);
void TAVDocument_closeProject(TAVDocument *document);

// ---- progress sheet counting (requests 21 start, 22 set, 23 end) ----
void GetProgressIndicator(TAVDocument *document, void *data);
void SetProgressIndicator(TAVDocument *document, void *data);
void ReleaseProgressIndicator(TAVDocument *document);

// ---- start screen ----
void populateRecentProjs(TAVDocument *document);
void updateRecentProjectsList(TAVDocument *document);
void TAVDocument_OpenRecent(TAVDocument *document, int index);
