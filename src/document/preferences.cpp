// Launch preferences: which tabs exist, the tab a project opens on, muting while
// recording, append mode, looped playback and the length of a short play. Kept in "DAXSettings.txt" in the workspace, a small text
// file people may edit by hand, read once at document creation and written at quit and
// whenever the preferences panel is confirmed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "document/document.h"
#include "image/image.h"

static void prefs_path(const TAVDocument *document, char path[1024]) {
  snprintf(path, 1024, "%s/%s", document->workspace, "DAXSettings.txt");
}

static void set_defaults(TAVPreferences &preferences) {
  preferences.defaultTab = 1;
  preferences.enabledTabs = TAV_TAB_ALL;
  preferences.muteWhileRecord = 0;
  preferences.primaryColors = 0;
  preferences.appendMode = 1;
  preferences.loopPlayback = 0;
  preferences.shortPlayFrames = TAV_SHORT_PLAY_DEFAULT;
}

static int tab_bit_of_default(int tab) {
  static const int bits[5] = {0, TAV_TAB_SNAPSHOT, TAV_TAB_AUDIO, TAV_TAB_TIMELAPSE, TAV_TAB_MANAGER};
  return bits[tab];
}

static void report_write_failure(TAVDocument *document, const char *path) {
  if (!document) return;  // quiet
  char message[256];
  snprintf(message, sizeof message, "Error creating settings file at %s.", path);
  TAVDocument_request(document, TAV_REQUEST_ALERT_WARNING, message);
}

// Failures go to reportTo; NULL writes quietly.
static void write_file(const TAVDocument *document, TAVDocument *reportTo) {
  const TAVPreferences &preferences = document->preferences;
  char path[1024];
  prefs_path(document, path);
  // Replacing the file by renaming would get past a file locked against writing.
  if (access(path, F_OK) == 0 && access(path, W_OK) != 0) {
    report_write_failure(reportTo, path);
    return;
  }
  // Built in memory, then written beside the real file and renamed over it: a half-written
  // file would read as "tabs switched off" at the next launch.
  char *text = NULL;
  size_t length = 0;
  FILE *file = open_memstream(&text, &length);
  if (!file) {
    report_write_failure(reportTo, path);
    return;
  }
  int tabs = preferences.enabledTabs;
  fprintf(file, "DAXSettings.txt\n");
  fprintf(file, "This file sets preferences at launch.\n");
  fprintf(file, "You may disable specific tabs by setting the appropriate value to 0.\n");
  fprintf(file, "$ENABLE_SNAPSHOT %u\n", (tabs & TAV_TAB_SNAPSHOT) ? 1u : 0u);
  fprintf(file, "$ENABLE_AUDIO %u\n", (tabs & TAV_TAB_AUDIO) ? 1u : 0u);
  fprintf(file, "$ENABLE_TIMELAPSE %u\n", (tabs & TAV_TAB_TIMELAPSE) ? 1u : 0u);
  fprintf(file, "$ENABLE_MANAGER %u\n", (tabs & TAV_TAB_MANAGER) ? 1u : 0u);
  fprintf(file, "$ENABLE_FRAMEEDIT %u\n", (tabs & TAV_TAB_FRAME_EDIT) ? 1u : 0u);
  fprintf(file, "You may also specify a default tab:\n");
  fprintf(file, "Snapshot = 1, Audio = 2, Timelapse = 3,Timeline Manager = 4\n");
  fprintf(file, "$DEFAULT_TAB %u\n", (unsigned)preferences.defaultTab);
  fprintf(file, "You may also specify the millisecond wait for movie refresh during playback. \n");
  fprintf(file, "You may want to increase this for older computers\n");
  fprintf(file, "$MUTE_WHILE_RECORD %u\n", (unsigned)preferences.muteWhileRecord);
  fprintf(file, "$APPEND_MODE %u\n", (unsigned)preferences.appendMode);
  fprintf(file, "\n");
  fprintf(file, "IMPORTANT: You must restart the application to apply changes.\n");
  // Later additions go after the original lines, so a file written by an older version
  // reads the same and keeps the defaults for what it lacks.
  fprintf(file, "Playback: loop (0 or 1), and the frames of a short play (1 to 50).\n");
  fprintf(file, "$LOOP_PLAYBACK %u\n", (unsigned)preferences.loopPlayback);
  fprintf(file, "$SHORT_PLAY_FRAMES %u\n", (unsigned)preferences.shortPlayFrames);
  int failed = ferror(file);
  failed |= fclose(file) != 0;
  if (!failed) failed = TAV_writeFileReplacing(path, (const unsigned char *)text, length) != 0;
  free(text);
  if (failed) report_write_failure(reportTo, path);
}

void TAVDocument_writeINIFile(TAVDocument *document) { write_file(document, document); }

// The number after a key, read like a standard decimal conversion (leading blanks
// skipped, stops at the first non-digit, 0 when there is none); huge values saturate
// instead of overflowing.
static int read_number(const char *text) {
  long value = strtol(text, NULL, 10);
  if (value > 1000000) value = 1000000;
  if (value < -1000000) value = -1000000;
  return (int)value;
}

// The default tab is one of the four tabs, and it always exists. A short play shows at
// least one frame and at most its limit.
static void validate(TAVPreferences *prefs) {
  if (prefs->defaultTab <= 0) prefs->defaultTab = 1;
  if (prefs->defaultTab >= 5) prefs->defaultTab = 4;
  prefs->enabledTabs |= tab_bit_of_default(prefs->defaultTab);
  if (prefs->shortPlayFrames < TAV_SHORT_PLAY_MIN) prefs->shortPlayFrames = TAV_SHORT_PLAY_MIN;
  if (prefs->shortPlayFrames > TAV_SHORT_PLAY_MAX) prefs->shortPlayFrames = TAV_SHORT_PLAY_MAX;
  prefs->loopPlayback = prefs->loopPlayback ? 1 : 0;
}

struct KeyInfo {
  const char *key;
  int tabBit;  // 0 for the keys that are not tab switches
};

void TAVDocument_readINIFile(TAVDocument *document) {
  TAVPreferences &preferences = document->preferences;
  set_defaults(preferences);
  char path[1024];
  prefs_path(document, path);
  // Read-only is enough: a settings file someone locked against writing still applies.
  FILE *file = fopen(path, "r");
  if (!file) {
    write_file(document, NULL);
    return;
  }
  preferences.enabledTabs = 0;

  static const KeyInfo kTabKeys[] = {
      {"$ENABLE_SNAPSHOT", TAV_TAB_SNAPSHOT}, {"$ENABLE_AUDIO", TAV_TAB_AUDIO},
      {"$ENABLE_TIMELAPSE", TAV_TAB_TIMELAPSE}, {"$ENABLE_MANAGER", TAV_TAB_MANAGER},
      {"$ENABLE_FRAMEEDIT", TAV_TAB_FRAME_EDIT}};
  char line[256];
  while (fgets(line, sizeof line, file)) {
    if (line[0] != '$') continue;
    for (const KeyInfo &info : kTabKeys) {
      size_t n = strlen(info.key);
      if (strncmp(line, info.key, n) == 0 && read_number(line + n) != 0) preferences.enabledTabs |= info.tabBit;
    }
    if (strncmp(line, "$DEFAULT_TAB", 12) == 0) {
      preferences.defaultTab = read_number(line + 12);
    } else if (strncmp(line, "$MUTE_WHILE_RECORD", 18) == 0) {
      if (read_number(line + 18) != 0) preferences.muteWhileRecord = 1;
    } else if (strncmp(line, "$APPEND_MODE", 12) == 0) {
      preferences.appendMode = read_number(line + 12) != 0 ? 1 : 0;
    } else if (strncmp(line, "$LOOP_PLAYBACK", 14) == 0) {
      preferences.loopPlayback = read_number(line + 14) != 0 ? 1 : 0;
    } else if (strncmp(line, "$SHORT_PLAY_FRAMES", 18) == 0) {
      preferences.shortPlayFrames = read_number(line + 18);
    }
  }
  fclose(file);

  validate(&preferences);
}

void TAVDocument_changeINIFile(TAVDocument *document, TAVPreferences newPrefs) {
  TAVPreferences &preferences = document->preferences;
  preferences = newPrefs;
  // The panel never offers an invalid record, but a bad one must not strand the user
  // on a tab that does not exist.
  validate(&preferences);
  TAVDocument_writeINIFile(document);
  TAVDocument_request(document, TAV_REQUEST_UPDATE_MENUS, NULL);
  int interface = document->currentInterface;
  static const int bits[5] = {0, TAV_TAB_SNAPSHOT, TAV_TAB_AUDIO, TAV_TAB_TIMELAPSE, TAV_TAB_MANAGER};
  if (interface >= TAV_INTERFACE_SNAPSHOT && interface <= TAV_INTERFACE_MANAGER &&
      !(preferences.enabledTabs & bits[interface]))
    BeginTransition(preferences.defaultTab, document, TAV_TRANSITION_IMMEDIATE);
}
