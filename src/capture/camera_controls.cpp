// Camera controls and the values kept per camera (see camera_controls.h).
#include "capture/camera_controls.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "capture/QTCamera.h"
#include "settings/Settings.h"

namespace {

// Gives each camera control a stored name and a label, and keeps a camera's control values as one
// line of text in the user settings. A change goes to the running source first; once accepted, the
// whole list is read back and stored under the camera's card and bus. When the camera starts, that
// text is decoded and sent control by control. Device access goes through QTCamera_runningSource,
// so with no read loop running nothing is set or listed.
struct ControlName {
  const char *key, *label;
};
// Indexed by control id, so the rows must stay in MEDIA_CONTROL_ order. The keys end up in the
// user's settings: renaming one makes the decoder skip values kept under the old name.
const ControlName kNames[MEDIA_CONTROL_COUNT] = {
    {"exposure_auto", "Automatic exposure"},
    {"exposure", "Exposure"},
    {"white_balance_auto", "Automatic white balance"},
    {"white_balance", "White balance (K)"},
    {"focus_auto", "Autofocus"},
    {"focus", "Focus"},
    {"gain", "Gain"},
    {"brightness", "Brightness"},
    {"contrast", "Contrast"},
    {"saturation", "Saturation"},
    {"sharpness", "Sharpness"},
    {"power_line", "Power-line frequency"},
};

const char *kKeyPrefix = "CAMERA-CONTROLS ";

// Empty when the camera is not running or its source cannot identify itself; keeping and reading
// both treat an empty key as nothing to do.
std::string key_of(QTCamera *camera) {
  void *handle = nullptr;
  const MEDIA_VideoSource *source = QTCamera_runningSource(camera, &handle);
  char card[64] = "", bus[64] = "";
  if (!source || !source->identify(handle, card, sizeof card, bus, sizeof bus)) return "";
  return TAVCamera_settingsKey(card, bus);
}

// Keeps what the camera reports now; controls its automatic switch overrides are left out,
// since the camera would not take them back.
void keep_current(QTCamera *camera) {
  const std::string key = key_of(camera);
  if (key.empty()) return;
  MEDIA_VideoControl controls[MEDIA_CONTROL_COUNT];
  const int n = TAVCamera_controls(camera, controls, MEDIA_CONTROL_COUNT);
  // Replaces the camera's whole entry, so a value kept earlier for a control that is now inactive
  // is dropped with it.
  TAVCamera_keepControls(Settings::sharedManager(), key, controls, n);
}

}  // namespace

const char *TAVCamera_controlKey(int id) { return id >= 0 && id < MEDIA_CONTROL_COUNT ? kNames[id].key : ""; }
const char *TAVCamera_controlLabel(int id) { return id >= 0 && id < MEDIA_CONTROL_COUNT ? kNames[id].label : ""; }

// The same card on two buses gets two entries, such as "CAMERA-CONTROLS Cam @ usb-1" and
// "CAMERA-CONTROLS Cam @ usb-2".
std::string TAVCamera_settingsKey(const char *card, const char *bus) {
  if (!card || !*card) return "";
  return std::string(kKeyPrefix) + card + " @ " + (bus ? bus : "");
}

std::string TAVCamera_encodeControls(const MEDIA_VideoControl *controls, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const MEDIA_VideoControl &c = controls[i];
    if (c.inactive || c.id < 0 || c.id >= MEDIA_CONTROL_COUNT) continue;
    if (!text.empty()) text += ';';
    text += std::string(kNames[c.id].key) + "=" + std::to_string(c.value);
  }
  return text;
}

void TAVCamera_decodeControls(const std::string &text, int values[MEDIA_CONTROL_COUNT],
                              bool present[MEDIA_CONTROL_COUNT]) {
  // Both arrays are filled first, so callers may pass them uninitialised.
  for (int id = 0; id < MEDIA_CONTROL_COUNT; ++id) present[id] = false, values[id] = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = item.substr(0, eq), number = item.substr(eq + 1);
    char *stop = nullptr;
    const long v = strtol(number.c_str(), &stop, 10);
    // strtol reads an empty number as 0 and clamps an overflowing one, so emptiness and range are
    // tested here: "gain=", "gain=5x" and "gain=9999999999" are all skipped, and what passes fits
    // an int.
    if (number.empty() || *stop || v < -1000000000L || v > 1000000000L) continue;
    // A name given twice keeps the last value: "gain=1;gain=2" yields 2.
    for (int id = 0; id < MEDIA_CONTROL_COUNT; ++id)
      if (name == kNames[id].key) values[id] = (int)v, present[id] = true;
  }
}

void TAVCamera_keepControls(Settings &settings, const std::string &key, const MEDIA_VideoControl *controls,
                            int count) {
  if (key.empty()) return;
  settings.setValueForKey(key, TAVCamera_encodeControls(controls, count));
  if (!settings.saveSettings()) fprintf(stderr, "camera: cannot keep the camera settings\n");
}

void TAVCamera_keptControls(Settings &settings, const std::string &key, int values[MEDIA_CONTROL_COUNT],
                            bool present[MEDIA_CONTROL_COUNT]) {
  bool found = false;
  const std::string text = key.empty() ? "" : settings.valueForKey(key, &found);
  TAVCamera_decodeControls(found ? text : "", values, present);
}

int TAVCamera_controls(QTCamera *camera, MEDIA_VideoControl *controls, int max) {
  void *handle = nullptr;
  const MEDIA_VideoSource *source = QTCamera_runningSource(camera, &handle);
  return source ? source->listControls(handle, controls, max) : 0;
}

int TAVCamera_setControl(QTCamera *camera, int id, int value, char *message, size_t size) {
  void *handle = nullptr;
  const MEDIA_VideoSource *source = QTCamera_runningSource(camera, &handle);
  if (source && source->setControl(handle, id, value)) {
    // Reads everything back instead of storing value alone, because one change can alter others,
    // as an automatic switch does to the control it governs.
    keep_current(camera);
    return 1;
  }
  if (message && size) {
    // The label in lower case reads as part of the sentence ("that brightness").
    std::string what = TAVCamera_controlLabel(id);
    if (!what.empty()) what[0] = (char)tolower((unsigned char)what[0]);
    snprintf(message, size, "The camera did not accept that %s.", what.c_str());
  }
  return 0;
}

void TAVCamera_resetControls(QTCamera *camera) {
  void *handle = nullptr;
  const MEDIA_VideoSource *source = QTCamera_runningSource(camera, &handle);
  if (!source) return;
  // In list order: each automatic switch comes before the value it governs, which a camera
  // back on automatic then ignores.
  MEDIA_VideoControl controls[MEDIA_CONTROL_COUNT];
  const int n = source->listControls(handle, controls, MEDIA_CONTROL_COUNT);
  for (int i = 0; i < n; ++i) source->setControl(handle, controls[i].id, controls[i].defaultValue);
  // Nothing kept: the camera's defaults stand.
  TAVCamera_keepControls(Settings::sharedManager(), key_of(camera), nullptr, 0);
}

// QTCamera_Open calls this after marking the camera open, because QTCamera_runningSource gives
// nothing before that. It talks to the source directly rather than through TAVCamera_setControl,
// so the kept text is not rewritten and a value refused this time is tried again at the next
// start.
void TAVCamera_applyKeptControls(QTCamera *camera) {
  void *handle = nullptr;
  const MEDIA_VideoSource *source = QTCamera_runningSource(camera, &handle);
  if (!source) return;
  int values[MEDIA_CONTROL_COUNT];
  bool present[MEDIA_CONTROL_COUNT];
  TAVCamera_keptControls(Settings::sharedManager(), key_of(camera), values, present);
  // MEDIA_CONTROL_ order puts each automatic switch before its value.
  for (int id = 0; id < MEDIA_CONTROL_COUNT; ++id)
    if (present[id] && !source->setControl(handle, id, values[id]))
      fprintf(stderr, "camera: the camera did not take its kept %s\n", kNames[id].key);
}
