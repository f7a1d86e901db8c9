// The camera's ties to the desktop: frames waking the main loop for their upload, video
// devices coming and going under /dev, and the camera chooser dialog.
#pragma once

struct AppDelegate;
typedef struct _GdkPixbuf GdkPixbuf;

// Installs the project layer's camera factory, the camera's wake-up through the GLib main
// loop, and the watch on /dev. Once, before the first project opens.
void QTCameraSelector_install(struct AppDelegate *app);
// The chooser (request 43): a device list with a live preview of the highlighted device,
// OK and Cancel. Runs modally; the document's camera is stopped meanwhile.
void selectCamera(struct AppDelegate *app);
// Camera settings (request 44, camera_settings_dialog.cpp): the live picture beside the
// controls the camera lists, a Reset to the camera's own defaults and Close. Runs modally;
// a camera that was stopped runs while it is shown.
void showCameraSettings(struct AppDelegate *app);

// The camera pictures in the dialogs keep their shape: a picture of shapeW x shapeH fitted in
// a box of boxW x boxH (TAVRect_letterbox), in even pixels.
void TAVShell_dialogPictureSize(float shapeW, float shapeH, int boxW, int boxH, int *width, int *height);
// A boxW x boxH picture for a dialog: the A,R,G,B picture of width x height (rows of width * 4
// bytes) in its middle, the bars in the viewers' dark. The caller unrefs it.
GdkPixbuf *TAVShell_dialogPicture(const unsigned char *argb, int width, int height, int boxW, int boxH);
