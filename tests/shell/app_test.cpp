// The shell inside a real GTK session (run under Xvfb): the save question, timers held
// while a dialog is open, the playback swap, the timer requests, the delete warning,
// the new-project dialog and the Open Recent menu. Dialogs are answered by the test
// from inside their own modal loop.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "project/project.h"
#include "settings/Settings.h"
#include "share/share.h"
#include "shell/AppDelegate.h"
#include "shell/View.h"
#include "shell/shell_logic.h"
#include "support/test_util.h"

namespace {

AppDelegate gApp;               // zero-filled, as the document requires
daxtest::TempDir *gWorkspace;   // the workspace of the whole run

// What the test does to the next dialog that appears, and what it saw there.
struct Answer {
  std::function<void(GtkDialog *)> act;
  std::string message;  // the primary text of a message dialog
  std::string title;
  bool seen = false;
};
std::vector<Answer *> gAnswers;

static GtkDialog *open_dialog(void) {
  GtkDialog *found = NULL;
  GList *all = gtk_window_list_toplevels();
  for (GList *w = all; w; w = w->next) {
    GtkWidget *widget = GTK_WIDGET(w->data);
    if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget) && !g_object_get_data(G_OBJECT(widget), "answered"))
      found = GTK_DIALOG(widget);
  }
  g_list_free(all);
  return found;
}

static gboolean answer_dialogs(gpointer) {
  if (gAnswers.empty()) return G_SOURCE_CONTINUE;
  GtkDialog *dialog = open_dialog();
  if (!dialog) return G_SOURCE_CONTINUE;
  Answer *a = gAnswers.front();
  gAnswers.erase(gAnswers.begin());
  g_object_set_data(G_OBJECT(dialog), "answered", GINT_TO_POINTER(1));
  a->seen = true;
  const char *title = gtk_window_get_title(GTK_WINDOW(dialog));
  a->title = title ? title : "";
  if (GTK_IS_MESSAGE_DIALOG(dialog)) {
    char *text = NULL;
    g_object_get(dialog, "text", &text, NULL);
    a->message = text ? text : "";
    g_free(text);
  }
  a->act(dialog);
  return G_SOURCE_CONTINUE;
}

static std::function<void(GtkDialog *)> respond(int response) {
  return [response](GtkDialog *d) { gtk_dialog_response(d, response); };
}

template <typename T>
static T *find_child(GtkWidget *root) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, T::type())) return (T *)root;
  if (!GTK_IS_CONTAINER(root)) return NULL;
  T *found = NULL;
  GList *kids = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList *k = kids; k && !found; k = k->next) found = find_child<T>(GTK_WIDGET(k->data));
  g_list_free(kids);
  return found;
}
struct Entry { static GType type() { return GTK_TYPE_ENTRY; } };
struct Check { static GType type() { return GTK_TYPE_CHECK_BUTTON; } };
struct Bar { static GType type() { return GTK_TYPE_PROGRESS_BAR; } };
struct Spin { static GType type() { return GTK_TYPE_SPIN_BUTTON; } };

// The button (check box, radio, push button) whose label is label.
static GtkWidget *button_labelled(GtkWidget *root, const char *label) {
  if (GTK_IS_BUTTON(root)) {
    const char *l = gtk_button_get_label(GTK_BUTTON(root));
    if (l && strcmp(l, label) == 0) return root;
  }
  if (!GTK_IS_CONTAINER(root)) return NULL;
  GtkWidget *found = NULL;
  GList *kids = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList *k = kids; k && !found; k = k->next) found = button_labelled(GTK_WIDGET(k->data), label);
  g_list_free(kids);
  return found;
}
static bool active(GtkWidget *w) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

// Runs the main loop for ms milliseconds.
static void pump(int ms) {
  gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(NULL, FALSE), g_usleep(1000);
}

class ShellApp : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    g_setenv("GDK_GL", "legacy", TRUE);
    ASSERT_TRUE(gtk_init_check(NULL, NULL)) << "no display: run under xvfb-run";
    setlocale(LC_NUMERIC, "C");
    gWorkspace = new daxtest::TempDir();
    Settings::sharedManager().saveWorkspace(gWorkspace->path());
    g_timeout_add(20, answer_dialogs, NULL);
    AppDelegate_launch(&gApp);
  }
  void SetUp() override {
    gAnswers.clear();
    // Panels are kept and shown again: each test answers them afresh.
    GList *all = gtk_window_list_toplevels();
    for (GList *w = all; w; w = w->next) g_object_set_data(G_OBJECT(w->data), "answered", NULL);
    g_list_free(all);
    ASSERT_NE(gApp.application_window, nullptr);
    pump(50);
  }
  void TearDown() override {
    if (gApp.doc.project) TAVDocument_closeProject(&gApp.doc);
    gAnswers.clear();
  }
  void newProject(const char *name) {
    std::string folder = gWorkspace->file(name);
    TAVDocument_newProject(&gApp.doc, folder.c_str());
    ASSERT_NE(gApp.doc.project, nullptr);
  }
};

TEST_F(ShellApp, LaunchesWithTheStudioWindow) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(gApp.application_window)), "DAX Animation");
  EXPECT_EQ(gApp.doc.currentInterface, TAV_INTERFACE_SPLASH);
  EXPECT_NE(gApp.timer, 0u);
  EXPECT_EQ(gApp.doc.request.proc, &handle_request);
  EXPECT_NE(gApp.doc.playback.textureContext, nullptr);
  EXPECT_GT(gApp.view->framesDrawn, 0);
}

TEST_F(ShellApp, QuitQuestionOnlyWithUnsavedChanges) {
  EXPECT_TRUE(quitSaveCheck(&gApp));  // no project: nothing asked
  newProject("quiet");
  gApp.doc.project->modified = 0;
  Answer never{respond(3)};
  gAnswers.push_back(&never);
  EXPECT_TRUE(quitSaveCheck(&gApp));
  EXPECT_FALSE(never.seen);
}

TEST_F(ShellApp, QuitQuestionAnswers) {
  newProject("asked");
  std::string file = std::string(gApp.doc.project->path) + "/asked.dax";
  struct { int response; int goOn; bool saved; } cases[] = {{3, 0, false}, {2, 1, false}, {1, 1, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.response);
    unlink(file.c_str());
    gApp.doc.project->modified = 1;
    Answer a{respond(c.response)};
    gAnswers.push_back(&a);
    EXPECT_EQ(quitSaveCheck(&gApp), c.goOn);
    EXPECT_TRUE(a.seen);
    EXPECT_EQ(a.message, "Would you like to save the current project?");
    struct stat st;
    EXPECT_EQ(stat(file.c_str(), &st) == 0, c.saved);
    EXPECT_EQ(gApp.doc.project->modified == 0, c.saved);
  }
}

TEST_F(ShellApp, SaveCheckRequestSetsTheCancelFlag) {
  newProject("flagged");
  gApp.doc.project->modified = 1;
  Answer cancel{respond(3)};
  gAnswers.push_back(&cancel);
  int flag = 0;
  handle_request(&gApp.doc, TAV_REQUEST_SAVE_CHECK, &flag, &gApp);
  EXPECT_EQ(flag, 1);
  Answer no{respond(2)};
  gAnswers.push_back(&no);
  flag = 0;
  handle_request(&gApp.doc, TAV_REQUEST_SAVE_CHECK, &flag, &gApp);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(gApp.doc.project->modified, 1);  // "No" saves nothing
}

TEST_F(ShellApp, NoTimerFiresWhileADialogIsOpen) {
  newProject("modal");
  BeginTransition(TAV_INTERFACE_AUDIO, &gApp.doc, TAV_TRANSITION_FLIP);
  ASSERT_NE(gApp.animationTimer, 0u);
  float before = gApp.doc.transition.value;
  float during = -1;
  // The alert stays open for 400 ms: at 30 firings a second the flip would be over.
  Answer late{[&](GtkDialog *d) {
    g_timeout_add(400, [](gpointer p) -> gboolean {
      gtk_dialog_response(GTK_DIALOG(p), 1);
      return G_SOURCE_REMOVE;
    }, d);
  }};
  gAnswers.push_back(&late);
  Answer *watch = &late;
  guint probe = g_timeout_add(350, [](gpointer p) -> gboolean {
    *(float *)p = AppDelegate_shared()->doc.transition.value;
    return G_SOURCE_REMOVE;
  }, &during);
  handle_request(&gApp.doc, TAV_REQUEST_ALERT_INFO, (void *)"Wait a moment.", &gApp);
  (void)probe;
  EXPECT_TRUE(watch->seen);
  EXPECT_EQ(watch->message, "Wait a moment.");
  EXPECT_FLOAT_EQ(during, before);
  EXPECT_EQ(TAVShell_modalDepth(), 0);
  for (int i = 0; i < 100 && gApp.animationTimer; i++) pump(20);
  EXPECT_EQ(gApp.animationTimer, 0u);
  EXPECT_EQ(gApp.doc.transition.enabled, 0u);
  EXPECT_EQ(gApp.doc.currentInterface, TAV_INTERFACE_AUDIO);
}

TEST_F(ShellApp, PlaybackSwapsTheMainTick) {
  ASSERT_NE(gApp.timer, 0u);
  gApp.doc.playback.playing = 1;
  handle_request(&gApp.doc, TAV_REQUEST_PLAYBACK_TIMER, NULL, &gApp);
  EXPECT_EQ(gApp.timer, 0u);
  guint playback = gApp.playbackTimer;
  EXPECT_NE(playback, 0u);
  handle_request(&gApp.doc, TAV_REQUEST_PLAYBACK_TIMER, NULL, &gApp);  // ignored while one runs
  EXPECT_EQ(gApp.playbackTimer, playback);
  EXPECT_EQ(gApp.timer, 0u);
  // With nothing to play, playback ends (the core clears the flag, or the test does).
  gApp.doc.playback.playing = 0;
  pump(30);
  EXPECT_EQ(gApp.playbackTimer, 0u);
  EXPECT_NE(gApp.timer, 0u);
}

TEST_F(ShellApp, TimerRequests) {
  float rate = 30;
  handle_request(&gApp.doc, TAV_REQUEST_ANIMATION_TIMER, &rate, &gApp);
  guint first = gApp.animationTimer;
  ASSERT_NE(first, 0u);
  handle_request(&gApp.doc, TAV_REQUEST_ANIMATION_TIMER, &rate, &gApp);
  EXPECT_EQ(gApp.animationTimer, first);  // a running one is kept
  // No transition: the first firing ends it (given time on a loaded machine).
  for (int i = 0; i < 100 && gApp.animationTimer; i++) pump(20);
  EXPECT_EQ(gApp.animationTimer, 0u);

  int start = 1;
  if (gApp.autosaveTimer) handle_request(&gApp.doc, TAV_REQUEST_AUTOSAVE_TIMER, &start, &gApp);
  ASSERT_EQ(gApp.autosaveTimer, 0u);
  handle_request(&gApp.doc, TAV_REQUEST_AUTOSAVE_TIMER, &start, &gApp);
  EXPECT_NE(gApp.autosaveTimer, 0u);
  handle_request(&gApp.doc, TAV_REQUEST_AUTOSAVE_TIMER, &start, &gApp);  // 1 while running stops
  EXPECT_EQ(gApp.autosaveTimer, 0u);

  gApp.doc.timelapse.startTime = (int)time(NULL) - 100;  // in the past: fire now
  double seconds = 5;
  handle_request(&gApp.doc, TAV_REQUEST_TIMELAPSE_TIMER, &seconds, &gApp);
  EXPECT_NE(gApp.timelapseTimer, 0u);
  EXPECT_NEAR(gApp.doc.timelapse.timeToNext, 0, 0.01);
  gApp.doc.timelapse.startTime = (int)time(NULL) + 60;
  guint old = gApp.timelapseTimer;
  handle_request(&gApp.doc, TAV_REQUEST_TIMELAPSE_TIMER, &seconds, &gApp);  // replaces it
  EXPECT_NE(gApp.timelapseTimer, old);
  EXPECT_NEAR(gApp.doc.timelapse.timeToNext, 60, 1.01);
  g_source_remove(gApp.timelapseTimer);
  gApp.timelapseTimer = 0;
}

TEST_F(ShellApp, TimelapseTimerWaitsForTheStartThenFiresEveryInterval) {
  newProject("lapse");
  TAVDocument *doc = &gApp.doc;
  // Without a camera nothing is shot, but every firing still ends a run whose plan is done:
  // a plan of one shot counted as taken ends at the first firing.
  doc->timelapse.inProgress = 1;
  doc->timelapse.snapsTaken = 1;
  doc->timelapse.snapsTotal = 1;
  doc->timelapse.startTime = (int)time(NULL) + 3600;
  double seconds = 0.2;
  handle_request(doc, TAV_REQUEST_TIMELAPSE_TIMER, &seconds, &gApp);
  EXPECT_NEAR(doc->timelapse.timeToNext, 3600, 1.01);
  pump(400);
  EXPECT_EQ(doc->timelapse.inProgress, 1);  // an hour ahead: not fired
  EXPECT_NE(gApp.timelapseTimer, 0u);
  doc->timelapse.startTime = (int)time(NULL) - 5;
  handle_request(doc, TAV_REQUEST_TIMELAPSE_TIMER, &seconds, &gApp);
  EXPECT_NEAR(doc->timelapse.timeToNext, 0, 0.01);
  for (int i = 0; i < 500 && doc->timelapse.inProgress; i++) pump(10);
  EXPECT_EQ(doc->timelapse.inProgress, 0);
  for (int i = 0; i < 500 && gApp.timelapseTimer; i++) pump(10);
  EXPECT_EQ(gApp.timelapseTimer, 0u);  // dropped with the run
}

static double gFakeWall = 0;
static double fake_wall(void) { return gFakeWall; }

TEST_F(ShellApp, TimelapseAfterTheMachineSleptKeepsToOneInterval) {
  newProject("asleep");
  TAVDocument *doc = &gApp.doc;
  gFakeWall = (double)time(NULL);
  TAVDocument_setClock(fake_wall);
  doc->timelapse.inProgress = 1;
  doc->timelapse.durationUnits = 5;  // no end
  doc->timelapse.startTime = 0;
  double seconds = 0.5;
  handle_request(doc, TAV_REQUEST_TIMELAPSE_TIMER, &seconds, &gApp);
  for (int i = 0; i < 500 && !gApp.timelapseStarted; i++) pump(10);
  ASSERT_TRUE(gApp.timelapseStarted);
  EXPECT_NEAR(gApp.timelapseDue, gFakeWall + 0.5, 1e-6);
  // Three hours asleep: the wall clock jumps. The next look fires once, and the one after
  // is an interval from the wake, not thousands of missed firings later or sooner.
  gFakeWall += 3 * 3600;
  for (int i = 0; i < 500 && gApp.timelapseDue < gFakeWall; i++) pump(10);
  EXPECT_GT(gApp.timelapseDue, gFakeWall);
  EXPECT_LE(gApp.timelapseDue, gFakeWall + 0.5 + 1e-6);
  // A clock set back an hour holds the run up no longer than one interval either.
  gFakeWall -= 3600;
  for (int i = 0; i < 500 && gApp.timelapseDue > gFakeWall + 0.5 + 1e-6; i++) pump(10);
  EXPECT_LE(gApp.timelapseDue, gFakeWall + 0.5 + 1e-6);
  doc->timelapse.inProgress = 0;
  for (int i = 0; i < 500 && gApp.timelapseTimer; i++) pump(10);
  EXPECT_EQ(gApp.timelapseTimer, 0u);
  TAVDocument_setClock(NULL);
  doc->timelapse.durationUnits = 4;
}

TEST_F(ShellApp, DatePanelOkSetsTheStartAndCancelPutsThePickersBack) {
  TAVDocument *doc = &gApp.doc;
  doc->timelapse.startTime = 0;
  auto pick = [](int year, int month, int day, int h, int m, int s, bool ok) {
    return [=](GtkDialog *d) {
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Start Time");
      AppDelegate *app = AppDelegate_shared();
      gtk_calendar_select_month(GTK_CALENDAR(app->DatePick), (guint)month - 1, (guint)year);
      gtk_calendar_select_day(GTK_CALENDAR(app->DatePick), (guint)day);
      GList *kids = gtk_container_get_children(GTK_CONTAINER(app->TimePick));
      int values[3] = {h, m, s}, k = 0;
      for (GList *c = kids; c; c = c->next)
        if (GTK_IS_SPIN_BUTTON(c->data)) {
          // Typed, not yet committed: OK has to take it.
          gtk_entry_set_text(GTK_ENTRY(c->data), std::to_string(values[k++]).c_str());
        }
      g_list_free(kids);
      EXPECT_EQ(k, 3);
      GtkWidget *button = button_labelled(GTK_WIDGET(d), ok ? "OK" : "Cancel");
      ASSERT_NE(button, nullptr);
      gtk_button_clicked(GTK_BUTTON(button));
    };
  };
  Answer ok{pick(2031, 3, 14, 15, 9, 26, true)};
  gAnswers.push_back(&ok);
  handle_request(doc, TAV_REQUEST_DATE_PICKER, NULL, &gApp);
  ASSERT_TRUE(ok.seen);
  EXPECT_EQ(doc->timelapse.startTime, (int)TAVShell_localTime(2031, 3, 14, 15, 9, 26));
  // Cancelled: the start stays, and the panel opens again on the accepted values. The panel
  // is kept between runs, so it is answered afresh each time.
  g_object_set_data(G_OBJECT(gApp.DatePanel), "answered", NULL);
  Answer cancel{pick(2040, 1, 2, 3, 4, 5, false)};
  gAnswers.push_back(&cancel);
  handle_request(doc, TAV_REQUEST_DATE_PICKER, NULL, &gApp);
  ASSERT_TRUE(cancel.seen);
  EXPECT_EQ(doc->timelapse.startTime, (int)TAVShell_localTime(2031, 3, 14, 15, 9, 26));
  Answer look{[](GtkDialog *d) {
    AppDelegate *app = AppDelegate_shared();
    guint y, m, day;
    gtk_calendar_get_date(GTK_CALENDAR(app->DatePick), &y, &m, &day);
    EXPECT_EQ(y, 2031u);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(day, 14u);
    gtk_dialog_response(d, 1);
  }};
  gAnswers.push_back(&look);
  g_object_set_data(G_OBJECT(gApp.DatePanel), "answered", NULL);
  handle_request(doc, TAV_REQUEST_DATE_PICKER, NULL, &gApp);
  EXPECT_TRUE(look.seen);
  EXPECT_EQ(TAVShell_modalDepth(), 0);
  doc->timelapse.startTime = 0;
}

TEST_F(ShellApp, DeleteWarningRemembersDontAskAgain) {
  int flag = 1;
  Answer no{[](GtkDialog *d) {
    Check *box = find_child<Check>(GTK_WIDGET(d));
    ASSERT_NE(box, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), TRUE);
    gtk_dialog_response(d, 2);
  }};
  gAnswers.push_back(&no);
  handle_request(&gApp.doc, TAV_REQUEST_DELETE_WARNING, &flag, &gApp);
  EXPECT_TRUE(no.seen);
  EXPECT_EQ(no.message, "Are you sure you want to delete the selected item(s)?");
  EXPECT_EQ(flag, 0);
  Answer never{respond(2)};
  gAnswers.push_back(&never);
  handle_request(&gApp.doc, TAV_REQUEST_DELETE_WARNING, &flag, &gApp);
  EXPECT_FALSE(never.seen);  // asks no more
}

TEST_F(ShellApp, NewProjectDialog) {
  auto typing = [](const char *text) {
    return [text](GtkDialog *d) {
      Entry *entry = find_child<Entry>(GTK_WIDGET(d));
      ASSERT_NE(entry, nullptr);
      gtk_entry_set_text(GTK_ENTRY(entry), text);
      gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
    };
  };
  Answer name{typing("  My Film  ")};
  gAnswers.push_back(&name);
  handle_request(&gApp.doc, TAV_REQUEST_NEW_PROJECT, NULL, &gApp);
  EXPECT_EQ(name.message, "Please type a project name to get started.");
  ASSERT_NE(gApp.doc.project, nullptr);
  std::string folder = gWorkspace->file("my film");
  EXPECT_EQ(std::string(gApp.doc.project->path), folder);
  struct stat st;
  EXPECT_EQ(stat((folder + "/my film.dax").c_str(), &st), 0);
  TAVDocument_closeProject(&gApp.doc);

  // The same name again: "No" keeps the old project as it is.
  daxtest::writeFile(folder + "/keep.txt", "x");
  Answer again{typing("my film")};
  Answer keep{respond(2)};
  gAnswers.push_back(&again);
  gAnswers.push_back(&keep);
  handle_request(&gApp.doc, TAV_REQUEST_NEW_PROJECT, NULL, &gApp);
  EXPECT_EQ(keep.message, "A project with the same name already exists, would you like to overwrite?");
  EXPECT_EQ(gApp.doc.project, nullptr);
  EXPECT_EQ(stat((folder + "/keep.txt").c_str(), &st), 0);

  // "Yes" replaces it; the old folder goes to the trash, not into oblivion.
  Answer third{typing("my film")};
  Answer replace{respond(1)};
  gAnswers.push_back(&third);
  gAnswers.push_back(&replace);
  handle_request(&gApp.doc, TAV_REQUEST_NEW_PROJECT, NULL, &gApp);
  ASSERT_NE(gApp.doc.project, nullptr);
  EXPECT_NE(stat((folder + "/keep.txt").c_str(), &st), 0);
  TAVDocument_closeProject(&gApp.doc);

  // Nothing usable typed: the informational alert, nothing made.
  Answer empty{typing("  ?!  ")};
  Answer info{respond(1)};
  gAnswers.push_back(&empty);
  gAnswers.push_back(&info);
  handle_request(&gApp.doc, TAV_REQUEST_NEW_PROJECT, NULL, &gApp);
  EXPECT_EQ(info.message, "Please enter a valid project name.");
  EXPECT_EQ(gApp.doc.project, nullptr);
}

TEST_F(ShellApp, OpenRecentMenuFollowsTheList) {
  for (const char *n : {"r1", "r2", "r3"}) {
    newProject(n);
    TAVDocument_closeProject(&gApp.doc);
  }
  populateRecentProjs(&gApp.doc);  // sends request 33: the menu is rebuilt
  std::vector<std::pair<std::string, int>> items;
  GList *kids = gtk_container_get_children(GTK_CONTAINER(gApp.recentMenu));
  for (GList *k = kids; k; k = k->next)
    items.push_back({gtk_menu_item_get_label(GTK_MENU_ITEM(k->data)),
                     GPOINTER_TO_INT(g_object_get_data(G_OBJECT(k->data), "dax-tag"))});
  g_list_free(kids);
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0], std::make_pair(std::string("r3"), 6));
  EXPECT_EQ(items[1], std::make_pair(std::string("r2"), 7));
  EXPECT_EQ(items[2], std::make_pair(std::string("r1"), 8));
}

TEST_F(ShellApp, AlertsCarryTheCoreText) {
  Answer warn{respond(1)};
  gAnswers.push_back(&warn);
  handle_request(&gApp.doc, TAV_REQUEST_ALERT_WARNING, (void *)"Error opening file!", &gApp);
  EXPECT_EQ(warn.message, "Error opening file!");
  gAnswers.clear();
  handle_request(&gApp.doc, 99, NULL, &gApp);  // unknown codes are ignored
  EXPECT_EQ(TAVShell_modalDepth(), 0);
}

// Every alert and question carries the studio's name, so none is nameless in a window list.
TEST_F(ShellApp, DialogsAreTitled) {
  newProject("titled");
  gApp.doc.project->modified = 1;
  int deleteFlag = 1, cancel = 0;
  struct Case {
    const char *what;
    int code;
    void *data;
  } cases[] = {
      {"warning", TAV_REQUEST_ALERT_WARNING, (void *)"Something went wrong."},
      {"information", TAV_REQUEST_ALERT_INFO, (void *)"Something to know."},
      {"frame delete", TAV_REQUEST_DELETE_WARNING, &deleteFlag},
      {"project delete", TAV_REQUEST_DELETE_PROJECT, NULL},
      {"save question", TAV_REQUEST_SAVE_CHECK, &cancel},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Answer a{[](GtkDialog *d) { gtk_dialog_response(d, 2); }};  // "No" where there is one
    gAnswers.push_back(&a);
    handle_request(&gApp.doc, c.code, c.data, &gApp);
    EXPECT_TRUE(a.seen);
    EXPECT_EQ(a.title, "DAX Animation");
    gAnswers.clear();
  }
}

static std::string secondary_text(GtkDialog *d) {
  char *text = NULL;
  g_object_get(d, "secondary-text", &text, NULL);
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// "Export and Show Movie" hands the movie to the user's player; with none the user is told
// where the movie is instead of nothing happening.
TEST_F(ShellApp, NoMoviePlayerTellsWhereTheMovieIs) {
  GAppInfo *player = g_app_info_get_default_for_type("video/quicktime", FALSE);
  if (player) {
    g_object_unref(player);
    GTEST_SKIP() << "a movie player is installed here";
  }
  std::string movie = gWorkspace->file("shown.mov");
  ASSERT_TRUE(daxtest::writeFile(movie, std::string(64, '\0')));
  std::string where;
  Answer a{[&](GtkDialog *d) {
    where = secondary_text(d);
    gtk_dialog_response(d, 1);
  }};
  gAnswers.push_back(&a);
  handle_request(&gApp.doc, TAV_REQUEST_OPEN_FILE, (void *)movie.c_str(), &gApp);
  ASSERT_TRUE(a.seen);
  EXPECT_EQ(a.title, "DAX Animation");
  EXPECT_EQ(a.message, "No program was found to show the movie.");
  EXPECT_NE(where.find(movie), std::string::npos) << where;
}

// The help pages need the web site: without an address their items are greyed, and their
// accelerator does nothing.
TEST_F(ShellApp, HelpPagesNeedAWebAddress) {
  newProject("helped");  // the document's own rule wants a project screen
  BeginTransition(TAV_INTERFACE_AUDIO, &gApp.doc, TAV_TRANSITION_IMMEDIATE);
  const char *saved = g_getenv("DAX_WEB_URL");
  std::string keep = saved ? saved : "";
  struct { const char *address; bool enabled; } cases[] = {{"", false}, {"http://127.0.0.1:9/", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address);
    g_setenv("DAX_WEB_URL", c.address, TRUE);
    updateMenus(&gApp);
    for (int tag : {39, 40}) {
      ASSERT_NE(gApp.menuItems[tag], nullptr);
      EXPECT_EQ(gtk_widget_get_sensitive(gApp.menuItems[tag]) != 0, c.enabled) << tag;
      EXPECT_EQ(TAVShell_menuItemEnabled(&gApp, tag) != 0, c.enabled) << tag;
      gboolean can = FALSE;
      g_signal_emit_by_name(gApp.menuItems[tag], "can-activate-accel", 0u, &can);
      EXPECT_EQ(can != 0, c.enabled) << tag;
    }
  }
  if (saved) g_setenv("DAX_WEB_URL", keep.c_str(), TRUE); else g_unsetenv("DAX_WEB_URL");
  updateMenus(&gApp);
}

// A sharing service that is not set up in this build greys its menu item and accelerator.
TEST_F(ShellApp, ShareItemsFollowTheirServices) {
  newProject("shared");  // on a project screen the document's own rule allows both
  BeginTransition(TAV_INTERFACE_AUDIO, &gApp.doc, TAV_TRANSITION_IMMEDIATE);
  updateMenus(&gApp);
  ASSERT_TRUE(TAVDocument_menuEnabled(&gApp.doc, 36));
  ASSERT_TRUE(TAVDocument_menuEnabled(&gApp.doc, 45));
  struct { int tag; bool available; } cases[] = {{36, TAVShare_youtubeAvailable()},
                                                 {45, TAVShare_creatubblesAvailable()}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tag);
    ASSERT_NE(gApp.menuItems[c.tag], nullptr);
    EXPECT_EQ(gtk_widget_get_sensitive(gApp.menuItems[c.tag]) != 0, c.available);
    gboolean can = FALSE;
    g_signal_emit_by_name(gApp.menuItems[c.tag], "can-activate-accel", 0u, &can);
    EXPECT_EQ(can != 0, c.available);
  }
  // This run sets up neither service (no client ids in the environment or the build).
  if (!g_getenv("DAX_YOUTUBE_CLIENT_ID") && !g_getenv("DAX_CREATUBBLES_CLIENT_ID")) {
    EXPECT_FALSE(gtk_widget_get_sensitive(gApp.menuItems[36]));
    EXPECT_FALSE(gtk_widget_get_sensitive(gApp.menuItems[45]));
  }
}

TEST_F(ShellApp, AboutBoxNamesVersionLicenceAndSite) {
  struct { const char *address, *site; } cases[] = {{"", ""}, {"https://example.org/dax/", "https://example.org/dax"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address);
    g_setenv("DAX_WEB_URL", c.address, TRUE);
    std::string name, version, comments, licence, website, title;
    Answer a{[&](GtkDialog *d) {
      GtkAboutDialog *about = GTK_ABOUT_DIALOG(d);
      title = gtk_window_get_title(GTK_WINDOW(d));
      name = gtk_about_dialog_get_program_name(about);
      version = gtk_about_dialog_get_version(about);
      comments = gtk_about_dialog_get_comments(about);
      licence = gtk_about_dialog_get_license(about) ? gtk_about_dialog_get_license(about) : "";
      website = gtk_about_dialog_get_website(about) ? gtk_about_dialog_get_website(about) : "";
      EXPECT_EQ(TAVShell_modalDepth(), 1) << "no timer fires while it shows";
      gtk_dialog_response(d, GTK_RESPONSE_DELETE_EVENT);
    }};
    gAnswers.push_back(&a);
    showAboutDialog(&gApp);
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(title, "About DAX Animation");
    EXPECT_EQ(name, "DAX Animation");
    EXPECT_EQ(version, TAV_VERSION);
    EXPECT_FALSE(comments.empty());
    EXPECT_FALSE(licence.empty());
    EXPECT_EQ(website, c.site);
    EXPECT_EQ(TAVShell_modalDepth(), 0);
  }
  g_unsetenv("DAX_WEB_URL");
}

// The visible progress sheet, if any.
static GtkWindow *progress_sheet(void) {
  GtkWindow *found = NULL;
  GList *all = gtk_window_list_toplevels();
  for (GList *w = all; w; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && find_child<struct Bar>(GTK_WIDGET(w->data)))
      found = GTK_WINDOW(w->data);
  g_list_free(all);
  return found;
}

TEST_F(ShellApp, ProgressSheet) {
  ASSERT_EQ(progress_sheet(), nullptr);
  int maximum = 3;
  handle_request(&gApp.doc, TAV_REQUEST_PROGRESS_START, &maximum, &gApp);
  GtkWindow *sheet = progress_sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_STREQ(gtk_window_get_title(sheet), "Processing");
  EXPECT_EQ(TAVShell_modalDepth(), 1);  // no timer fires while it shows
  GtkProgressBar *bar = GTK_PROGRESS_BAR(find_child<struct Bar>(GTK_WIDGET(sheet)));
  int again = 10;
  handle_request(&gApp.doc, TAV_REQUEST_PROGRESS_START, &again, &gApp);  // a second start is ignored
  EXPECT_EQ(TAVShell_modalDepth(), 1);
  int value = 2;
  SetSpinTitle(&gApp, "clip.mov");
  handle_request(&gApp.doc, TAV_REQUEST_PROGRESS_SET, &value, &gApp);
  EXPECT_NEAR(gtk_progress_bar_get_fraction(bar), 2.0 / 3.0, 1e-6);
  EXPECT_STREQ(gtk_window_get_title(sheet), "clip.mov");
  handle_request(&gApp.doc, TAV_REQUEST_PROGRESS_STOP, NULL, &gApp);
  EXPECT_EQ(progress_sheet(), nullptr);
  EXPECT_EQ(TAVShell_modalDepth(), 0);
  EXPECT_STREQ(gtk_window_get_title(sheet), "Processing");
  handle_request(&gApp.doc, TAV_REQUEST_PROGRESS_SET, &value, &gApp);  // no sheet: nothing
  EXPECT_EQ(progress_sheet(), nullptr);
}

TEST_F(ShellApp, ClosingTheWindowAsksLikeQuitting) {
  newProject("closing");
  gApp.doc.project->modified = 1;
  Answer cancel{respond(3)};
  gAnswers.push_back(&cancel);
  gtk_window_close(GTK_WINDOW(gApp.application_window));
  for (int i = 0; i < 50 && !cancel.seen; i++) pump(20);
  EXPECT_TRUE(cancel.seen);
  EXPECT_EQ(cancel.message, "Would you like to save the current project?");
  pump(50);
  EXPECT_EQ(gApp.quitting, 0);
  EXPECT_TRUE(gtk_widget_get_visible(gApp.application_window));
  EXPECT_NE(gApp.doc.project, nullptr);
}

TEST_F(ShellApp, PreferencesRestoreThenCancelChangesNothing) {
  TAVPreferences prefs = gApp.doc.preferences;
  prefs.enabledTabs = TAV_TAB_ALL & ~TAV_TAB_AUDIO;
  prefs.defaultTab = 3;
  prefs.appendMode = 0;
  TAVDocument_changeINIFile(&gApp.doc, prefs);
  std::string before;
  ASSERT_TRUE(daxtest::readFile(gWorkspace->file("DAXSettings.txt"), before));
  bool shown = false, restored = false;
  Answer panel{[&](GtkDialog *d) {
    GtkWidget *audio = button_labelled(GTK_WIDGET(d), "_Audio");
    GtkWidget *timelapse = button_labelled(GTK_WIDGET(d), "_Time-lapse");
    ASSERT_TRUE(audio && timelapse);
    // Shown as stored: audio off, the default tab's box on and locked.
    shown = !active(audio) && active(timelapse) && !gtk_widget_get_sensitive(timelapse);
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "_Restore Defaults")));
    GtkWidget *capture = button_labelled(GTK_WIDGET(d), "_Capture");
    restored = active(audio) && active(capture) && !gtk_widget_get_sensitive(capture) &&
               gtk_widget_get_sensitive(timelapse) &&
               active(button_labelled(GTK_WIDGET(d), "Add new frames at the _end of the project"));
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "Ca_ncel")));
  }};
  gAnswers.push_back(&panel);
  ShowPreferences(&gApp);
  EXPECT_TRUE(panel.seen);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(restored);
  EXPECT_EQ(gApp.doc.preferences.enabledTabs, TAV_TAB_ALL & ~TAV_TAB_AUDIO);
  EXPECT_EQ(gApp.doc.preferences.defaultTab, 3);
  std::string after;
  ASSERT_TRUE(daxtest::readFile(gWorkspace->file("DAXSettings.txt"), after));
  EXPECT_EQ(after, before);
}

TEST_F(ShellApp, PreferencesDefaultTabLocksItsBoxAndOkApplies) {
  TAVPreferences prefs = gApp.doc.preferences;
  prefs.enabledTabs = TAV_TAB_ALL;
  prefs.defaultTab = 1;
  TAVDocument_changeINIFile(&gApp.doc, prefs);
  bool locked = false;
  Answer panel{[&](GtkDialog *d) {
    GtkWidget *audioBox = button_labelled(GTK_WIDGET(d), "_Audio");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(audioBox), FALSE);
    // The default-tab radio of the fourth row.
    GtkWidget *manager = button_labelled(GTK_WIDGET(d), "Timeline Manager");
    ASSERT_NE(manager, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(manager), TRUE);
    GtkWidget *managerBox = button_labelled(GTK_WIDGET(d), "Time_line Manager");
    GtkWidget *captureBox = button_labelled(GTK_WIDGET(d), "_Capture");
    locked = active(managerBox) && !gtk_widget_get_sensitive(managerBox) && gtk_widget_get_sensitive(captureBox);
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "_OK")));
  }};
  gAnswers.push_back(&panel);
  ShowPreferences(&gApp);
  EXPECT_TRUE(locked);
  EXPECT_EQ(gApp.doc.preferences.defaultTab, 4);
  EXPECT_EQ(gApp.doc.preferences.enabledTabs, TAV_TAB_ALL & ~TAV_TAB_AUDIO);
  std::string file;
  ASSERT_TRUE(daxtest::readFile(gWorkspace->file("DAXSettings.txt"), file));
  EXPECT_NE(file.find("$ENABLE_AUDIO 0\n"), std::string::npos);
  EXPECT_NE(file.find("$DEFAULT_TAB 4\n"), std::string::npos);
  prefs.defaultTab = 1;
  TAVDocument_changeINIFile(&gApp.doc, prefs);
}

// The panel's short-play length: shown as stored, within 1 to 50, back to 6 on Restore
// Defaults, applied and written on OK; looping, which the panel does not show, is kept.
TEST_F(ShellApp, PreferencesShortPlayLengthStaysInRangeAndOkKeepsIt) {
  TAVPreferences prefs = gApp.doc.preferences;
  prefs.shortPlayFrames = 12;
  prefs.loopPlayback = 1;
  TAVDocument_changeINIFile(&gApp.doc, prefs);
  int shown = 0, low = 0, high = 0, restored = 0;
  Answer panel{[&](GtkDialog *d) {
    GtkSpinButton *spin = (GtkSpinButton *)find_child<Spin>(GTK_WIDGET(d));
    ASSERT_NE(spin, nullptr);
    shown = gtk_spin_button_get_value_as_int(spin);
    gtk_spin_button_set_value(spin, 0);
    low = gtk_spin_button_get_value_as_int(spin);
    gtk_spin_button_set_value(spin, 99);
    high = gtk_spin_button_get_value_as_int(spin);
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "_Restore Defaults")));
    restored = gtk_spin_button_get_value_as_int(spin);
    gtk_spin_button_set_value(spin, 9);
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "_OK")));
  }};
  gAnswers.push_back(&panel);
  ShowPreferences(&gApp);
  ASSERT_TRUE(panel.seen);
  EXPECT_EQ(shown, 12);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 50);
  EXPECT_EQ(restored, 6);
  EXPECT_EQ(gApp.doc.preferences.shortPlayFrames, 9);
  EXPECT_EQ(gApp.doc.preferences.loopPlayback, 1);
  std::string file;
  ASSERT_TRUE(daxtest::readFile(gWorkspace->file("DAXSettings.txt"), file));
  EXPECT_NE(file.find("$SHORT_PLAY_FRAMES 9\n"), std::string::npos);
  EXPECT_NE(file.find("$LOOP_PLAYBACK 1\n"), std::string::npos);
  prefs.shortPlayFrames = TAV_SHORT_PLAY_DEFAULT;
  prefs.loopPlayback = 0;
  TAVDocument_changeINIFile(&gApp.doc, prefs);
}

// View › Loop Playback is a check item showing the preference; choosing it (menu or Ctrl+L)
// switches the preference and writes it to the file at once.
TEST_F(ShellApp, LoopPlaybackIsACheckItemKeptInThePreferences) {
  GtkWidget *item = gApp.menuItems[TAV_MENU_LOOP_PLAYBACK];
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(item));
  updateMenus(&gApp);
  EXPECT_EQ(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != 0, gApp.doc.preferences.loopPlayback != 0);
  for (int expected : {1, 0}) {
    SCOPED_TRACE(expected);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_EQ(gApp.doc.preferences.loopPlayback, expected);
    EXPECT_EQ(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != 0, expected != 0);
    std::string file;
    ASSERT_TRUE(daxtest::readFile(gWorkspace->file("DAXSettings.txt"), file));
    EXPECT_NE(file.find("$LOOP_PLAYBACK " + std::to_string(expected) + "\n"), std::string::npos);
  }
  // While a dialog is open the command does nothing, and the tick stays as it was.
  TAVShell_enterModal();
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  TAVShell_leaveModal();
  EXPECT_EQ(gApp.doc.preferences.loopPlayback, 0);
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
}

// Every key combination of the menus belongs to one item, and the playback modes have theirs.
TEST_F(ShellApp, NoTwoMenuItemsShareAShortcut) {
  GSList *groups = gtk_accel_groups_from_object(G_OBJECT(gApp.application_window));
  ASSERT_NE(groups, nullptr);
  std::vector<std::pair<guint, GdkModifierType>> seen;
  for (GSList *g = groups; g; g = g->next) {
    // find visits every entry while the callback declines.
    gtk_accel_group_find(
        GTK_ACCEL_GROUP(g->data),
        [](GtkAccelKey *key, GClosure *, gpointer user) -> gboolean {
          auto *list = (std::vector<std::pair<guint, GdkModifierType>> *)user;
          list->push_back({gdk_keyval_to_lower(key->accel_key), key->accel_mods});
          return FALSE;
        },
        &seen);
  }
  ASSERT_GT(seen.size(), 10u);
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = i + 1; j < seen.size(); ++j)
      EXPECT_FALSE(seen[i] == seen[j]) << gtk_accelerator_name(seen[i].first, seen[i].second) << " twice";
  auto has = [&](const char *accel) {
    guint key = 0;
    GdkModifierType mods = (GdkModifierType)0;
    gtk_accelerator_parse(accel, &key, &mods);
    for (const auto &e : seen)
      if (e.first == gdk_keyval_to_lower(key) && e.second == mods) return true;
    return false;
  };
  EXPECT_TRUE(has("<Control>l"));
  EXPECT_TRUE(has("<Control><Shift>p"));
}

TEST_F(ShellApp, WorkspaceResetAsksAtTheNextLaunch) {
  ASSERT_FALSE(Settings::sharedManager().shouldChangeWorkspace());
  Answer notice{respond(1)};
  Answer panel{[](GtkDialog *d) {
    // The notice runs its own modal loop inside the click: click from a source of its
    // own, so that the answering source is free to answer the notice.
    g_timeout_add(10, [](gpointer p) -> gboolean {
      GtkWidget *dialog = GTK_WIDGET(p);
      gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "Reset _Workspace…")));
      gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "Ca_ncel")));
      return G_SOURCE_REMOVE;
    }, d);
  }};
  gAnswers.push_back(&panel);
  gAnswers.push_back(&notice);
  ShowPreferences(&gApp);
  EXPECT_TRUE(notice.seen);
  EXPECT_EQ(notice.message, "Workspace Reset");
  EXPECT_TRUE(Settings::sharedManager().shouldChangeWorkspace());
  // The workspace in use stays until the next launch.
  EXPECT_EQ(Settings::sharedManager().getWorkspace(), gWorkspace->path());
  EXPECT_EQ(std::string(gApp.doc.workspace), gWorkspace->path());
  Settings::sharedManager().saveWorkspace(gWorkspace->path());
}

}  // namespace
