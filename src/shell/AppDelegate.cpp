// The application shell: launch sequence, timers, quitting and the menu bar.
// Timers are GLib timeouts. GTK dialogs run nested main loops, in which GLib would keep
// firing them, so every timer callback returns early while a dialog is open.
#include "shell/AppDelegate.h"

#include <GL/gl.h>
#include <libintl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "media/player.h"
#include "project/project.h"
#include "project/undo_document.h"
#include "settings/Platform.h"
#include "settings/SUtility.h"
#include "settings/Settings.h"
#include "share/share.h"
#include "shell/QTCameraSelector.h"
#include "sound/Sound.h"
#include "sound/audio.h"
#include "shell/View.h"
#include "frameedit/draw.h"
#include "capture/timelapse.h"
#include "timeline/timeline.h"
#include "shell/shell_logic.h"

#define _(s) gettext(s)

static AppDelegate *gApp = NULL;
static int gModalDepth = 0;

AppDelegate *AppDelegate_shared(void) { return gApp; }

int TAVShell_modalDepth(void) { return gModalDepth; }
void TAVShell_enterModal(void) { gModalDepth++; }
void TAVShell_leaveModal(void) {
  if (gModalDepth > 0) gModalDepth--;
}
int TAVShell_runDialog(GtkDialog *dialog) {
  TAVShell_enterModal();
  int response = gtk_dialog_run(dialog);
  TAVShell_leaveModal();
  return response;
}

// Draws only when the core says the screen changed.
static void mark_dirty(AppDelegate *app) {
  if (app->view) TAVNSView_update(app->view);
}

// GL work outside the render handler (ticks upload textures) needs the area's context.
static void make_current(AppDelegate *app) {
  if (app->view) TAVNSView_makeCurrent(app->view);
}

// ---- timers ----
static gboolean tick(gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  if (gModalDepth > 0) return G_SOURCE_CONTINUE;
  make_current(app);
  TAVDocument_tick(&app->doc);
  AppDelegate_updateTitle(app);
  mark_dirty(app);
  return G_SOURCE_CONTINUE;
}

void scheduleMainTick(AppDelegate *app) {
  if (!app->timer) app->timer = g_timeout_add(1000 / 12, tick, app);
}

static gboolean animationTick(gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  if (gModalDepth > 0) return G_SOURCE_CONTINUE;
  make_current(app);
  int more = TAVDocument_animate(&app->doc);
  mark_dirty(app);
  if (!more) {
    app->animationTimer = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void spawnAnimationTimer(AppDelegate *app, float rate) {
  if (app->animationTimer || rate <= 0) return;
  app->animationTimer = g_timeout_add((guint)(1000.0 / rate), animationTick, app);
}

static gboolean playbackTick(gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  if (gModalDepth > 0) return G_SOURCE_CONTINUE;
  make_current(app);
  if (app->doc.playback.playing) {
    TAVDocument_playbackTick(&app->doc);
    mark_dirty(app);
    return G_SOURCE_CONTINUE;
  }
  app->playbackTimer = 0;
  scheduleMainTick(app);
  mark_dirty(app);
  return G_SOURCE_REMOVE;
}

void spawnPlaybackTimer(AppDelegate *app) {
  if (app->playbackTimer) return;
  // Exactly one of the main tick and the playback timer runs.
  if (app->timer) {
    g_source_remove(app->timer);
    app->timer = 0;
  }
  app->playbackTimer = g_timeout_add(3, playbackTick, app);
}

static gboolean recordAudioTick(gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  if (gModalDepth > 0) return G_SOURCE_CONTINUE;
  make_current(app);
  int more = TAVDocument_recordAudio_tick(&app->doc);
  TAVDocument_changed(&app->doc);
  mark_dirty(app);
  if (!more) {
    app->recordAudioTimer = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void spawnRecordAudioTimer(AppDelegate *app, float rate) {
  if (app->recordAudioTimer || rate <= 0) return;
  app->recordAudioTimer = g_timeout_add((guint)(1000.0 / rate), recordAudioTick, app);
}

static gboolean autosaveTimerHandler(gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  if (gModalDepth > 0) return G_SOURCE_CONTINUE;
  if (!app->doc.playback.playing) {
    make_current(app);
    TAVDocument_autosave(&app->doc);
  }
  return G_SOURCE_CONTINUE;
}

void toggleAutoSaveTimer(AppDelegate *app, int *start) {
  // A running timer is stopped whatever was asked: 1 while running also stops it.
  if (app->autosaveTimer || !start || *start == 0) {
    if (app->autosaveTimer) g_source_remove(app->autosaveTimer);
    app->autosaveTimer = 0;
    return;
  }
  app->autosaveTimer = g_timeout_add_seconds(10, autosaveTimerHandler, app);
}

// The time-lapse timer keeps its schedule on the wall clock, as the start time is given, and
// looks at least once a second: a machine that slept shows as a jump of that clock, and the
// firings it missed are dropped rather than made up in a burst. TAVDocument_now is that clock.

static gboolean timelapseTick(gpointer user);

static void arm_timelapse(AppDelegate *app, long ms) {
  app->timelapseTimer = g_timeout_add((guint)(ms > 0 ? ms : 0), timelapseTick, app);
}

static gboolean timelapseTick(gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  app->timelapseTimer = 0;
  if (gModalDepth > 0) {
    arm_timelapse(app, 200);  // nothing fires while a dialog is open
    return G_SOURCE_REMOVE;
  }
  double now = TAVDocument_now();
  if (now < app->timelapseDue) {
    if (!app->doc.timelapse.inProgress) return G_SOURCE_REMOVE;
    // A clock set back must not hold the run up for longer than one interval.
    if (app->timelapseStarted && app->timelapseDue - now > app->timelapseInterval)
      app->timelapseDue = now + app->timelapseInterval;
    arm_timelapse(app, TAVShell_timelapseWaitMs(app->timelapseDue, now));
    return G_SOURCE_REMOVE;
  }
  make_current(app);
  TAVDocument_timelapseTick(&app->doc);
  TAVDocument_changed(&app->doc);
  mark_dirty(app);
  app->timelapseStarted = 1;
  if (!app->doc.timelapse.inProgress) return G_SOURCE_REMOVE;
  now = TAVDocument_now();
  app->timelapseDue = TAVShell_timelapseNextDue(app->timelapseDue, app->timelapseInterval, now);
  arm_timelapse(app, TAVShell_timelapseWaitMs(app->timelapseDue, now));
  return G_SOURCE_REMOVE;
}

void spawnTimelapseTimer(AppDelegate *app, double seconds) {
  if (app->timelapseTimer) {
    g_source_remove(app->timelapseTimer);
    app->timelapseTimer = 0;
  }
  double now = TAVDocument_now();
  long delay = TAVShell_timelapseFirstDelayMs((double)app->doc.timelapse.startTime, now);
  app->timelapseInterval = seconds > 0 ? seconds : 0.1;
  app->timelapseDue = now + delay / 1000.0;
  app->timelapseStarted = 0;
  app->doc.timelapse.timeToNext = delay / 1000.0;
  arm_timelapse(app, TAVShell_timelapseWaitMs(app->timelapseDue, now));
}

// ---- quitting ----
int quitSaveCheck(AppDelegate *app) {
  TAVDocument *doc = &app->doc;
  if (!doc->project) return 1;
  if (doc->currentInterface == TAV_INTERFACE_FRAME_EDIT) {
    make_current(app);
    StopDraw(doc);
  }
  if (!doc->project->modified) return 1;
  int answer = TAVShell_alert(GTK_WINDOW(app->application_window), GTK_MESSAGE_WARNING,
                              _("Would you like to save the current project?"), NULL,
                              _("Yes"), 1, _("No"), 2, _("Cancel"), 3, NULL);
  if (answer == 1) {
    make_current(app);
    TAVDocument_save(doc, doc->project->path);
    // A save that failed (the user was told why) keeps the studio open to try again.
    return TAVProject_lastSaveOK();
  }
  return answer == 2;
}

static void stop_timer(guint *id) {
  if (*id) g_source_remove(*id);
  *id = 0;
}

void applicationShouldTerminate(AppDelegate *app) {
  if (app->quitting || gModalDepth > 0) return;
  if (!quitSaveCheck(app)) return;
  app->quitting = 1;
  stop_timer(&app->timer);
  stop_timer(&app->animationTimer);
  stop_timer(&app->playbackTimer);
  stop_timer(&app->recordAudioTimer);
  stop_timer(&app->autosaveTimer);
  stop_timer(&app->timelapseTimer);
  make_current(app);
  TAVDocument_destroy(&app->doc);
  gtk_main_quit();
}

static gboolean on_delete(GtkWidget *widget, GdkEvent *event, gpointer user) {
  applicationShouldTerminate((AppDelegate *)user);
  return TRUE;  // the window stays until the application ends
}

// ---- title ----
void AppDelegate_updateTitle(AppDelegate *app) {
  if (!app->application_window) return;
  TAVProject *p = app->doc.project;
  std::string title = TAVShell_windowTitle(p ? p->name : "", p && p->modified);
  const char *now = gtk_window_get_title(GTK_WINDOW(app->application_window));
  if (!now || title != now) gtk_window_set_title(GTK_WINDOW(app->application_window), title.c_str());
}

// ---- menus ----
struct MenuEntry {
  const char *label;   // NULL: separator; "" ends the menu
  int tag;             // 0: not a core command
  const char *accel;   // gtk_accelerator_parse form, or NULL
  int special;         // 1 Open Recent, 2 Preferences, 3 Quit, 4 About, 5 a core check item, 6 Export…
};

static const MenuEntry kFileMenu[] = {
    {"New Project", 4, "<Control>n", 0},
    {"Open Project…", 5, "<Control>o", 0},
    {"Open Recent", 0, NULL, 1},
    {NULL, 0, NULL, 0},
    {"Close Project", 15, "<Control>w", 0},
    {"Save", 13, "<Control>s", 0},
    {"Save As…", 14, "<Control><Shift>s", 0},
    {NULL, 0, NULL, 0},
    {"Import…", 16, "<Control>i", 0},
    {"Export…", 0, "<Control><Shift>e", 6},
    {"Export to Workspace", 17, "<Control>e", 0},
    {"Export and Show Movie", 34, NULL, 0},
    {NULL, 0, NULL, 0},
    {"Preferences…", 0, "<Control>comma", 2},
    {NULL, 0, NULL, 0},
    {"Quit", 0, "<Control>q", 3},
    {"", 0, NULL, 0}};
static const MenuEntry kEditMenu[] = {
    {"Undo", TAV_MENU_UNDO, "<Control>z", 0},
    {"Redo", TAV_MENU_REDO, "<Control><Shift>z", 0},
    {NULL, 0, NULL, 0},
    {"Select All", 22, "<Control>a", 0},
    {"Duplicate", 23, "<Control>d", 0},
    {"Reverse Order", 24, NULL, 0},
    {NULL, 0, NULL, 0},
    {"Group Frames", 25, NULL, 0},
    {"Ungroup Frames", 26, NULL, 0},
    {"", 0, NULL, 0}};
static const MenuEntry kViewMenu[] = {
    {"Capture", 41, NULL, 0},
    {"Audio", 27, NULL, 0},
    {"Time-lapse", 28, NULL, 0},
    {"Timeline Manager", 42, NULL, 0},
    {NULL, 0, NULL, 0},
    {"Onion Skin", 29, NULL, 0},
    {"Use Current Frame as Onion Skin", 43, NULL, 0},
    {"Mirror Horizontally", 32, NULL, 0},
    {"Mirror Vertically", 33, NULL, 0},
    {NULL, 0, NULL, 0},
    {"Loop Playback", TAV_MENU_LOOP_PLAYBACK, "<Control>l", 5},
    {"Short Play", TAV_MENU_SHORT_PLAY, "<Control><Shift>p", 0},
    {"", 0, NULL, 0}};
static const MenuEntry kCaptureMenu[] = {
    {"Choose Camera…", 30, NULL, 0},
    {"Reset Camera", 31, NULL, 0},
    {"Camera Settings…", TAV_MENU_CAMERA_SETTINGS, NULL, 0},
    {"", 0, NULL, 0}};
static const MenuEntry kShareMenu[] = {
    {"Upload to YouTube…", 36, NULL, 0},
    {"Share to Creatubbles…", 45, NULL, 0},
    {"", 0, NULL, 0}};
static const MenuEntry kHelpMenu[] = {
    {"Getting Started", 39, "F1", 0},
    {"Frequently Asked Questions", 40, NULL, 0},
    {NULL, 0, NULL, 0},
    {"About DAX Animation", 0, NULL, 4},
    {"", 0, NULL, 0}};

static void on_menu_item(GtkMenuItem *item, gpointer user) {
  AppDelegate *app = gApp;
  int tag = GPOINTER_TO_INT(user);
  MenuAction(app, tag);
}

// Menu commands whose feature can be missing from a build or its settings: the item is greyed
// while the feature says it is not available, instead of doing nothing when chosen.
static int web_pages_available(void) { return !TAVShell_webAddress().empty(); }
static int youtube_available(void) { return TAVShare_youtubeAvailable(); }
static int creatubbles_available(void) { return TAVShare_creatubblesAvailable(); }
static const struct {
  int tag;
  int (*available)(void);
} kFeatureChecks[] = {
    {36, youtube_available},    // Upload to YouTube…
    {39, web_pages_available},  // Getting Started
    {40, web_pages_available},  // Frequently Asked Questions
    {45, creatubbles_available},  // Share to Creatubbles…
};

// Whether the shell can carry out a tagged menu command at all in this build and setting
// (the help pages need a web address). The document's own rule comes on top.
static int command_available(int tag) {
  for (const auto &check : kFeatureChecks)
    if (check.tag == tag) return check.available();
  return 1;
}

int TAVShell_menuItemEnabled(AppDelegate *app, int tag) {
  return command_available(tag) && TAVDocument_menuEnabled(&app->doc, tag);
}

// Accelerators are checked against the enable rule at the moment they are pressed.
static gboolean on_can_activate(GtkWidget *widget, guint signal, gpointer user) {
  if (!gApp || gModalDepth > 0) return FALSE;
  return TAVShell_menuItemEnabled(gApp, GPOINTER_TO_INT(user)) ? TRUE : FALSE;
}

static void on_preferences(GtkMenuItem *item, gpointer user) { ShowPreferences((AppDelegate *)user); }
static void on_quit(GtkMenuItem *item, gpointer user) { applicationShouldTerminate((AppDelegate *)user); }
static void on_about(GtkMenuItem *item, gpointer user) {
  if (gModalDepth == 0) showAboutDialog((AppDelegate *)user);
}
// The export panel is there whenever exporting to the workspace is (tag 17's rule).
static void on_export(GtkMenuItem *item, gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  if (gModalDepth == 0 && TAVShell_menuItemEnabled(app, 17)) requestExport(app);
}

// Undo and Redo name the step they act on ("Undo Delete Frames").
static void name_undo_items(AppDelegate *app) {
  for (int tag : {TAV_MENU_UNDO, TAV_MENU_REDO}) {
    if (!app->menuItems[tag]) continue;
    const char *verb = NULL, *name = NULL;
    TAVDocument_undoMenuText(&app->doc, tag, &verb, &name);
    std::string label = _(verb);
    if (name && *name) label = label + " " + _(name);
    gtk_menu_item_set_label(GTK_MENU_ITEM(app->menuItems[tag]), label.c_str());
  }
}

// Check items show the core's state; GTK's own toggle on activation is put right here.
static void show_checks(AppDelegate *app) {
  for (int tag = 0; tag < 64; tag++) {
    GtkWidget *item = app->menuItems[tag];
    if (!item || !GTK_IS_CHECK_MENU_ITEM(item)) continue;
    const int checked = TAVDocument_menuChecked(&app->doc, tag);
    if (checked < 0 || gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) == (checked != 0)) continue;
    // Setting the tick activates the item: that must not run the command again.
    g_signal_handlers_block_by_func(item, (gpointer)on_menu_item, GINT_TO_POINTER(tag));
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked != 0);
    g_signal_handlers_unblock_by_func(item, (gpointer)on_menu_item, GINT_TO_POINTER(tag));
  }
}

static void validate_items(AppDelegate *app) {
  for (int tag = 0; tag < 64; tag++) {
    if (app->menuItems[tag])
      gtk_widget_set_sensitive(app->menuItems[tag], TAVShell_menuItemEnabled(app, tag));
  }
  if (app->exportItem) gtk_widget_set_sensitive(app->exportItem, TAVShell_menuItemEnabled(app, 17));
  name_undo_items(app);
  show_checks(app);
}

static void on_menu_show(GtkWidget *menu, gpointer user) { validate_items((AppDelegate *)user); }

static GtkWidget *build_menu(AppDelegate *app, GtkAccelGroup *accel, const char *title,
                             const MenuEntry *entries) {
  GtkWidget *top = gtk_menu_item_new_with_label(_(title));
  GtkWidget *menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accel);
  g_signal_connect(menu, "show", G_CALLBACK(on_menu_show), app);
  for (const MenuEntry *e = entries; !e->label || e->label[0]; e++) {
    if (!e->label) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget *item = e->special == 5 ? gtk_check_menu_item_new_with_label(_(e->label))
                                      : gtk_menu_item_new_with_label(_(e->label));
    gtk_widget_set_name(item, e->label);
    if (e->accel) {
      guint key;
      GdkModifierType mods;
      gtk_accelerator_parse(e->accel, &key, &mods);
      gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
    }
    if (e->special == 1) {
      app->recentMenu = gtk_menu_new();
      g_signal_connect(app->recentMenu, "show", G_CALLBACK(on_menu_show), app);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), app->recentMenu);
    } else if (e->special == 2) {
      g_signal_connect(item, "activate", G_CALLBACK(on_preferences), app);
    } else if (e->special == 3) {
      g_signal_connect(item, "activate", G_CALLBACK(on_quit), app);
    } else if (e->special == 4) {
      g_signal_connect(item, "activate", G_CALLBACK(on_about), app);
    } else if (e->special == 6) {
      app->exportItem = item;
      g_signal_connect(item, "activate", G_CALLBACK(on_export), app);
      g_signal_connect(item, "can-activate-accel", G_CALLBACK(on_can_activate), GINT_TO_POINTER(17));
    } else {
      app->menuItems[e->tag] = item;
      g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), GINT_TO_POINTER(e->tag));
      g_signal_connect(item, "can-activate-accel", G_CALLBACK(on_can_activate),
                       GINT_TO_POINTER(e->tag));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  return top;
}

static GtkWidget *build_menu_bar(AppDelegate *app, GtkAccelGroup *accel) {
  GtkWidget *bar = gtk_menu_bar_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_menu(app, accel, "File", kFileMenu));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_menu(app, accel, "Edit", kEditMenu));
  // Redo answers Ctrl+Y too; the menu shows Ctrl+Shift+Z.
  if (app->menuItems[TAV_MENU_REDO])
    gtk_widget_add_accelerator(app->menuItems[TAV_MENU_REDO], "activate", accel, GDK_KEY_y,
                               GDK_CONTROL_MASK, (GtkAccelFlags)0);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_menu(app, accel, "View", kViewMenu));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_menu(app, accel, "Capture", kCaptureMenu));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_menu(app, accel, "Share", kShareMenu));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_menu(app, accel, "Help", kHelpMenu));
  return bar;
}

void MenuAction(AppDelegate *app, int tag) {
  if (gModalDepth > 0 || !TAVShell_menuItemEnabled(app, tag)) {
    show_checks(app);
    return;
  }
  make_current(app);
  menuSwitch(&app->doc, tag);
  show_checks(app);
  AppDelegate_updateTitle(app);
  TAVDocument_changed(&app->doc);
  mark_dirty(app);
}

void updateMenus(AppDelegate *app) {
  TAVDocument *doc = &app->doc;
  app->splashMenu = doc->transition.to != doc->splashView;
  app->frameEditMenu = doc->transition.to == doc->frameEditView;
  validate_items(app);
}

void updateRecentMenu(AppDelegate *app) {
  if (!app->recentMenu) return;
  for (int tag = 6; tag <= 12; tag++) app->menuItems[tag] = NULL;
  GList *children = gtk_container_get_children(GTK_CONTAINER(app->recentMenu));
  for (GList *c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(children);
  for (const RecentMenuItem &r : TAVShell_recentMenuItems(app->doc.recentProjects, TAV_RECENT_PROJECTS)) {
    GtkWidget *item = gtk_menu_item_new_with_label(r.title.c_str());
    g_object_set_data(G_OBJECT(item), "dax-tag", GINT_TO_POINTER(r.tag));
    g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), GINT_TO_POINTER(r.tag));
    app->menuItems[r.tag] = item;
    gtk_menu_shell_append(GTK_MENU_SHELL(app->recentMenu), item);
    gtk_widget_show(item);
  }
  validate_items(app);
}

// ---- launch ----
static void report_first_frame(void *user) {
  AppDelegate *app = (AppDelegate *)user;
  if (g_getenv("DAX_TRACE_STARTUP"))
    fprintf(stderr, "shell: first frame drawn %.1f ms after start\n",
            (g_get_monotonic_time() - app->launchStart) / 1000.0);
}

static void alert_and_exit(const char *message, int status) {
  TAVShell_alert(NULL, GTK_MESSAGE_ERROR, message, NULL, _("OK"), 1, NULL);
  exit(status);
}

void showMainApplicationWindow(AppDelegate *app) {
  // 1. The update check; an empty service address turns it off.
  if (!SUtility::updateServiceAddress().empty() && SUtility::checkForUpdate()) {
    int answer = TAVShell_alert(NULL, GTK_MESSAGE_WARNING,
                                _("DAX Animation detected that there is a newer version, would you "
                                  "like to download the update?"),
                                NULL, _("Yes"), 1, _("No"), 2, NULL);
    TAVUpdateAction action = SUtility::doUpdate(answer == 1);
    if (action == TAV_UPDATE_OPENED) exit(0);
    if (action == TAV_UPDATE_OPEN_FAILED) {
      std::string text = std::string(_("Please download the update from:")) + "\n" + update_download_url;
      TAVShell_alert(NULL, GTK_MESSAGE_INFO, text.c_str(), NULL, _("OK"), 1, NULL);
    }
  }

  // 2. First run and the workspace (asked before any window exists).
  Settings::sharedManager().firstRun();
  GetOrSetWorkspace();

  // 3. The window: menu bar over a 4:3 GL area.
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  app->application_window = win;
  gtk_window_set_title(GTK_WINDOW(win), _("DAX Animation"));
  gtk_window_set_resizable(GTK_WINDOW(win), TRUE);
  GdkGeometry geometry;
  geometry.min_width = 100;
  geometry.min_height = 100;
  gtk_window_set_geometry_hints(GTK_WINDOW(win), NULL, &geometry, GDK_HINT_MIN_SIZE);
  // The icon beside the resources (share/icons) serves until one is installed in the theme.
  std::string icons = SUtility::resourceDir() + "/../icons";
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(win), "dax-animation");
  GtkAccelGroup *accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(win), accel);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  app->menuBar = build_menu_bar(app, accel);
  gtk_box_pack_start(GTK_BOX(box), app->menuBar, FALSE, FALSE, 0);
  GtkWidget *frame = gtk_aspect_frame_new(NULL, 0.5f, 0.5f, 800.0f / 600.0f, FALSE);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
  app->view = TAVNSView_create();
  app->view->firstFrame = report_first_frame;
  app->view->firstFrameUser = app;
  gtk_widget_set_size_request(app->view->area, 100, 75);
  gtk_container_add(GTK_CONTAINER(frame), app->view->area);
  gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(win), box);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), app);
  gtk_widget_show_all(box);
  // The GL area starts at 800 x 600 below the menu bar.
  int menuHeight = 0;
  gtk_widget_get_preferred_height(app->menuBar, NULL, &menuHeight);
  gtk_window_set_default_size(GTK_WINDOW(win), 800, 600 + menuHeight);
  gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  // The document makes textures when it is created: the context must exist before.
  gtk_widget_realize(win);
  gtk_widget_realize(app->view->area);
  if (!TAVNSView_makeCurrent(app->view)) {
    GError *error = gtk_gl_area_get_error(GTK_GL_AREA(app->view->area));
    fprintf(stderr, "shell: no OpenGL context: %s\n", error ? error->message : "unknown");
    alert_and_exit(_("DAX Animation could not activate the openGL context, which is needed to run. "
                     "Please contact support for help on this issue."),
                   1);
  }

  // 6. The sound object and its table.
  app->sound = Sound_install(&app->doc);
  QTCameraSelector_install(app);  // camera factory, frame wake-up, /dev watch

  // 7. The document.
  std::string workspace = Settings::sharedManager().getWorkspace();
  std::string trash = Platform::userHomeDir() + "/.Trash";
  TAVDocument_create(&app->doc, workspace.c_str(), trash.c_str());

  // 8, 9. Main tick and blending.
  scheduleMainTick(app);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // 10, 11. Requests, then the recent menu.
  TAVDocument_setRequestProc(&app->doc, handle_request, app);
  updateRecentMenu(app);
  app->splashMenu = 0;
  validate_items(app);

  // 12. The movie texture context.
  app->doc.playback.textureContext = TAVVisualContext_create();
  if (!app->doc.playback.textureContext)
    alert_and_exit(_("DAX Animation could not activate the openGL context, which is needed to run. "
                     "Please contact support for help on this issue."),
                   1);

  // 13, 14. Hand the view its document and show the window centred.
  TAVNSView_setDocRef(app->view, &app->doc);
  gtk_widget_show(win);
  gtk_window_present(GTK_WINDOW(win));
  gtk_widget_grab_focus(app->view->area);
}

// The command line's project opens from the main loop, once the window is showing, so that
// its alerts and progress sheet have a window to sit on.
static gboolean open_launch_project(gpointer user) {
  AppDelegate *app = (AppDelegate *)user;
  if (gModalDepth > 0) return G_SOURCE_CONTINUE;
  std::string path = app->launchProject;
  app->launchProject[0] = '\0';
  AppDelegate_openProjectPath(app, path.c_str());
  return G_SOURCE_REMOVE;
}

void AppDelegate_launch(AppDelegate *app) {
  if (!app->launchStart) app->launchStart = g_get_monotonic_time();
  gApp = app;
  showMainApplicationWindow(app);
  if (app->launchProject[0]) g_idle_add(open_launch_project, app);
}

int AppDelegate_run(int argc, char **argv, const char *project) {
  gint64 start = g_get_monotonic_time();
  g_setenv("GDK_GL", "legacy", TRUE);
  // Mesa's software rasterizer starts a thread per core and splits every frame among them.
  // For a window this size the hand-over costs more than the drawing: with the camera live,
  // one worker uses about a fifth less of the machine. A user's own choice stands.
  g_setenv("LP_NUM_THREADS", "1", FALSE);
  // The window's class and the desktop file's StartupWMClass come from this name, whatever
  // the program file is called.
  g_set_prgname("dax-animation");
  gdk_set_program_class("Dax-animation");
  g_set_application_name(_("DAX Animation"));
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "dax-animation: cannot open a display for the studio (is DISPLAY set?); "
                    "--info and --export need none\n");
    return 1;
  }
  // Project files, plists and presets are written with "%f".
  setlocale(LC_NUMERIC, "C");
  bindtextdomain("dax-animation", NULL);
  textdomain("dax-animation");
  static AppDelegate app;  // zero-filled, as the document requires
  app.launchStart = start;
  if (project) snprintf(app.launchProject, sizeof app.launchProject, "%s", project);
  AppDelegate_launch(&app);
  gtk_main();
  Sound_destroy(app.sound);
  return 0;
}
