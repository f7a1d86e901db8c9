// What the sharing dialogs have in common: alerts, the export before an upload, the
// modal progress window and keeping the interface alive during long transfers.
#include <libintl.h>
#include <stdio.h>

#include "project/project.h"
#include "project/project_files.h"
#include "share/ShareSettings.h"
#include "share/share.h"
#include "shell/AppDelegate.h"
#include "shell/View.h"

// Shared parts of the sharing dialogs: alerts, form building, the export that comes before an
// upload, and a progress window. Long work runs on the calling thread, so the interface moves only
// when TAVShare_pump handles pending events, which most of the progress window's functions do
// themselves. That window never stops the work: it records Cancel in its struct for the caller to
// read. Opening and closing it must be paired, because they enter and leave the shell's modal
// state.
#define _(s) gettext(s)

bool TAVShare_youtubeAvailable(void) { return TAVShare_youtubeSetUp(TAVShare_settings()); }
bool TAVShare_creatubblesAvailable(void) { return TAVShare_creatubblesSetUp(TAVShare_settings()); }

// NULL without an app or before it has a window, so callers must allow for having no parent.
GtkWindow *TAVShare_mainWindow(AppDelegate *app) {
  return app && app->application_window ? GTK_WINDOW(app->application_window) : NULL;
}

// Translates text and button itself: pass the English source strings, not ones already run through
// gettext. TAVShare_newDialog is the opposite and uses its title as given.
void TAVShare_alert(AppDelegate *app, GtkWindow *parent, GtkMessageType type, const char *text, const char *button) {
  TAVShell_alert(parent ? parent : TAVShare_mainWindow(app), type, _(text), NULL, _(button), 1, NULL);
}

GtkWidget *TAVShare_newDialog(AppDelegate *app, const char *title, bool resizable) {
  GtkWidget *d = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(d), title);
  gtk_window_set_modal(GTK_WINDOW(d), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(d), resizable);
  if (TAVShare_mainWindow(app)) gtk_window_set_transient_for(GTK_WINDOW(d), TAVShare_mainWindow(app));
  gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_container_set_border_width(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(d))), 12);
  return d;
}

GtkWidget *TAVShare_newFormGrid(void) {
  GtkWidget *grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  return grid;
}

// Returns the field so that a caller can create, place and keep it in one expression. The field
// takes the spare width when the dialog grows.
GtkWidget *TAVShare_formRow(GtkWidget *grid, int row, const char *label, GtkWidget *field) {
  GtkWidget *l = gtk_label_new(label);
  gtk_label_set_xalign(GTK_LABEL(l), 1.0f);
  gtk_label_set_yalign(GTK_LABEL(l), 0.5f);
  gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
  gtk_widget_set_hexpand(field, TRUE);
  gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
  return field;
}

// Event handlers run inside this call, so flags such as a cancelled mark may have changed when it
// returns.
void TAVShare_pump(void) {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void TAVShare_openWebPage(const std::string &url) {
  char *scheme = g_uri_parse_scheme(url.c_str());
  bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  g_free(scheme);
  if (!web) {
    fprintf(stderr, "share: not opening an address that is not a web page\n");
    return;
  }
  GError *error = NULL;
  if (!g_app_info_launch_default_for_uri(url.c_str(), NULL, &error))
    fprintf(stderr, "share: cannot open the web page: %s\n", error ? error->message : "");
  g_clear_error(&error);
}

static void export_progress(void *cookie, int stage, int32_t value) {
  AppDelegate *app = (AppDelegate *)cookie;
  if (stage == 0) StartSpin(app, value);
  else if (stage == 1) SetSpin(app, value);
  else StopSpin(app);
}

int TAVShare_exportForUpload(AppDelegate *app, TAVShareMovie *movie) {
  TAVProject *project = app->doc.project;
  if (!project) return 0;
  if (project->imageCount <= 19) {
    TAVShare_alert(app, NULL, GTK_MESSAGE_WARNING, "Please add at least 20 images to project before sharing.", "Ok");
    return 0;
  }
  movie->folder = project->path;
  movie->name = std::string(project->name) + ".mov";
  // A movie left from an earlier export must not be taken for this one if it fails.
  char target[1024];
  // The old file must be removed before a target is asked for; if removal fails, the && skips the
  // rest and the failure alert follows.
  int ok = TAVProjectFile_remove(movie->folder.c_str(), movie->name.c_str()) == 0 &&
           TAVProjectFile_writeTarget(movie->folder.c_str(), movie->name.c_str(), target, sizeof target);
  if (ok) {
    TAVNSView_makeCurrent(app->view);
    ok = TAVProject_exportPresetTo(project, target, export_progress, app);
  }
  // The file has to exist as well: an export that reports success but leaves no file counts as
  // failed. Rely on movie only when 1 is returned.
  if (!ok || !TAVProjectFile_exists(movie->folder.c_str(), movie->name.c_str())) {
    TAVShare_alert(app, NULL, GTK_MESSAGE_WARNING, "DAX Animation failed to export your movie.", "Ok");
    return 0;
  }
  return 1;
}

// ---- progress window ----
static void on_progress_cancel(GtkButton *, gpointer user) {
  TAVShareProgress *p = (TAVShareProgress *)user;
  // Only a request: the window stays open until the code doing the work reads this flag, stops and
  // calls TAVShareProgress_close.
  p->cancelled = true;
  TAVShareProgress_setText(p, _("Cancelling..."));
}

static gboolean on_progress_delete(GtkWidget *, GdkEvent *, gpointer user) {
  on_progress_cancel(NULL, user);
  return TRUE;  // it closes when the work has stopped
}

void TAVShareProgress_open(TAVShareProgress *p, GtkWindow *parent, const char *title) {
  // Closes a window still open from before, so each enterModal keeps its matching leaveModal. The
  // signal handlers keep p, which must stay in place while the window is open.
  TAVShareProgress_close(p);
  p->value = 0;
  p->cancelled = false;
  p->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(p->window), title);
  gtk_window_set_modal(GTK_WINDOW(p->window), TRUE);
  gtk_window_set_deletable(GTK_WINDOW(p->window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(p->window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(p->window), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(p->window), parent);
  gtk_window_set_position(GTK_WINDOW(p->window), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_widget_set_size_request(p->window, 340, 75);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  p->text = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(p->text), 0.0f);
  p->bar = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(p->bar), TRUE);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(p->bar), "");
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget *cancel = gtk_button_new_with_mnemonic(_("_Cancel"));
  gtk_widget_set_name(cancel, "progress-cancel");
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_progress_cancel), p);
  g_signal_connect(p->window, "delete-event", G_CALLBACK(on_progress_delete), p);
  gtk_box_pack_end(GTK_BOX(row), cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), p->text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), p->bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(p->window), box);
  TAVShell_enterModal();
  gtk_widget_show_all(p->window);
  gtk_window_present(GTK_WINDOW(p->window));
  TAVShare_pump();
}

void TAVShareProgress_setText(TAVShareProgress *p, const char *text) {
  if (!p->window) return;
  gtk_label_set_text(GTK_LABEL(p->text), text);
  TAVShare_pump();
}

// Adds to the value, it does not set it: at 95, a delta of 10 gives 100, not 105, and a fraction
// of 1.0. There is no lower limit.
void TAVShareProgress_advance(TAVShareProgress *p, double delta) {
  if (!p->window) return;
  p->value += delta;
  if (p->value > 100) p->value = 100;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(p->bar), p->value / 100.0);
  TAVShare_pump();
}

// Does not pump, so the text appears when events are next handled, for example by
// TAVShareProgress_advance.
void TAVShareProgress_setDetail(TAVShareProgress *p, const char *detail) {
  if (!p->window) return;
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(p->bar), detail);
}

// Does nothing when already closed, so leaveModal runs once for each open. Destroying the window
// takes the label and bar with it, hence all three pointers are cleared; cancelled keeps its value
// and can still be read afterwards.
void TAVShareProgress_close(TAVShareProgress *p) {
  if (!p->window) return;
  gtk_widget_destroy(p->window);
  p->window = p->text = p->bar = nullptr;
  TAVShell_leaveModal();
  TAVShare_pump();
}
