// Moving between the six screens: starting a switch (leaving the old screen, honouring
// the tab switches, entering the new one), the animation steps and their drawing, the
// tab bar and project buttons of the shared frame, and the menu commands with their
// enable rules.
#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdio.h>

#include "capture/QTCamera.h"
#include "capture/snapshot.h"
#include "document/document.h"
#include "document/screens.h"
#include "frameedit/draw.h"
#include "gui/gui.h"
#include "media/player.h"
#include "project/project.h"
#include "project/project_ops.h"
#include "project/undo_document.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

// Carries the studio from one screen to another and turns tab clicks, button clicks and menu tags
// into such moves. BeginTransition shuts down the old screen, prepares the target and sets
// currentInterface to TAV_INTERFACE_TRANSITION; each TAVDocument_animate call then advances
// transition.value while TAVDocument_drawTransition paints the two roots. Until animate's last
// step installs transition.to, rootView is still the old screen, so an interrupting switch starts
// from what the user last saw complete. The shared state is transition, currentInterface and
// lastClicked, and leaving must come before entering, because both work on the same camera,
// microphone and drawing layer.
TAVView *TAVDocument_rootForInterface(TAVDocument *document, int interface) {
  switch (interface) {
    case TAV_INTERFACE_SNAPSHOT: return document->snapshotView;
    case TAV_INTERFACE_AUDIO: return document->audioView;
    case TAV_INTERFACE_TIMELAPSE: return document->timelapseView;
    case TAV_INTERFACE_MANAGER: return document->timelineManagerView;
    case TAV_INTERFACE_FRAME_EDIT: return document->frameEditView;
    case TAV_INTERFACE_SPLASH: return document->splashView;
    default: return NULL;
  }
}

// Tries interfaces 1 to 6 and returns the first whose root matches. The null test comes first
// because a null root would otherwise match a screen whose view pointer is null. Callers take 0 as
// "no screen", so nothing is left or deleted for it.
int TAVDocument_interfaceForRoot(TAVDocument *document, TAVView *root) {
  if (!root) return 0;
  for (int i = TAV_INTERFACE_SNAPSHOT; i <= TAV_INTERFACE_SPLASH; i++)
    if (TAVDocument_rootForInterface(document, i) == root) return i;
  return 0;
}

// The start screen and the transition value have no bit and give 0, so tab_enabled reports them as
// disabled. A caller must rule them out before it reads that answer as a switched-off tab.
static int tab_bit(int interface) {
  switch (interface) {
    case TAV_INTERFACE_SNAPSHOT: return TAV_TAB_SNAPSHOT;
    case TAV_INTERFACE_AUDIO: return TAV_TAB_AUDIO;
    case TAV_INTERFACE_TIMELAPSE: return TAV_TAB_TIMELAPSE;
    case TAV_INTERFACE_MANAGER: return TAV_TAB_MANAGER;
    case TAV_INTERFACE_FRAME_EDIT: return TAV_TAB_FRAME_EDIT;
    default: return 0;
  }
}

static int tab_enabled(const TAVDocument *document, int interface) {
  return (document->preferences.enabledTabs & tab_bit(interface)) != 0;
}

static int camera_is_open(TAVDocument *document) {
  return document->camera && QTCamera_isOpen(document->camera);
}

// The playing flag is cleared even when no movie can be reached, so the document does not go on
// claiming playback. The stop call needs the whole chain of project, movie wrapper and movie to
// exist.
static void stop_movie(TAVDocument *document) {
  if (!document->playback.playing) return;
  document->playback.playing = 0;
  if (document->project && document->project->movie && document->project->movie->movie)
    TAVMovie_stop(document->project->movie->movie);
}

// Works on document->currentInterface, not on a parameter; target decides just whether the camera
// stays open. With currentInterface at the transition value or the start screen it does nothing.
static void leave_interface(TAVDocument *document, int target) {
  TAVSoundAPI *sound = &document->sound_api;
  switch (document->currentInterface) {
    case TAV_INTERFACE_SNAPSHOT:
      // Capture and time-lapse share one camera, so a switch between these two leaves it open; a
      // switch to another target closes it.
      if (camera_is_open(document) && target != TAV_INTERFACE_TIMELAPSE)
        QTCamera_Close(document->camera);
      break;
    case TAV_INTERFACE_AUDIO:
      // The recording is finished before the microphone under it is closed. The stop is sent
      // without looking at isRecording, so the operation must accept a call when nothing is being
      // recorded.
      if (sound->stopRecording) sound->stopRecording(sound->soundreference);
      sound->isRecording = false;
      if (sound->end_mic) sound->end_mic(sound->soundreference);
      break;
    case TAV_INTERFACE_TIMELAPSE:
      document->timelapse.inProgress = 0;
      if (camera_is_open(document) && target != TAV_INTERFACE_SNAPSHOT)
        QTCamera_Close(document->camera);
      break;
    case TAV_INTERFACE_FRAME_EDIT:
      // Chroma keying belongs to the frame being edited, so it is ended and switched off before
      // the drawing state below is taken down.
      if (document->chroma.enabled) {
        TAVDraw_endChroma(document);
        document->chroma.enabled = 0;
      }
      document->frameEdit.tool = 4;
      document->playback.gridEnabled = 0;
      // A non-null pixMap is the sign that enter_interface locked drawingWorld. Unlocking under
      // that test and then clearing the pointer keeps lock and unlock paired, even if this case
      // runs twice.
      if (document->frameEdit.pixMap && document->frameEdit.drawingWorld)
        TAV_unlockGWorldPixels(document->frameEdit.drawingWorld);
      document->frameEdit.pixMap = NULL;
      StopDraw(document);
      TAVDocument_endStep(document);  // the visit to the editor, whatever frames it edited
      UpdateOnionskin(document);
      break;
    default:
      break;
  }
}

// Sets transition.to, starts what the screen needs and then loads its pictures. It expects
// leave_interface to have run and the target to have been checked against the tab switches
// already.
static void enter_interface(TAVDocument *document, int target) {
  TAVSoundAPI *sound = &document->sound_api;
  switch (target) {
    case TAV_INTERFACE_SNAPSHOT:
      document->transition.to = document->snapshotView;
      // The camera may still be open when the user comes from the time-lapse tab, so it is opened
      // only if closed.
      if (document->camera && !QTCamera_isOpen(document->camera)) QTCamera_Open(document->camera);
      break;
    case TAV_INTERFACE_AUDIO:
      document->transition.to = document->audioView;
      // Without an open project the microphone is given an empty folder path instead of a null
      // pointer.
      if (sound->init_mic)
        sound->init_mic(sound->soundreference, document->project ? document->project->path : "");
      break;
    case TAV_INTERFACE_TIMELAPSE:
      document->transition.to = document->timelapseView;
      if (document->camera && !QTCamera_isOpen(document->camera)) QTCamera_Open(document->camera);
      break;
    case TAV_INTERFACE_MANAGER:
      document->transition.to = document->timelineManagerView;
      // The camera can still be open here: leaving the capture tab for a switched-off time-lapse
      // tab keeps it open, and the default tab put in its place may be this one.
      if (camera_is_open(document)) QTCamera_Close(document->camera);
      break;
    case TAV_INTERFACE_FRAME_EDIT:
      document->transition.to = document->frameEditView;
      if (document->frameEdit.drawingWorld) {
        // The base address is fetched after the lock and kept in pixMap for the whole visit to the
        // editor; leave_interface releases it.
        TAV_lockGWorldPixels(document->frameEdit.drawingWorld);
        document->frameEdit.pixMap = TAV_getGWorldBaseAddr(document->frameEdit.drawingWorld);
      }
      // Opens the step that leave_interface ends, so each entry into the editor needs its matching
      // exit.
      TAVDocument_beginStep(document, "Edit Frame");
      InitDraw(document);
      break;
    case TAV_INTERFACE_SPLASH:
      document->transition.to = document->splashView;
      break;
    default:
      return;  // an unknown target keeps the previous destination
  }
  TAVGlobal_loadInterface(target);
}

// The order matters: stop playback, leave the old screen, settle the final target, enter it, and
// then fill in the transition. The menu and key focus calls further down read transition.to, which
// enter_interface has just set.
void BeginTransition(int target, TAVDocument *document, int kind) {
  stop_movie(document);
  TAVDocument_changed(document);

  // A switch that interrupts another abandons that one's target before it was ever
  // shown: it is left like a shown screen (microphone, camera) and its pictures go,
  // unless it is the screen still shown or the new target. (An unknown target keeps the
  // running destination, so nothing is abandoned then.)
  int abandoned = 0;
  if (document->transition.enabled && document->currentInterface == TAV_INTERFACE_TRANSITION &&
      target >= TAV_INTERFACE_SNAPSHOT && target <= TAV_INTERFACE_SPLASH) {
    // Example: audio is shown, a switch to the manager is running and the capture tab is clicked.
    // transition.to is the manager's root, so abandoned becomes 4, while rootView is still the
    // audio view.
    abandoned = TAVDocument_interfaceForRoot(document, document->transition.to);
    if (document->transition.to == document->rootView) abandoned = 0;
  }
  if (abandoned) {
    // leave_interface reads the screen to leave from currentInterface, so the abandoned value is
    // lent to it for this one call and the transition value is then put back.
    document->currentInterface = abandoned;
    leave_interface(document, target);
    document->currentInterface = TAV_INTERFACE_TRANSITION;
  } else {
    // When a running switch was interrupted but nothing counts as abandoned, currentInterface is
    // still the transition value and this call has no effect.
    leave_interface(document, target);
  }

  // A switched-off tab or editor is replaced by the default tab, whose values 1..4 equal the
  // TAV_INTERFACE_ numbers. With enabledTabs 27 and target 3, 27 & 4 is 0, so defaultTab is used.
  // The range test leaves out the start screen, which has no bit and would otherwise be redirected
  // too.
  if (target >= TAV_INTERFACE_SNAPSHOT && target <= TAV_INTERFACE_FRAME_EDIT && !tab_enabled(document, target))
    target = document->preferences.defaultTab;

  enter_interface(document, target);
  // Runs after enter_interface and compares with the final target, so pictures just loaded for the
  // new screen are not thrown away when it is the abandoned one again.
  if (abandoned && abandoned != target) TAVGlobal_deleteInterface(abandoned);

  document->transition.enabled = 1;
  document->transition.value = 0;
  document->transition.type = (uint8_t)kind;
  // After an interruption this is still the last screen shown in full, so the new animation
  // restarts from there and not from the half-shown target.
  document->transition.from = document->rootView;

  // The menu rules look at transition.to, so this must follow enter_interface; the menus then
  // match the destination as soon as the switch starts.
  TAVDocument_request(document, TAV_REQUEST_UPDATE_MENUS, NULL);

  RequestKeyFocus(document, document->transition.to);

  document->currentInterface = TAV_INTERFACE_TRANSITION;
  // The message points at text owned by the view under the pointer, and the new screen may have no
  // such view there.
  document->contexthelp.message = NULL;

  // The handler gets the address of this local variable, so it must read the rate before the
  // request returns.
  float rate = 30.0f;
  TAVDocument_request(document, TAV_REQUEST_ANIMATION_TIMER, &rate);
}

// Adds 0.05 per call, which makes about twenty steps, and returns 1 until value passes 1. The last
// step makes the target the shown screen and deletes the pictures of the one left.
int TAVDocument_animate(TAVDocument *document) {
  if (!document->transition.enabled) return 0;
  TAVDocument_changed(document);
  document->transition.value = (float)((double)document->transition.value + 0.05);
  if (document->transition.value <= 1.0f) return 1;

  document->transition.value = 0;
  document->transition.enabled = 0;
  // Frees the tabs and the close command, which ignore a repeated click while lastClicked still
  // holds their own value.
  document->lastClicked = TAV_CLICKED_NONE;
  document->rootView = document->transition.to;
  document->currentInterface = TAVDocument_interfaceForRoot(document, document->rootView);
  // The project is closed here and not when the switch begins, because the old screen is still
  // drawn during the flip and its views read the project.
  if (document->rootView == document->splashView) {
    document->currentInterface = TAV_INTERFACE_SPLASH;
    TAVDocument_closeProject(document);
  }
  // A switch can end where it started, for example after a preference change. That screen's
  // pictures must stay loaded, and previousInterface keeps its value.
  if (document->transition.from == document->transition.to) return 0;

  int left = TAVDocument_interfaceForRoot(document, document->transition.from);
  document->previousInterface = left;
  if (left) TAVGlobal_deleteInterface(left);
  return 0;
}

// Pushes the projection matrix once and the modelview matrix twice, so each call must be matched
// by End3DTransition. Transforms made in between land on the top modelview copy and go with it.
void Begin3DTransition(void) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The aspect ratio is that of the 800 x 600 screen. A half turn about the screen's middle swings
  // its edges 400 units toward and away from the eye, to depths of about 249 and 1049, well inside
  // the 0.1 to 2000 range.
  gluPerspective(50.0, 4.0 / 3.0, 0.1, 2000.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // At this distance the 800 x 600 screen exactly fills a 50 degree field of view.
  glTranslatef(-400.0f, -300.0f, -649.0f);
  glPushMatrix();
}

// Undoes the three pushes of Begin3DTransition and leaves the modelview matrix selected, as the
// drawing code after it expects.
void End3DTransition(void) {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void TAVDocument_drawTransition(TAVDocument *document) {
  float value = document->transition.value;
  // Eases the linear progress with a cosine so that movement starts and stops gently: value 0.25
  // gives t of about 0.15, 0.5 gives 0.5, and 1 gives 1.
  double t = (1.0 - cos(value * M_PI)) / 2.0;
  switch (document->transition.type) {
    case TAV_TRANSITION_SLIDE_DOWN:
      TAVView_draw(document->transition.from, document);
      glPushMatrix();
      // The target slides over the old screen from above. Its offset runs from 600, fully above
      // the visible area, through 300 at half time to 0.
      glTranslatef(0.0f, (float)(600.0 - 600.0 * t), 0.0f);
      TAVView_draw(document->transition.to, document);
      glPopMatrix();
      break;
    case TAV_TRANSITION_SLIDE_UP:
      // The reverse of sliding down: the target lies still underneath, so it is drawn first, and
      // the old screen moves up and off it.
      TAVView_draw(document->transition.to, document);
      glPushMatrix();
      glTranslatef(0.0f, (float)(600.0 * t), 0.0f);
      TAVView_draw(document->transition.from, document);
      glPopMatrix();
      break;
    case TAV_TRANSITION_IMMEDIATE:
      TAVView_draw(document->transition.to, document);
      // Drawing changes the state here: the next TAVDocument_animate call reaches 1.05 and ends
      // the transition, so no steps are spent on an animation that shows nothing.
      document->transition.value = 1.0f;
      break;
    default: {
      Begin3DTransition();
      // Together with the shift by -400 after the rotation, this turns the screen about its
      // vertical centre line, x = 400, instead of its left edge.
      glTranslatef(400.0f, 0.0f, 0.0f);
      double angle = t * 180.0;
      // At value 0.5 the angle is 90 degrees and the screen is edge-on, so the change from one
      // picture to the other is not seen.
      if (value < 0.5f) {
        glRotated(angle, 0.0, 1.0, 0.0);
        glTranslatef(-400.0f, 0.0f, 0.0f);
        TAVView_draw(document->transition.from, document);
      } else {
        // The extra half turn keeps the target from appearing mirrored: it starts edge-on at 270
        // degrees and ends at 360, facing the viewer.
        glRotated(angle + 180.0, 0.0, 1.0, 0.0);
        glTranslatef(-400.0f, 0.0f, 0.0f);
        TAVView_draw(document->transition.to, document);
      }
      End3DTransition();
      break;
    }
  }
}

// ---- the shared frame's handlers ----
TAVViewCallback TAVDocument_currentStandardHandler(TAVDocument *document) {
  switch (document->currentInterface) {
    case TAV_INTERFACE_SNAPSHOT: return StandardSnapshotViewCallback;
    case TAV_INTERFACE_AUDIO: return StandardAudioViewCallback;
    case TAV_INTERFACE_TIMELAPSE: return StandardTimelapseViewCallback;
    case TAV_INTERFACE_MANAGER: return StandardTimelineManagerViewCallback;
    case TAV_INTERFACE_FRAME_EDIT: return StandardFrameEditViewCallback;
    case TAV_INTERFACE_SPLASH: return StandardSplashViewCallback;
    default: return StandardViewCallback;
  }
}

// On the four tabs a shared view is drawn by the shown screen's own handler. During a transition,
// or with no fallback given, the plain handler is used; the fallback serves the editor and the
// start screen. The range test relies on the tab interfaces being numbered 1 to 4 without a gap.
void TAVScreen_sharedStandard(TAVView *view, TAVEvent *event, TAVViewCallback fallback) {
  TAVDocument *document = event->document;
  int interface = document->currentInterface;
  if (interface >= TAV_INTERFACE_SNAPSHOT && interface <= TAV_INTERFACE_MANAGER)
    TAVDocument_currentStandardHandler(document)(view, event);
  else if (interface == TAV_INTERFACE_TRANSITION || !fallback)
    StandardViewCallback(view, event);
  else
    fallback(view, event);
}

struct TabInfo {
  int kind;          // tint colour, 0 for none
  int interface;     // screen it switches to
  int clicked;       // its lastClicked value
  const char *help;  // context help
};

// The standard handler runs first, so the grey veil or the tint lands on top of the tab's picture.
// A switched-off tab still shows its help text but ignores clicks.
static void tab_callback(TAVView *view, TAVEvent *event, const TabInfo &tab) {
  TAVDocument *document = event->document;
  int enabled = tab_enabled(document, tab.interface);
  if (enabled)
    TAVScreen_sharedStandard(view, event, StandardViewCallback);
  else
    StandardViewCallback(view, event);

  switch (event->code) {
    case TAV_EVENT_DRAW:
      if (!enabled) {
        // Texturing is turned off so that the rectangle is filled with the plain half-transparent
        // grey, and the colour goes back to white afterwards so later pictures are not tinted.
        glDisable(GL_TEXTURE_RECTANGLE);
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        glRectf(0, 0, view->frame.width, view->frame.height);
        glColor4f(1, 1, 1, 1);
      } else if (tab.kind && document->preferences.primaryColors) {
        // During a transition currentInterface matches no tab, so every tinted tab gets the
        // ordinary colour until the switch has ended.
        if (document->currentInterface == tab.interface)
          tabColorCur(view, tab.kind);
        else
          tabColor(view, tab.kind);
      }
      break;
    case TAV_EVENT_MOUSE_ENTER:
    case TAV_EVENT_MOUSE_EXIT:
      TAVDocument_contextHelpEvent(view, event);
      break;
    case TAV_EVENT_CLICK:
      // The lastClicked test stops a second click on the same tab from restarting its running
      // switch, while a click on a different tab passes and interrupts it.
      if (enabled && document->currentInterface != tab.interface && document->lastClicked != tab.clicked) {
        document->lastClicked = tab.clicked;
        BeginTransition(tab.interface, document, TAV_TRANSITION_IMMEDIATE);
      }
      break;
    case TAV_EVENT_AWAKE:
      TAVScreen_setText(&view->contextHelp, tab.help);
      break;
  }
}

void GotoSnapshotButtonCallback(TAVView *view, TAVEvent *event) {
  tab_callback(view, event, {1, TAV_INTERFACE_SNAPSHOT, TAV_CLICKED_SNAPSHOT, "capture frames"});
}
void GotoAudioButtonCallback(TAVView *view, TAVEvent *event) {
  tab_callback(view, event, {2, TAV_INTERFACE_AUDIO, TAV_CLICKED_AUDIO, "add audio"});
}
void GotoTimelapseButtonCallback(TAVView *view, TAVEvent *event) {
  tab_callback(view, event, {3, TAV_INTERFACE_TIMELAPSE, TAV_CLICKED_TIMELAPSE, "timelapse"});
}
void GotoManagerButtonCallback(TAVView *view, TAVEvent *event) {
  // Kind 0 leaves this tab untinted even when primaryColors is on.
  tab_callback(view, event, {0, TAV_INTERFACE_MANAGER, TAV_CLICKED_MANAGER, "manage timeline"});
}

// Project buttons draw with the capture screen's pictures outside the four tabs, and all
// show their help text while the pointer is over them; callers add what a click does.
static void project_button(TAVView *view, TAVEvent *event, const char *help) {
  TAVScreen_sharedStandard(view, event, StandardSnapshotViewCallback);
  switch (event->code) {
    case TAV_EVENT_MOUSE_ENTER:
    case TAV_EVENT_MOUSE_EXIT: TAVDocument_contextHelpEvent(view, event); break;
    case TAV_EVENT_AWAKE: TAVScreen_setText(&view->contextHelp, help); break;
  }
}

static int project_modified(TAVDocument *document) {
  return document->project && document->project->modified;
}

// Asks whether to save first; 1 when the user cancelled.
static int save_check_cancelled(TAVDocument *document) {
  // With nothing to save, or no handler that could answer, the command goes ahead without a
  // question.
  if (!project_modified(document) || !document->request.proc) return 0;
  int cancel = 0;
  TAVDocument_request(document, TAV_REQUEST_SAVE_CHECK, &cancel);
  return cancel != 0;
}

// This just starts the flip to the start screen; TAVDocument_animate closes the project when the
// flip ends. The recent list is refreshed even when the user cancelled, since the save check may
// have run in between.
static void close_project_command(TAVDocument *document) {
  if (!save_check_cancelled(document) && document->lastClicked != TAV_CLICKED_CLOSE) {
    document->lastClicked = TAV_CLICKED_CLOSE;
    BeginTransition(TAV_INTERFACE_SPLASH, document, TAV_TRANSITION_FLIP);
  }
  populateRecentProjs(document);
}

void CloseButtonCallback(TAVView *view, TAVEvent *event) {
  project_button(view, event, "close project");
  if (event->code == TAV_EVENT_CLICK) close_project_command(event->document);
}

static const char *kImportTexts[2] = {"Import", "Import Project"};

void ImportButtonCallback(TAVView *view, TAVEvent *event) {
  project_button(view, event, "import image or movie files");
  if (event->code != TAV_EVENT_CLICK) return;
  TAVDocument *document = event->document;
  document->timelapse.inProgress = 0;
  stop_movie(document);
  // Begin and end bracket the request, so whatever the handler changes during that call belongs to
  // one step.
  TAVDocument_beginStep(document, "Import");
  TAVDocument_request(document, TAV_REQUEST_IMPORT, (void *)kImportTexts);
  TAVDocument_endStep(document);
  TAVDocument_updateSelectionTimes(document);
}

void SubmitButtonCallback(TAVView *view, TAVEvent *event) {
  project_button(view, event, "export project to movie and share it!");
  if (event->code != TAV_EVENT_CLICK) return;
  event->document->timelapse.inProgress = 0;
  TAVDocument_request(event->document, TAV_REQUEST_SHARE_DIALOG, NULL);
}

void ProjectNameDisplayCallback(TAVView *view, TAVEvent *event) {
  project_button(view, event, "project name");
  TAVDocument *document = event->document;
  // The name is painted over the picture project_button has just drawn, so the order of the two
  // matters. The asterisk marks unsaved changes, and passing the name through "%s" keeps a percent
  // sign in it from being read as a format.
  if (event->code != TAV_EVENT_DRAW || !document->project) return;
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  glPushMatrix();
  glTranslatef(0.0f, 8.0f, 0.0f);
  if (document->project->modified)
    glPrint(document->font, "%s*", document->project->name);
  else
    glPrint(document->font, "%s", document->project->name);
  glPopMatrix();
  glColor4f(1, 1, 1, 1);
}

void RootBootViewCallback(TAVView *view, TAVEvent *event) { StandardViewCallback(view, event); }

// ---- menu commands ----
// The destination of the current or last switch decides which menus apply.
static int on_project_screen(TAVDocument *document) {
  // Before the first switch transition.to is null, which counts as having no project screen.
  return document->transition.to && document->transition.to != document->splashView;
}
static int outside_frame_editor(TAVDocument *document) {
  return document->transition.to != document->frameEditView;
}

// Project commands need a project screen as destination, and some are also barred in the frame
// editor. Tags without a rule of their own, such as loop playback, are enabled.
int TAVDocument_menuEnabled(TAVDocument *document, int tag) {
  int project = on_project_screen(document);
  int notEditor = outside_frame_editor(document);
  switch (tag) {
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 16: case 17: case 25: case 26: case 39:
      return project && notEditor;
    case 13: case 14: case 15: case 22: case 23: case 24: case 29: case 30: case 31:
    case 32: case 33: case 34: case 36: case 40: case 43: case 45:
      return project;
    // A switched-off tab would send the user to the default tab instead, so its menu item is
    // disabled as well.
    case 27: return tab_enabled(document, TAV_INTERFACE_AUDIO) && project;
    case 28: return tab_enabled(document, TAV_INTERFACE_TIMELAPSE) && project;
    case 41: return tab_enabled(document, TAV_INTERFACE_SNAPSHOT) && project;
    case 42: return tab_enabled(document, TAV_INTERFACE_MANAGER) && project && notEditor;
    case TAV_MENU_UNDO: return project && TAVDocument_canUndo(document);
    case TAV_MENU_REDO: return project && TAVDocument_canRedo(document);
    case TAV_MENU_SHORT_PLAY: return project && notEditor && TAV_shortPlayAvailable(document);
    case TAV_MENU_CAMERA_SETTINGS: return project && document->camera != NULL;
    default: return 1;
  }
}

int TAVDocument_menuChecked(TAVDocument *document, int tag) {
  switch (tag) {
    case TAV_MENU_LOOP_PLAYBACK: return document->preferences.loopPlayback ? 1 : 0;
    default: return -1;
  }
}

// Looping is a launch preference: the file keeps it for the next start.
static void toggle_loop(TAVDocument *document) {
  TAVPreferences *prefs = &document->preferences;
  prefs->loopPlayback = !prefs->loopPlayback;
  TAVDocument_writeINIFile(document);
}

void TAVDocument_showOpenedProject(TAVDocument *document) {
  populateRecentProjs(document);
  // A cancelled dialog leaves project null and the start screen stays. When a project was opened
  // from one of the tabs, that tab stays up, because the current interface is not the start
  // screen.
  if (document->project && document->currentInterface == TAV_INTERFACE_SPLASH)
    BeginTransition(document->preferences.defaultTab, document, TAV_TRANSITION_FLIP);
}

// Compares with currentInterface alone, so choosing the item again during a transition restarts
// the switch, unlike a click on the tab.
static void go_to_tab(TAVDocument *document, int interface) {
  if (document->currentInterface != interface)
    BeginTransition(interface, document, TAV_TRANSITION_IMMEDIATE);
}

static int current_clip_has_frames(TAVDocument *document) {
  return document->project && document->project->currentClip &&
         document->project->currentClip->frameCount > 0;
}

// Does not ask TAVDocument_menuEnabled, so each command checks the pointers it needs itself.
// Unknown tags are ignored.
void menuSwitch(TAVDocument *document, int tag) {
  static const char *kOpenTexts[2] = {"Open", "Open Project"};
  static const char *kSaveTexts[2] = {"Save", "Save Project"};
  static const char *kSaveAsTexts[2] = {"Save As", "Save Project"};
  switch (tag) {
    case 4:
      // The next line looks at the project at once, so the handler must have finished making it by
      // the time the request returns.
      TAVDocument_request(document, TAV_REQUEST_NEW_PROJECT, (void *)kSaveTexts);
      TAVDocument_showOpenedProject(document);
      break;
    case 5:
      TAVDocument_request(document, TAV_REQUEST_OPEN_PROJECT, (void *)kOpenTexts);
      TAVDocument_showOpenedProject(document);
      break;
    case 6: case 7: case 8: case 9: case 10: case 11: case 12:
      // A cancelled check leaves the whole switch before the other project is opened.
      if (project_modified(document)) {
        int cancel = 0;
        TAVDocument_request(document, TAV_REQUEST_SAVE_CHECK, &cancel);
        if (cancel) break;
      }
      // Tags 6 to 12 map to list positions 0 to 6, which matches the seven entries of
      // recentProjects.
      TAVDocument_OpenRecent(document, tag - 6);
      break;
    case 13:
      if (document->project) TAVDocument_save(document, document->project->path);
      break;
    case 14:
      TAVDocument_request(document, TAV_REQUEST_SAVE_AS, (void *)kSaveAsTexts);
      populateRecentProjs(document);
      break;
    case 15:
      close_project_command(document);
      break;
    case 16:
      stop_movie(document);
      TAVDocument_beginStep(document, "Import");
      TAVDocument_request(document, TAV_REQUEST_IMPORT, (void *)kImportTexts);
      TAVDocument_endStep(document);
      break;
    case 17:
      // Reports success or failure to the user itself.
      TAVDocument_exportToWorkspace(document);
      break;
    case 22: SelectAllFrames(document); break;
    case 23:
      // Copying needs a selection and a clip that has frames; otherwise playback is not stopped
      // either.
      if (document->timeline.selectionRange > 0 && current_clip_has_frames(document)) {
        stop_movie(document);
        TAVDocument_copyFrames(document);
      }
      break;
    case 24: ReverseFrameOrder(document); break;
    case 25: groupClip(document); break;
    case 26: ungroupClip(document); break;
    case 27: go_to_tab(document, TAV_INTERFACE_AUDIO); break;
    case 28: go_to_tab(document, TAV_INTERFACE_TIMELAPSE); break;
    case 29:
      document->onionSkinning.enabled = !document->onionSkinning.enabled;
      UpdateOnionskin(document);
      break;
    case 30:
      if (document->camera) TAVDocument_request(document, TAV_REQUEST_SELECT_CAMERA, NULL);
      break;
    case 31:
      if (document->camera) QTCamera_reset(document->camera);
      UpdateOnionskin(document);
      break;
    // Each command flips its own bit, so the two mirrorings combine: a flag of 1 becomes 3 here,
    // and choosing the item again brings it back to 1.
    case 32: document->playback.reflectFlag ^= 1; break;
    case 33: document->playback.reflectFlag ^= 2; break;
    case 34:
      // Replaces "<project>/<name>.mov", then opens it or reports the failure.
      TAVDocument_exportAndShow(document);
      break;
    case 36: TAVDocument_request(document, TAV_REQUEST_YOUTUBE, NULL); break;
    case 39: TAVDocument_request(document, TAV_REQUEST_OPEN_GETTING_STARTED, NULL); break;
    case 40: TAVDocument_request(document, TAV_REQUEST_OPEN_FAQ, NULL); break;
    case 41: go_to_tab(document, TAV_INTERFACE_SNAPSHOT); break;
    case 42: go_to_tab(document, TAV_INTERFACE_MANAGER); break;
    case 43:
      // With no current frame the onion skin keeps the frame it already shows.
      if (document->playback.currentFrame)
        document->onionSkinning.currentFrame = document->playback.currentFrame;
      UpdateOnionskin(document);
      break;
    case 45: TAVDocument_request(document, TAV_REQUEST_CREATUBBLES, NULL); break;
    case TAV_MENU_UNDO: TAVDocument_undo(document); break;
    case TAV_MENU_REDO: TAVDocument_redo(document); break;
    case TAV_MENU_LOOP_PLAYBACK: toggle_loop(document); break;
    case TAV_MENU_SHORT_PLAY: TAVDocument_shortPlay(document); break;
    case TAV_MENU_CAMERA_SETTINGS:
      if (document->camera) TAVDocument_request(document, TAV_REQUEST_CAMERA_SETTINGS, NULL);
      break;
    default: break;
  }
}
