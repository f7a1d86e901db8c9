// The start screen and the recent-projects list. The list lives in "projects.recent"
// in the workspace, one project folder per line, most recent first, and is mirrored in
// the document and in the shell's Open Recent menu.
// The screen's buttons and list only draw their artwork and take part in hover and press
// until the start screen's behaviour lands.
#include <stdio.h>
#include <string.h>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "project/project.h"

static int splashSelection = 0;

int TAVDocument_getSplashSelection(void) { return splashSelection; }

static void recent_path(TAVDocument *document, char path[1024]) {
  snprintf(path, 1024, "%s/%s", document->workspace, "projects.recent");
}

// A folder is a project when the file named after it, with ".dax", can be read.
static int valid_project_folder(const char *folder) {
  const char *slash = strrchr(folder, '/');
  const char *name = slash ? slash + 1 : folder;
  char file[1024];
  snprintf(file, sizeof file, "%s%c%s.%s", folder, '/', name, "dax");
  FILE *f = fopen(file, "r");
  if (!f) return 0;
  fclose(f);
  return 1;
}

void populateRecentProjs(TAVDocument *document) {
  char path[1024];
  recent_path(document, path);
  FILE *file = fopen(path, "r");
  if (!file) {
    fprintf(stderr, "Error opening projects.recent file\n");
    return;
  }
  int kept = 0;
  char line[256];
  while (kept < TAV_RECENT_PROJECTS && fgets(line, sizeof line, file)) {
    char *newline = strchr(line, '\n');
    if (newline) *newline = '\0';
    if (strchr(line, '/') && valid_project_folder(line)) {
      snprintf(document->recentProjects[kept], 256, "%s", line);
      kept++;
    }
  }
  fclose(file);
  for (int i = kept; i < TAV_RECENT_PROJECTS; i++) document->recentProjects[i][0] = '\0';
  TAVDocument_request(document, TAV_REQUEST_UPDATE_RECENT_MENU, NULL);
}

void updateRecentProjectsList(TAVDocument *document) {
  if (!document->project) return;
  TAVDocument_request(document, TAV_REQUEST_SET_CURSOR, (void *)"arrowCursor");
  char project[256];
  snprintf(project, sizeof project, "%s", document->project->path);

  char (*list)[256] = document->recentProjects;
  int found = -1;
  for (int i = 0; i < TAV_RECENT_PROJECTS && list[i][0]; i++) {
    if (strcmp(list[i], project) == 0) {
      found = i;
      break;
    }
  }
  int shift = found >= 0 ? found : TAV_RECENT_PROJECTS - 1;
  for (int i = shift; i > 0; i--) memcpy(list[i], list[i - 1], 256);
  snprintf(list[0], 256, "%s", project);

  char path[1024];
  recent_path(document, path);
  FILE *file = fopen(path, "w");
  if (!file) {
    fprintf(stderr, "Error opening projects.recent file\n");
    return;
  }
  for (int i = 0; i < TAV_RECENT_PROJECTS; i++) fprintf(file, "%s\n", list[i]);
  fclose(file);
  TAVDocument_request(document, TAV_REQUEST_UPDATE_RECENT_MENU, NULL);
}

void TAVDocument_OpenRecent(TAVDocument *document, int index) {
  if (index < 0 || index >= TAV_RECENT_PROJECTS) return;
  const char *folder = document->recentProjects[index];
  if (!folder[0]) return;
  if (document->project && strcmp(document->project->path, folder) == 0) return;

  char folderCopy[256], fileName[256];
  snprintf(folderCopy, sizeof folderCopy, "%s", folder);
  const char *slash = strrchr(folderCopy, '/');
  snprintf(fileName, sizeof fileName, "%s.dax", slash ? slash + 1 : folderCopy);
  FILE *file = TAVDocument_openFile(document, folderCopy, fileName);
  if (file) {
    TAVDocument_openProject(document, file, folderCopy, fileName);
    populateRecentProjs(document);
    if (document->project && document->currentInterface == TAV_INTERFACE_SPLASH)
      BeginTransition(TAVDocument_getPrefs()->defaultTab, document, TAV_TRANSITION_FLIP);
  } else {
    TAVDocument_request(document, TAV_REQUEST_ALERT_WARNING, (void *)"Error opening file!");
    populateRecentProjs(document);
  }
}

void RootSplashViewCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 0);
}

void SplashOpenButtonCallback(TAVView *view, TAVEvent *event) { StandardSplashViewCallback(view, event); }
void SplashNewButtonCallback(TAVView *view, TAVEvent *event) { StandardSplashViewCallback(view, event); }
void SplashRecentProjectsLabelCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
}
void SplashRecentProjectAreaCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
}
void SplashDeleteProjectButtonCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
}
void SplashOpenRecentButtonCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
}
// The version label has no artwork of its own.
void SplashVersionLabelCallback(TAVView *view, TAVEvent *event) { StandardViewCallback(view, event); }
