// The camera's ties to the desktop: frames waking the main loop for their upload, video
// devices coming and going under /dev, and the camera chooser dialog.
#pragma once

struct AppDelegate;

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
