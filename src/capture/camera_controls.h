// The camera's own controls (exposure, white balance, focus, gain, brightness, contrast,
// saturation, sharpness, power-line frequency) as the camera-settings dialog shows them, and
// the values kept for each camera (by its card name and bus) in the user settings, so a
// shoot over several days keeps its look: they are set again whenever that camera starts.
#pragma once

#include <stddef.h>
#include <string>

#include "media/video_input.h"

class QTCamera;
class Settings;

// The name a control is kept under ("brightness") and shown with ("Brightness").
const char *TAVCamera_controlKey(int id);
const char *TAVCamera_controlLabel(int id);

// The controls of the running camera, as its source lists them; 0 while it does not run.
int TAVCamera_controls(QTCamera *camera, MEDIA_VideoControl *controls, int max);
// Sets one control and keeps the camera's values. When the camera refuses, 0, the old value
// stays, and message gets one line for the user ("The camera did not accept that brightness.").
int TAVCamera_setControl(QTCamera *camera, int id, int value, char *message, size_t size);
// Every control back to the camera's own default, and the kept values forgotten.
void TAVCamera_resetControls(QTCamera *camera);
// Sets the values kept for the running camera again (its start does this).
void TAVCamera_applyKeptControls(QTCamera *camera);

// The user-settings key of a camera ("" for a source that cannot tell who it is).
std::string TAVCamera_settingsKey(const char *card, const char *bus);
// Kept values as text ("brightness=10;exposure_auto=0"), and back: present[id] tells which
// controls the text holds. Unknown names and malformed items are skipped.
std::string TAVCamera_encodeControls(const MEDIA_VideoControl *controls, int count);
void TAVCamera_decodeControls(const std::string &text, int values[MEDIA_CONTROL_COUNT],
                              bool present[MEDIA_CONTROL_COUNT]);
// Keeping and reading through a settings object (the studio uses the shared one).
void TAVCamera_keepControls(Settings &settings, const std::string &key, const MEDIA_VideoControl *controls,
                            int count);
void TAVCamera_keptControls(Settings &settings, const std::string &key, int values[MEDIA_CONTROL_COUNT],
                            bool present[MEDIA_CONTROL_COUNT]);
