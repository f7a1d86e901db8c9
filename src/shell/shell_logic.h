// Decisions of the shell that need no display: which recent projects get a menu item,
// what a typed project name becomes, where a chosen workspace folder leads, when the
// first time-lapse firing is due, the window title, and the import dialog's kept choice.
#pragma once

#include <time.h>

#include <string>
#include <vector>

class Settings;

struct RecentMenuItem {
  std::string title;  // the text after the path's last "/"
  int tag;            // 6 + the entry's index
};
// Items for entries 0..count-1 (at most 7): empty or unreadable entries get none.
std::vector<RecentMenuItem> TAVShell_recentMenuItems(const char (*entries)[256], int count);

// The project name made from what was typed (special characters removed, then white space
// trimmed at both ends and lower-cased); empty when nothing usable is left.
std::string TAVShell_projectName(const std::string &typed);
// "<workspace>/<name>".
std::string TAVShell_projectFolder(const std::string &workspace, const std::string &name);

// The workspace a chosen folder stands for: Documents itself becomes its sub-folder
// "DAX Animation"; any other folder stands for itself.
std::string TAVShell_workspaceForChoice(const std::string &chosen, const std::string &documents);
// The folder exists (or can be made, when its parent is a writable folder) and we may
// write into it.
bool TAVShell_isWritableFolder(const std::string &path);

// Milliseconds from now until the first time-lapse firing: 0 for a start in the past.
long TAVShell_timelapseFirstDelayMs(double startTimeSecs, double nowSecs);
// The time-lapse firing after one due at `due` that ran at `now` (wall clock, seconds):
// one interval on, or, when that has passed too, one interval from now.
double TAVShell_timelapseNextDue(double due, double interval, double now);
// How long the time-lapse timer waits before it looks at the clock again: until due, and at
// most a second (ms).
long TAVShell_timelapseWaitMs(double due, double now);
// Seconds since 1970 of a local date and time of day.
time_t TAVShell_localTime(int year, int month, int day, int hour, int minute, int second);

// The window title for a project name (empty: no project) and its modified flag.
std::string TAVShell_windowTitle(const std::string &projectName, bool modified);

// The file name after the last "/" (the whole text when there is none).
std::string TAVShell_lastComponent(const std::string &path);

// The frame sizes the new-project question offers for the sizes a camera lists (largest
// first): those sizes, without any larger than 7680 on a side or odd, with 640 x 480 always
// among them; without a camera (count 0), 640 x 480, 1280 x 720 and 1920 x 1080. *chosen is
// the index of the one to preselect: the largest up to 1920 x 1080.
struct TAVFrameSize {
  int width, height;
};
std::vector<TAVFrameSize> TAVShell_newProjectSizes(const int *widths, const int *heights, int count,
                                                   int *chosen);

// How the import dialog last had pictures of another shape placed (TAV_IMPORT_LETTERBOX or
// TAV_IMPORT_CROP), kept in the settings under TAV_SETTINGS_IMPORT_SHAPE as "fit" or
// "crop". Any other text, or none, reads as TAV_IMPORT_LETTERBOX.
int TAVShell_importFitOfText(const std::string &text);
const char *TAVShell_importFitText(int fit);  // anything but TAV_IMPORT_CROP: "fit"
int TAVShell_keptImportFit(Settings &settings);
// Keeps the choice, writing the settings file when it changes what was kept; false when
// that write failed (the choice then lasts until the program quits).
bool TAVShell_keepImportFit(Settings &settings, int fit);
