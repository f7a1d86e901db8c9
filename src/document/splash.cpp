// The start screen and the recent-projects list. The list lives in "projects.recent"
// in the workspace, one project folder per line, most recent first, and is mirrored in
// the document and in the shell's Open Recent menu.
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "capture/QTCamera.h"

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "project/project.h"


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
      BeginTransition(document->preferences.defaultTab, document, TAV_TRANSITION_FLIP);
  } else {
    TAVDocument_request(document, TAV_REQUEST_ALERT_WARNING, (void *)"Error opening file!");
    populateRecentProjs(document);
  }
}

// ---- the screen ----
// While a start-screen action runs, lastClicked holds this value so that a second press
// cannot start another one; afterwards it is reset to "none".
static const int kSplashBusy = 2;

// Opens the highlighted recent entry as the list's double click and the Return key
// do; failure shows message and re-reads the list.
static void open_selected(TAVDocument *document, const char *message) {
  char folder[256], fileName[256];
  snprintf(folder, sizeof folder, "%s", document->recentProjects[document->splashSelection]);
  const char *slash = strrchr(folder, '/');
  snprintf(fileName, sizeof fileName, "%.250s.dax", slash ? slash + 1 : folder);
  FILE *file = TAVDocument_openFile(document, folder, fileName);
  if (!file) {
    TAVDocument_request(document, TAV_REQUEST_ALERT_WARNING, (void *)message);
    populateRecentProjs(document);
    return;
  }
  TAVDocument_openProject(document, file, folder, fileName);
  if (document->camera && !QTCamera_isOpen(document->camera)) QTCamera_Open(document->camera);
  BeginTransition(document->preferences.defaultTab, document, TAV_TRANSITION_FLIP);
}

static int selected_entry_exists(TAVDocument *document) {
  return document->splashSelection >= 0 && document->splashSelection < TAV_RECENT_PROJECTS &&
         document->recentProjects[document->splashSelection][0] != '\0';
}

// The list row under a point of the area (its own coordinates): the top row is entry 0.
static int splash_row_at(float y, float areaHeight) {
  float h = (float)(int)areaHeight;
  float q = h > 0 ? y / h : 0;
  if (q < 0) q = 0;
  if (q > 1) q = 1;
  int row = 6 - (int)floorf(7 * q);
  // The top edge itself (q = 1) belongs to the first row, not to a row above the list.
  if (row < 0) row = 0;
  if (row > 6) row = 6;
  return row;
}

void RootSplashViewCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 0);
  TAVDocument *document = event->document;
  if (event->code == TAV_EVENT_KEY_DOWN && event->key == 13 && selected_entry_exists(document))
    open_selected(document, "Error opening file!");
}

static void draw_title(TAVView *view, TAVEvent *event, int centred) {
  if (event->code == TAV_EVENT_DRAW && event->document) glPrintTitle(event->document->font, view, centred);
}

// A start-screen button: its artwork and its centred title.
static void splash_button(TAVView *view, TAVEvent *event, const char *title) {
  StandardSplashViewCallback(view, event);
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->title, title);
  draw_title(view, event, 1);
}

// The start screen's open and create commands run a modal dialog; a second click or
// double click arriving meanwhile is dropped rather than run inside the first.
template <typename Work>
static void unless_busy(TAVDocument *document, Work work) {
  if (document->lastClicked == kSplashBusy) return;
  document->lastClicked = kSplashBusy;
  work();
  document->lastClicked = TAV_CLICKED_NONE;
}

void SplashOpenButtonCallback(TAVView *view, TAVEvent *event) {
  splash_button(view, event, "Open a Saved Project");
  if (event->code != TAV_EVENT_CLICK) return;
  TAVDocument *document = event->document;
  unless_busy(document, [document] {
    static const char *kTexts[2] = {"Open", "Open Project"};
    TAVDocument_request(document, TAV_REQUEST_OPEN_PROJECT, (void *)kTexts);
    populateRecentProjs(document);
    if (document->project)
      BeginTransition(document->preferences.defaultTab, document, TAV_TRANSITION_FLIP);
  });
}

void SplashNewButtonCallback(TAVView *view, TAVEvent *event) {
  splash_button(view, event, "Create a New Project");
  if (event->code != TAV_EVENT_CLICK) return;
  TAVDocument *document = event->document;
  unless_busy(document, [document] {
    static const char *kTexts[2] = {"Create New Project", "Create Project"};
    TAVDocument_request(document, TAV_REQUEST_NEW_PROJECT, (void *)kTexts);
    populateRecentProjs(document);
    if (document->project) {
      printf("the project path is: %s\n", document->project->path);
      if (document->camera && !QTCamera_isOpen(document->camera)) QTCamera_Open(document->camera);
      // A new project always starts on the capture tab.
      BeginTransition(TAV_INTERFACE_SNAPSHOT, document, TAV_TRANSITION_IMMEDIATE);
    }
  });
}

void SplashRecentProjectsLabelCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->title, "Recent Projects");
  draw_title(view, event, 0);
}

static void draw_recent_list(TAVView *view, TAVDocument *document) {
  const float h = (float)(int)view->frame.height;
  const float r = h / 7;
  if (document->recentProjects[0][0]) {
    // The selected row shows the hover picture, tinted blue.
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, TAVGlobal.splashHover);
    glColor4f(0, 0, 1, 0.2f);
    TAVRect destination = TAVRect_create(0, (6 - document->splashSelection) * r, view->frame.width, r);
    TAVRect source = TAVRect_create(view->frame.x, 370 - (document->splashSelection + 1) * r, view->frame.width, r);
    DrawTexturedRect(destination, source);
  }
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  for (int i = 0; i < TAV_RECENT_PROJECTS; i++) {
    const char *entry = document->recentProjects[i];
    if (!entry[0]) continue;
    const char *slash = strrchr(entry, '/');
    glPushMatrix();
    glTranslatef(7, h - 16.5f - i * r, 0);
    glPrint(document->font, "%.45s", slash ? slash + 1 : entry);
    glPopMatrix();
  }
  glColor4f(1, 1, 1, 1);
}

void SplashRecentProjectAreaCallback(TAVView *view, TAVEvent *event) {
  StandardSplashViewCallback(view, event);
  TAVDocument *document = event->document;
  switch (event->code) {
    case TAV_EVENT_DRAW: draw_recent_list(view, document); break;
    case TAV_EVENT_MOUSE_DOWN: {
      int row = splash_row_at(event->y, view->frame.height);
      if (document->recentProjects[row][0]) document->splashSelection = row;
      break;
    }
    case TAV_EVENT_MOUSE_DBL: {
      int row = splash_row_at(event->y, view->frame.height);
      if (document->recentProjects[row][0])
        unless_busy(document, [document] { open_selected(document, "Error Opening File"); });
      break;
    }
  }
}

void SplashDeleteProjectButtonCallback(TAVView *view, TAVEvent *event) {
  splash_button(view, event, "Delete");
  TAVDocument *document = event->document;
  if (event->code != TAV_EVENT_CLICK || !selected_entry_exists(document)) return;
  static const char *kTexts[2] = {"Delete Project", "Delete Project"};
  TAVDocument_request(document, TAV_REQUEST_DELETE_PROJECT, (void *)kTexts);
  populateRecentProjs(document);
}

void SplashOpenRecentButtonCallback(TAVView *view, TAVEvent *event) {
  splash_button(view, event, "Open");
  if (event->code != TAV_EVENT_CLICK) return;
  TAVDocument *document = event->document;
  unless_busy(document, [document] { TAVDocument_OpenRecent(document, document->splashSelection); });
}

// The version label has no artwork of its own.
void SplashVersionLabelCallback(TAVView *view, TAVEvent *event) {
  StandardViewCallback(view, event);
  if (event->code == TAV_EVENT_AWAKE) TAVScreen_setText(&view->title, "Version " TAV_VERSION);
  if (event->code == TAV_EVENT_DRAW && event->document) {
    glPushMatrix();
    glScalef(0.8f, 0.8f, 1);
    glPrintTitle(event->document->font, view, 0);
    glPopMatrix();
  }
}
