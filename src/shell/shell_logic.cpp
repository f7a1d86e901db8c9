// Display-free decisions of the shell (see shell_logic.h).
#include "shell/shell_logic.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "project/project.h"
#include "project/project_import.h"
#include "settings/SUtility.h"
#include "settings/Settings.h"

std::string TAVShell_lastComponent(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<RecentMenuItem> TAVShell_recentMenuItems(const char (*entries)[256], int count) {
  std::vector<RecentMenuItem> items;
  for (int i = 0; i < count && i < 7; i++) {
    const char *path = entries[i];
    if (!path[0] || access(path, R_OK) != 0) continue;
    items.push_back({TAVShell_lastComponent(path), 6 + i});
  }
  return items;
}

std::string TAVShell_projectName(const std::string &typed) {
  // Trimmed last: removing characters can leave white space at either end.
  return SUtility::trimWhiteSpace(SUtility::trimSpecialChars(typed));
}

std::string TAVShell_projectFolder(const std::string &workspace, const std::string &name) {
  return workspace + "/" + name;
}

static std::string without_trailing_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string TAVShell_workspaceForChoice(const std::string &chosen, const std::string &documents) {
  std::string c = without_trailing_slash(chosen);
  if (!documents.empty() && c == without_trailing_slash(documents)) return c + "/DAX Animation";
  return c;
}

bool TAVShell_isWritableFolder(const std::string &path) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
  // Not there yet: it will be made inside its parent, so the parent must take it.
  std::string parent = path.substr(0, path.rfind('/'));
  if (parent.empty()) parent = "/";
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(parent.c_str(), W_OK) == 0;
}

long TAVShell_timelapseFirstDelayMs(double startTimeSecs, double nowSecs) {
  double delay = startTimeSecs - nowSecs;
  return delay > 0 ? (long)(delay * 1000.0 + 0.5) : 0;
}

double TAVShell_timelapseNextDue(double due, double interval, double now) {
  double next = due + interval;
  // Behind by a whole interval or more (the machine slept, or a dialog held the timer):
  // the missed firings are dropped and the next one is an interval from now.
  return next > now ? next : now + interval;
}

long TAVShell_timelapseWaitMs(double due, double now) {
  double wait = due - now;
  if (wait <= 0) return 0;
  if (wait > 1.0) return 1000;
  return (long)(wait * 1000.0 + 0.999);  // rounded up: waking early only costs a second look
}

time_t TAVShell_localTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;  // whichever of summer or winter time holds on that day
  return mktime(&t);
}

std::string TAVShell_windowTitle(const std::string &projectName, bool modified) {
  if (projectName.empty()) return "DAX Animation";
  return (modified ? "*" : "") + projectName + " - DAX Animation";
}

std::vector<TAVFrameSize> TAVShell_newProjectSizes(const int *widths, const int *heights, int count,
                                                   int *chosen) {
  std::vector<TAVFrameSize> sizes;
  auto add = [&](int w, int h) {
    // Only what a project can be made at: any other would be made at 640 x 480.
    if (!TAV_isUsableFrameSize(w, h)) return;
    for (const TAVFrameSize &s : sizes)
      if (s.width == w && s.height == h) return;
    sizes.push_back({w, h});
  };
  for (int i = 0; i < count; i++) add(widths[i], heights[i]);
  if (sizes.empty()) {
    add(1920, 1080);
    add(1280, 720);
  }
  add(640, 480);
  std::stable_sort(sizes.begin(), sizes.end(), [](const TAVFrameSize &a, const TAVFrameSize &b) {
    return (long)a.width * a.height > (long)b.width * b.height;
  });
  int pick = -1;  // 640 x 480 is always there to be found
  for (size_t i = 0; i < sizes.size(); i++)
    if (sizes[i].width <= 1920 && sizes[i].height <= 1080 &&
        (pick < 0 || (long)sizes[i].width * sizes[i].height > (long)sizes[pick].width * sizes[pick].height))
      pick = (int)i;
  if (chosen) *chosen = pick;
  return sizes;
}

int TAVShell_importFitOfText(const std::string &text) {
  return text == "crop" ? TAV_IMPORT_CROP : TAV_IMPORT_LETTERBOX;
}

const char *TAVShell_importFitText(int fit) { return fit == TAV_IMPORT_CROP ? "crop" : "fit"; }

int TAVShell_keptImportFit(Settings &settings) {
  bool found = false;
  const std::string text = settings.valueForKey(TAV_SETTINGS_IMPORT_SHAPE, &found);
  return found ? TAVShell_importFitOfText(text) : TAV_IMPORT_LETTERBOX;
}

bool TAVShell_keepImportFit(Settings &settings, int fit) {
  const std::string text = TAVShell_importFitText(fit);
  bool found = false;
  if (settings.valueForKey(TAV_SETTINGS_IMPORT_SHAPE, &found) == text && found) return true;
  settings.setValueForKey(TAV_SETTINGS_IMPORT_SHAPE, text);
  return settings.saveSettings();
}
