// The application shell: the main window with its menu bar and GL host view, the launch
// sequence, the timers that drive the document, quitting, the menus, and the handler
// that answers the document's requests with GTK dialogs.
#pragma once

#include <gtk/gtk.h>
#include <string>

#include "document/document.h"

struct TAVNSView;
struct Sound;

typedef struct AppDelegate {
  TAVDocument doc;                // the document, for the life of the process
  struct Sound *sound;            // the sound object behind doc.sound_api
  GtkWidget *application_window;  // the main window
  struct TAVNSView *view;         // the GL host view
  GtkWidget *menuBar;             // File, Edit, View, Capture, Share, Help
  GtkWidget *recentMenu;          // the "Open Recent" submenu
  GtkWidget *menuItems[64];       // tagged items by tag (NULL where none)
  GtkWidget *exportItem;          // File › Export… (the export panel)
  int splashMenu;                 // the current or last transition goes to a project screen
  int frameEditMenu;              // ... goes to the frame editor
  guint timer;                    // main tick (1/12 s); 0 while playback runs
  guint animationTimer;           // 0 when not running
  guint playbackTimer;
  guint recordAudioTimer;
  guint autosaveTimer;
  guint timelapseTimer;
  double timelapseInterval;       // seconds between time-lapse firings
  double timelapseDue;            // wall-clock time of the next time-lapse firing (s since 1970)
  int timelapseStarted;           // the run's first firing has happened
  GtkWidget *DatePanel;           // the start-time panel, made on first use
  GtkWidget *DatePick;            // its calendar
  GtkWidget *TimePick;            // its time of day (a box of hour, minute, second fields)
  int preferencesOpen;            // the preferences panel is showing
  GtkWidget *progressPanel;       // the progress sheet, made on first use
  GtkWidget *progressBar;         // its bar
  int progressShowing;            // the sheet is up
  gint64 launchStart;             // monotonic time at process start (us)
  int quitting;                   // termination accepted
  char launchProject[1024];       // project to open once launched (command line); "" for none
} AppDelegate;

// The one delegate of the process (NULL before AppDelegate_run).
AppDelegate *AppDelegate_shared(void);
// Runs the launch sequence and the main loop; returns the exit status. project: a project
// file or folder to open once the window is up, or NULL.
int AppDelegate_run(int argc, char **argv, const char *project);
// The launch sequence alone, for a zero-filled delegate, once GTK is initialised.
void AppDelegate_launch(AppDelegate *app);

// Modal dialogs: every dialog runs through these so that no timer fires meanwhile.
int TAVShell_modalDepth(void);
void TAVShell_enterModal(void);
void TAVShell_leaveModal(void);
int TAVShell_runDialog(GtkDialog *dialog);  // gtk_dialog_run inside the modal count

// Launch sequence steps and termination.
void showMainApplicationWindow(AppDelegate *app);
int quitSaveCheck(AppDelegate *app);                 // 1: go on, 0: cancelled
void applicationShouldTerminate(AppDelegate *app);   // quits when quitSaveCheck agrees

// Timers.
void spawnAnimationTimer(AppDelegate *app, float rate);
void spawnPlaybackTimer(AppDelegate *app);
void spawnRecordAudioTimer(AppDelegate *app, float rate);
void toggleAutoSaveTimer(AppDelegate *app, int *start);
void spawnTimelapseTimer(AppDelegate *app, double seconds);
void scheduleMainTick(AppDelegate *app);

// The start-time panel (date_panel.cpp): a calendar and a time of day, run modally; OK sets
// doc.timelapse.startTime, Cancel puts the pickers back as they were.
void runDatePicker(AppDelegate *app);
void DateAction(AppDelegate *app);

// Menus.
void updateMenus(AppDelegate *app);
void updateRecentMenu(AppDelegate *app);
void MenuAction(AppDelegate *app, int tag);
// Title: "DAX Animation", or "<project> - DAX Animation" with a leading "*" while modified.
void AppDelegate_updateTitle(AppDelegate *app);

// Requests and dialogs (dialogs.cpp).
void handle_request(TAVDocument *document, int code, void *data, void *cookie);
void requestOpenProject(AppDelegate *app);
// Opens a project file or folder given from outside (the command line), as File › Open does.
void AppDelegate_openProjectPath(AppDelegate *app, const char *path);
void requestNewProject(AppDelegate *app);
void requestSave(AppDelegate *app);
void requestExport(AppDelegate *app);
void requestImport(AppDelegate *app);
// The "Import Audio" chooser (starting in Documents); an unusable file gets an alert.
void requestImportAudio(AppDelegate *app);
void requestDeleteProject(AppDelegate *app);
void requestDeleteWarning(AppDelegate *app, int *deleteFlag);
void StartSpin(AppDelegate *app, double maximum);
void SetSpin(AppDelegate *app, double value);
void SetSpinTitle(AppDelegate *app, const char *title);
void StopSpin(AppDelegate *app);
// Alert with the given message type and buttons (NULL-terminated label/response pairs).
// Returns the response.
int TAVShell_alert(GtkWindow *parent, GtkMessageType type, const char *message,
                   const char *secondary, ...);

// The product web site: the environment variable DAX_WEB_URL when set, else the build's
// address; without a trailing "/". Empty: the help pages are off.
std::string TAVShell_webAddress(void);
// Help › About DAX Animation, run modally.
void showAboutDialog(AppDelegate *app);
// The item of a menu command, when it is enabled now: the shell can carry it out in this
// build and setting (the help pages need a web address), and the document's rule allows it.
int TAVShell_menuItemEnabled(AppDelegate *app, int tag);

// Preferences panel (preferences_panel.cpp).
void ShowPreferences(AppDelegate *app);

// Workspace and project-file choosers (workspace.cpp).
// Makes sure a writable workspace is stored; quits the process when the user cancels.
void GetOrSetWorkspace(void);
// The chosen ".dax" file, empty when cancelled.
std::string openProjectAtPath(void);
