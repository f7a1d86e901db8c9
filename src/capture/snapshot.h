// The capture tab: taking a frame from the camera into the project, and the onion skin that
// shows a stored frame over the live picture.
#pragma once

#include "document/document.h"

// Captures one camera frame as a new frame of the project (the Snap button, Space, and the
// time-lapse timer). Does nothing without an open camera that has shown a frame, and appends
// no frame when the camera wrote no picture. 1 when a frame was added; -1 when the picture
// could not be written (a full disk, say): the user is told, by an alert for a snapshot of
// their own and by the context help during a time-lapse, whose timers an alert would stop.
int TAVDocument_snapFromCamera(TAVDocument *document, int addTimeStamp);
// The time-lapse's context help while its shots cannot be written.
extern const char *const TAVSnapshot_notWrittenText;
// The context help after a snapshot refused because the camera gives no picture (unplugged,
// or a source that ended); the document's tick takes it away once a picture comes again.
extern const char *const TAVSnapshot_cameraAwayText;
void TAVSnapshot_tick(TAVDocument *document);
// Reloads the onion-skin picture from onionSkinning.currentFrame.
void UpdateOnionskin(TAVDocument *document);
// Turns the onion skin on or off; returns the new state.
int toggleOnionSkin(TAVDocument *document);
// After a snapshot or an import: the onion skin follows the current frame when it was on the
// frame just before it, or when it was on none.
void TAVDocument_advanceOnionSkin(TAVDocument *document);
// The slider's handling of a press or drag at x (view units): opacity x / 100 in 0..1, only
// while onion skinning is on.
void TAVDocument_setOnionOpacityFromSlider(TAVDocument *document, float x);
// Where the camera's live picture lands in a view of (0, 0, w, h): the whole view, or the
// picture at its own shape with bars (TAVRect_letterbox). The whole view without a camera.
TAVRect TAVCamera_liveRect(const TAVDocument *document, float w, float h);
// The camera's live picture at TAVCamera_liveRect with its bars, mirrored and turned as the
// viewer is; nothing without an open camera.
void TAVCamera_drawLivePicture(TAVDocument *document, float w, float h);
// The framing grid over the picture: a line every 21.5 units from its bottom-left corner.
void TAVCamera_drawGrid(TAVRect picture);
