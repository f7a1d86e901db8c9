// The capture tab: the live camera picture with the onion skin and the grid over it, the Snap
// button, the onion-skin controls and the tab's keys, and the capture of a frame into the
// project.
#define GL_GLEXT_PROTOTYPES
#include "capture/snapshot.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "capture/QTCamera.h"
#include "document/document.h"
#include "document/screens.h"
#include "project/project_files.h"
#include "gui/gl_helpers.h"
#include "gui/gui.h"
#include "media/player.h"
#include "project/project.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "project/undo_document.h"

// Draws the live camera picture with its overlays and turns clicks and keys into new project
// frames. The Snap button and Space reach snap_from_camera through TAVDocument_snapFromCamera,
// which brackets it in one named step. A capture runs in a fixed order: a free file name, the
// image on disk, the frame in the project, then the current frame, the onion skin, the selection
// and the visible part of the timeline. The onion-skin controls share d->onionSkinning; code that
// moves its currentFrame calls UpdateOnionskin afterwards, which refills the texture that
// CameraCallback lays over the live picture. The view callbacks hand each event to
// StandardSnapshotViewCallback before acting on it themselves.
void OnionskinSliderCallback(TAVView *view, TAVEvent *event);

enum { kKeyLeft = 2, kKeyRight = 3, kKeyReturn = 13, kKeySpace = 32, kKeyDelete = 127 };

// Call this after currentFrame has moved to the new frame. With the onion skin on frame 4 and a
// new frame 5 right after it, the skin moves to 5; a skin the user has put on frame 2 stays there.
// Only the pointer changes, so the caller follows with UpdateOnionskin to load the picture.
void TAVDocument_advanceOnionSkin(TAVDocument *d) {
  TAVFrame *onion = d->onionSkinning.currentFrame;
  if (!onion) d->onionSkinning.currentFrame = d->playback.currentFrame;
  else if (onion->next && onion->next == d->playback.currentFrame) d->onionSkinning.currentFrame = onion->next;
}

static int snap_from_camera(TAVDocument *d, int addTimeStamp);

// This text and the next are recognised by address, not by content: code that shows one must store
// this very pointer in contexthelp.message, because a copy would not be found again when it is
// time to clear it.
const char *const TAVSnapshot_notWrittenText = "shots cannot be saved (is the disk full?): none is added until they can";
const char *const TAVSnapshot_cameraAwayText =
    "no picture from the camera: plug it in again, or use Capture > Choose Camera";

void TAVSnapshot_tick(TAVDocument *d) {
  // Only the camera-away text is removed, and only once the open camera has a fresh picture, so
  // another help text that has replaced it in the meantime is left alone.
  if (d->contexthelp.message == TAVSnapshot_cameraAwayText && d->camera && d->camera->open &&
      d->camera->freshImage)
    d->contexthelp.message = nullptr;
}

// A picture the camera could not write: the frames already taken are all there, and the
// user learns why this one is not.
static void tell_not_written(TAVDocument *d, const char *path, int error) {
  // During a time-lapse the reason stays in the context help and the function ends here, before
  // any alert is requested. The path and the error are used only for a single snapshot.
  if (d->timelapse.inProgress) {
    d->contexthelp.message = (char *)TAVSnapshot_notWrittenText;
    return;
  }
  const bool full = TAV_isDiskFullError(error);
  char message[1400];
  // A path from snap_from_camera has at most 1023 characters, which leaves room in the 1400 bytes
  // for the sentences around it; snprintf would cut anything longer. A full disk gets its own
  // reason and its own advice, other errors get the system's text.
  snprintf(message, sizeof message,
           "The snapshot could not be saved as %s: %s. No frame was added, and the frames already "
           "taken are safe. %s",
           path, full ? "there is no space left on the disk" : strerror(error),
           full ? "Make room on the disk, then snap again." : "Please try again.");
  TAVDocument_request(d, TAV_REQUEST_ALERT_WARNING, message);
}

// Each way out of snap_from_camera, early returns included, comes back here, so the step that was
// begun is also ended. That is why the work sits in a function of its own.
int TAVDocument_snapFromCamera(TAVDocument *d, int addTimeStamp) {
  TAVDocument_beginAddingStep(d, "Snapshot");
  const int added = snap_from_camera(d, addTimeStamp);
  TAVDocument_endStep(d);
  return added;
}

// Returns 1 for a frame added, 0 for nothing taken and -1 for a picture that could not be written.
// The image is saved first and the frame appended second, so a failed save leaves the clip and the
// image counter as they were.
static int snap_from_camera(TAVDocument *d, int addTimeStamp) {
  TAVProject *project = d->project;
  if (!project || !project->currentClip) return 0;
  TAVClip *clip = project->currentClip;
  // Remembered so that the end can tell whether the clip really grew; a press that takes nothing
  // does not mark the project as modified.
  const int countBefore = clip->frameCount;
  const float chromaColor[3] = {0, 0, 0};
  const float chromaRange[6] = {15, 15, 20, 20, 50, 50};
  QTCamera *camera = d->camera;
  int added = 0;
  // A camera that went away keeps its last picture on screen: a press says why nothing is
  // taken (a time-lapse has its own message).
  if (camera && camera->open && !camera->freshImage && !d->timelapse.inProgress)
    d->contexthelp.message = (char *)TAVSnapshot_cameraAwayText;
  if (camera && camera->open && camera->freshImage) {
    char fileName[256], path[1024];
    long now = (long)time(nullptr);
    // Only a proposal at this point: the project's counter takes this number after the image has
    // been saved, so a failed save uses up no number.
    int count = project->imageCount + 1;
    TAVProjectFile_freeImageName(project->path, now, count, fileName, sizeof fileName);
    char rel[300];
    snprintf(rel, sizeof rel, "Images/%s", fileName);
    // Inside the project's own Images folder, never through a link placed there.
    if (!TAVProjectFile_writeTarget(project->path, rel, path, sizeof path)) {
      fprintf(stderr, "snapshot: cannot write into %s/Images\n", project->path);
      return 0;
    }
    // The camera gets the target path and the two mirror flags before the save below. Bit 0 and
    // bit 1 of reflectFlag go as separate 0 or 1 values: a flag of 2 passes 0 and 1, a flag of 3
    // passes 1 and 1.
    QTCamera_Snapshot(camera, path, d->playback.reflectFlag & 1, (d->playback.reflectFlag >> 1) & 1);
    // No new frame since the last save means no file: such a snapshot adds no frame, so the
    // project never holds a frame without its picture.
    const int saved = QTCamera_saveImage(camera, addTimeStamp, d->timelapse.stampPos, d->timelapse.stampColor);
    if (saved < 0) {
      // errno is handed over at once, before another call here can overwrite the reason for the
      // failure.
      tell_not_written(d, path, errno);
      return -1;
    }
    if (saved) {
      // A shot that was written proves the disk takes files again, so the warning goes; any other
      // help text stays.
      if (d->contexthelp.message == TAVSnapshot_notWrittenText) d->contexthelp.message = nullptr;
      // The counter moves on as soon as the file exists, even if appending the frame should fail
      // below, because the number now belongs to a file on disk.
      project->imageCount = count;
      // Milliseconds per frame, cut to a whole number: 12 frames per second give 83, and a rate of
      // zero or less counts as 10 and gives 100.
      int displayTime = (int)(1000.0 / (clip->framerate > 0 ? clip->framerate : 10.0f));
      int position;
      // Append mode takes the last index of the first clip; otherwise the last selected frame
      // counts: a selection starting at 4 with a range of 3 gives 6.
      if (d->preferences.appendMode) position = project->firstClip->frameCount - 1;
      else position = d->timeline.selectionStart + d->timeline.selectionRange - 1;
      // An empty clip or selection may give a negative position; every such value becomes -1.
      if (position < 0) position = -1;
      int index = TAVProject_appendFrame(project, displayTime, (int64_t)now, fileName, fileName, "", 0,
                                         chromaColor, chromaRange, "", 0, position, nullptr);
      // The index returned is where the frame really landed, and everything below works from it,
      // not from the position asked for. A negative index means no frame was added.
      if (index >= 0) {
        added = 1;
        // The shutter sound plays for shots on the capture tab; elsewhere it needs a time-lapse
        // period of at least two seconds, so fast runs stay silent there.
        if ((d->currentInterface == TAV_INTERFACE_SNAPSHOT || d->timelapse.timePeriodSecs >= 2.0) &&
            d->sound_api.startFX)
          d->sound_api.startFX(d->sound_api.soundreference, 1);
        // Counted within the clip, from its nearer end: shots land at the end of long
        // projects (time-lapses), where a walk from the first frame grows with every shot.
        const bool fromEnd = clip == project->firstClip && clip->lastFrame && index > clip->frameCount / 2;
        // currentFrame and currentFrameNumber must name the same frame before FrameControl moves
        // on from them. In a clip of 100 frames, index 80 lies past 50, so the start is the last
        // frame with number 99; index 20 starts from frame 0.
        d->playback.currentFrame = fromEnd ? clip->lastFrame : clip->firstFrame;
        d->playback.currentFrameNumber = fromEnd ? clip->frameCount - 1 : 0;
        FrameControl(d, 1, index);
        // The order matters: the onion skin compares itself with the current frame, which
        // FrameControl has just moved, and UpdateOnionskin then loads the frame chosen here.
        TAVDocument_advanceOnionSkin(d);
        UpdateOnionskin(d);
        // The new frame becomes the whole selection, so without append mode the next shot takes
        // its position from this one and a series stays in order.
        d->timeline.selectionStart = index;
        d->timeline.selectionRange = 1;
        TAVDocument_updateSelectionTimes(d);
        int t = d->timeline.currentTime;
        int dt = d->playback.currentFrame ? d->playback.currentFrame->visibleTime : displayTime;
        // Scrolls only when the new frame ends beyond the visible part. With t 1000, dt 100, a
        // runtime of 1100 and half of it visible, the range becomes 550 and the start 550, so the
        // view ends exactly where the frame ends.
        if (d->timeline.visibleTimeStart + d->timeline.visibleTimeRange < t + dt) {
          d->timeline.visibleTimeRange = (int)(project->runtime * d->timelineScale.percentVisible);
          // A very short runtime can round the range down to zero, so at least one unit stays
          // visible.
          if (d->timeline.visibleTimeRange <= 0) d->timeline.visibleTimeRange = 1;
          d->timeline.visibleTimeStart = std::max(0, t + dt - d->timeline.visibleTimeRange);
        } else if (t < d->timeline.visibleTimeStart) {
          d->timeline.visibleTimeStart = t;
        }
      }
    }
  }
  if (clip->frameCount != countBefore) project->modified = 1;
  return added;
}

// Goes from the frame's file name to the image file, to the offscreen picture and on to the
// texture. If the file cannot be found, read or decoded it returns quietly, and the texture keeps
// what it showed before.
void UpdateOnionskin(TAVDocument *d) {
  if (!d->project || !d->project->currentClip) return;
  if (d->project->currentClip->frameCount == 0 || !d->project->currentClip->firstFrame) {
    // An empty clip has no frame to show, so the pointer is dropped; the next snapshot then sets
    // it afresh through TAVDocument_advanceOnionSkin.
    d->onionSkinning.currentFrame = nullptr;
    return;
  }
  TAVFrame *f = d->onionSkinning.currentFrame;
  if (!f || !d->onionSkinning.gworld) return;
  // Only a picture inside the project: a link out of it reads as missing.
  char path[4096];
  if (!TAVProjectFile_realPath(d->project->path, (std::string("Images/") + f->fileName).c_str(), path,
                               sizeof path))
    return;
  TAVCompressedImage image = {nullptr, nullptr};
  if (TAVCompressedImage_fromFile(&image, path) != 0) return;
  // The texture is refreshed only after decoding succeeded and only if it exists; the compressed
  // image is released in either case.
  if (TAVCompressedImage_toGWorld(&image, &d->onionSkinning.gworld) == 0 && d->onionSkinning.texture)
    TAV_glUpdateTextureFromGWorld(&d->onionSkinning.gworld, d->onionSkinning.texture);
  TAVCompressedImage_destroy(&image);
}

int toggleOnionSkin(TAVDocument *d) {
  d->onionSkinning.enabled = !d->onionSkinning.enabled;
  // Reloaded on switching off as well, which does no harm because CameraCallback checks enabled
  // before it draws the skin.
  UpdateOnionskin(d);
  return d->onionSkinning.enabled;
}

void TAVDocument_setOnionOpacityFromSlider(TAVDocument *d, float x) {
  if (!d->onionSkinning.enabled) return;
  // Clamped at both ends, because a drag may report positions outside the slider: x 35 gives 0.35,
  // x 140 gives 1 and x -20 gives 0.
  d->onionSkinning.opacity = std::min(1.0f, std::max(0.0f, x / 100.0f));
}

static void step_frame(TAVDocument *d, int delta) {
  if (delta > 0) nextFrame(d);
  else prevFrame(d);
}

void RootSnapshotViewCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  if (event->code == TAV_EVENT_DRAW) {
    // The root paints only the screen's picture: the buttons need not paint it again.
    uint32_t normal = 0;
    TAVGlobal_interfaceTextures(TAV_ARTWORK_SNAPSHOT, &normal, nullptr, nullptr);
    TAV_setScreenBackground(normal);
  }
  TAVScreen_rootBehaviour(view, event, 1);
  TAVDocument *d = event->document;
  // The x of a root event is measured from the root, so the slider's left edge is subtracted
  // first: a slider at 300 and a pointer at 420 give 120, which the setter limits to full opacity.
  // Inside the slider its own callback does the work, hence the test for a point outside.
  if (event->code == TAV_EVENT_MOUSE_DRAG && view->mouseView &&
      view->mouseView->callback == OnionskinSliderCallback &&
      !TAVRect_containsPoint(view->mouseView->frame, TAVPoint_create(event->x, event->y))) {
    // The knob follows a drag that has left the slider, so either end can be reached.
    TAVDocument_setOnionOpacityFromSlider(d, event->x - view->mouseView->frame.x);
    return;
  }
  if (event->code != TAV_EVENT_KEY_DOWN) return;
  switch (event->key) {
    case kKeyLeft: step_frame(d, -1); break;
    case kKeyRight: step_frame(d, 1); break;
    case kKeyReturn:
      // Return also ends a running time-lapse, so playback and timed shots do not compete for the
      // current frame.
      d->timelapse.inProgress = 0;
      // A sound recording is closed first and time goes back to zero, in the document and in the
      // movie alike, so the play toggle below begins at the start.
      if (d->sound_api.isRecording) {
        if (d->sound_api.stopRecording) d->sound_api.stopRecording(d->sound_api.soundreference);
        d->sound_api.isRecording = 0;
        d->sound_api.recordedSound = 1;
        if (d->project) {
          d->timeline.currentTime = 0;
          if (d->project->movie && d->project->movie->movie) TAVMovie_setTime(d->project->movie->movie, 0);
        }
      }
      TAVDocument_playPause(d);
      break;
    case kKeySpace:
      // Playback moves the current frame, and a snapshot sets it too, so playing stops before the
      // shot is taken.
      TAVDocument_stopPlayback(d);
      if (d->camera) TAVDocument_snapFromCamera(d, 0);
      break;
    case kKeyDelete: TAVDocument_request(d, TAV_REQUEST_DELETE_WARNING, &d->deleteFlag); break;
    default: break;
  }
}

// The picture, the grid and the date stamp all take their place from this one function; a
// different calculation in one of them would shift it against the others.
TAVRect TAVCamera_liveRect(const TAVDocument *d, float w, float h) {
  const TAVRect area = TAVRect_create(0, 0, w, h);
  const QTCamera *camera = d->camera;
  if (!camera || !camera->open) return area;
  return TAVRect_letterbox(area, (float)camera->videoWidth, (float)camera->videoHeight);
}

void TAVCamera_drawLivePicture(TAVDocument *d, float w, float h) {
  QTCamera *camera = d->camera;
  if (!camera || !camera->open) return;
  const TAVSize size = {(float)camera->videoWidth, (float)camera->videoHeight};
  const TAVRect r = TAVCamera_liveRect(d, w, h);
  TAV_drawLetterboxBars(TAVRect_create(0, 0, w, h), r);
  glColor4f(1, 1, 1, 1);
  // Begin and end bracket the drawing: the quad gets no texture name of its own and depends on
  // what was begun here. The end call is made even when no quad is drawn.
  QTCamera_glBeginTexture(camera);
  if (camera->gltex_enabled) TAV_drawTexturedQuad(0, size, r, nullptr, d->playback.reflectFlag);
  QTCamera_glEndTexture(camera);
}

void TAVCamera_drawGrid(TAVRect picture) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 0.6f);
  const float x0 = picture.x, y0 = picture.y, x1 = picture.x + picture.width, y1 = picture.y + picture.height;
  glBegin(GL_LINES);
  // Both loops stop short of the far edge. A picture 100 wide gets vertical lines at 0, 21.5, 43,
  // 64.5 and 86, and none at 100.
  for (float x = 0; x < picture.width; x += 21.5f) glVertex2f(x0 + x, y0), glVertex2f(x0 + x, y1);
  for (float y = 0; y < picture.height; y += 21.5f) glVertex2f(x0, y0 + y), glVertex2f(x1, y0 + y);
  glEnd();
}

void CameraCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_CLICK) {
    toggleOnionSkin(d);
    return;
  }
  QTCamera *camera = d->camera;
  if (event->code != TAV_EVENT_DRAW) return;
  const float w = view->frame.width, h = view->frame.height;
  // A short play shows its frames here, where the next shot will be taken.
  if (TAV_shortPlayInCameraView(d)) {
    TAV_drawPlayPicture(d, w, h);
    if (d->playback.gridEnabled)
      TAVCamera_drawGrid(TAVRect_letterbox(TAVRect_create(0, 0, w, h), gCurrentCameraResW, gCurrentCameraResH));
    glColor4f(1, 1, 1, 1);
    return;
  }
  if (!camera || !camera->open) return;
  TAVCamera_drawLivePicture(d, w, h);
  // The skin is left out while playing and without a current frame, and it needs both the
  // offscreen picture, which gives the size, and the texture, which is drawn.
  if (d->onionSkinning.enabled && !d->playback.playing && d->playback.currentFrame && d->onionSkinning.texture &&
      d->onionSkinning.gworld) {
    const TAVSize size = {(float)TAV_getGWorldWidth(d->onionSkinning.gworld),
                          (float)TAV_getGWorldHeight(d->onionSkinning.gworld)};
    // The opacity travels as the alpha of the drawing colour. The skin is fitted to the view by
    // its own size, which may differ from the camera's.
    glColor4f(1, 1, 1, d->onionSkinning.opacity);
    TAV_drawTexturedQuad(d->onionSkinning.texture, size,
                         TAVRect_letterbox(TAVRect_create(0, 0, w, h), size.width, size.height), nullptr, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
  }
  if (d->playback.gridEnabled) TAVCamera_drawGrid(TAVCamera_liveRect(d, w, h));
  // Puts the colour back to opaque white, since the grid leaves a translucent black that would
  // tint what is drawn next.
  glColor4f(1, 1, 1, 1);
}

static void help_on_awake(TAVView *view, TAVEvent *event, const char *text) {
  // The text is set once, when the view awakes; every event is then passed on so the shared help
  // code can follow the pointer.
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->contextHelp, text);
  TAVDocument_contextHelpEvent(view, event);
}

void SnapCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  help_on_awake(view, event, "capture frame to timeline");
  // The second press of a quick pair arrives as a double click, so it is accepted too and fast
  // clicking does not lose a shot.
  if (event->code == TAV_EVENT_CLICK || event->code == TAV_EVENT_MOUSE_DBL) {
    TAVDocument_stopPlayback(event->document);
    TAVDocument_snapFromCamera(event->document, 0);
  }
}

void OnionskinCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  help_on_awake(view, event, "enable/disable onionskinning");
  TAVDocument *d = event->document;
  if (event->code == TAV_EVENT_DRAW && d->onionSkinning.enabled) {
    uint32_t active = 0;
    if (TAVGlobal_interfaceTextures(TAV_INTERFACE_SNAPSHOT, nullptr, &active, nullptr)) {
      DrawViewIn(active, view);
      glDisable(GL_TEXTURE_RECTANGLE);
    }
  } else if (event->code == TAV_EVENT_CLICK) {
    toggleOnionSkin(d);
  }
}

static void onion_step(TAVView *view, TAVEvent *event, int delta) {
  TAVDocument *d = event->document;
  // A disabled skin greys the button and also makes its clicks do nothing.
  if (event->code == TAV_EVENT_DRAW && !d->onionSkinning.enabled) {
    DrawDisabled(TAV_INTERFACE_SNAPSHOT, view);
  } else if (event->code == TAV_EVENT_CLICK && d->onionSkinning.enabled && d->onionSkinning.currentFrame) {
    TAVFrame *to = delta < 0 ? d->onionSkinning.currentFrame->prev : d->onionSkinning.currentFrame->next;
    // At the first or last frame there is no neighbour, so the skin stays where it is.
    if (to) {
      d->onionSkinning.currentFrame = to;
      UpdateOnionskin(d);
    }
  }
}

void OnionskinPrevCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  help_on_awake(view, event, "onionskin with previous frame");
  onion_step(view, event, -1);
}

void OnionskinNextCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  help_on_awake(view, event, "onionskin with next frame");
  onion_step(view, event, 1);
}

void OnionskinSliderCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  help_on_awake(view, event, "adjust onionskin opacity");
  TAVDocument *d = event->document;
  switch (event->code) {
    case TAV_EVENT_DRAW:
      if (d->onionSkinning.enabled) TAV_drawSliderKnob(d->onionSkinning.opacity * 100.0f, 7.0f, 4);
      break;
    case TAV_EVENT_MOUSE_DOWN: TAVDocument_setOnionOpacityFromSlider(d, event->x); break;
    case TAV_EVENT_MOUSE_DRAG:
      // A drag counts only if this slider owns the mouse, so a drag begun elsewhere and passing
      // over it leaves the opacity alone.
      if (d->rootView && d->rootView->mouseView == view) TAVDocument_setOnionOpacityFromSlider(d, event->x);
      break;
    default: break;
  }
}
