// The document's requests and the GTK dialogs behind them. Every dialog is modal and
// runs inside the request, so the core sees its answer when the request returns.
#include <libintl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/QTCamera.h"
#include "media/video_input.h"
#include "project/project.h"
#include "project/project_import.h"
#include "project/project_ops.h"
#include "settings/Platform.h"
#include "settings/Settings.h"
#include "shell/AppDelegate.h"
#include "shell/View.h"
#include "shell/QTCameraSelector.h"
#include "image/chromakey.h"
#include "timeline/frame_operations.h"
#include "shell/shell_logic.h"
#include "share/share.h"

// Answers the core's requests by running GTK dialogs, opening files and pages outside the studio,
// and driving timers and the progress sheet. A request arrives in handle_request with a code and
// an untyped data pointer, is passed to a request function, and ends by marking the document
// changed. The project functions follow one order: settle unsaved work, ask the user, make the GL
// context current, then call the document. The AppDelegate is the shared state, holding the
// window, the view, the document and the progress widgets. Dialog answers are read out of the
// widgets before the dialog is destroyed.
#define _(s) gettext(s)

namespace fs = std::filesystem;

#ifndef TAV_WEB_URL
#define TAV_WEB_URL ""
#endif
#ifndef TAV_LICENSE
#define TAV_LICENSE ""
#endif

// DAX_WEB_URL in the environment wins over the built-in address even when it is set but empty,
// which turns the web pages off. Trailing slashes are dropped because open_web_page appends paths
// that begin with one: a site ending in "//" loses both.
std::string TAVShell_webAddress(void) {
  const char *env = g_getenv("DAX_WEB_URL");
  std::string site = env ? env : TAV_WEB_URL;
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

// NULL before the application window exists. Message dialogs and choosers take a NULL parent,
// while the callers that set a transient parent themselves test for it first.
static GtkWindow *main_window(AppDelegate *app) {
  return app && app->application_window ? GTK_WINDOW(app->application_window) : NULL;
}

// ---- About ----
// The About box: the version, what the studio is for, the licence and the web site.
void showAboutDialog(AppDelegate *app) {
  GtkWidget *dialog = gtk_about_dialog_new();
  GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
  gtk_window_set_title(GTK_WINDOW(dialog), _("About DAX Animation"));
  if (main_window(app)) gtk_window_set_transient_for(GTK_WINDOW(dialog), main_window(app));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_about_dialog_set_program_name(about, _("DAX Animation"));
  gtk_about_dialog_set_version(about, TAV_VERSION);
  gtk_about_dialog_set_comments(about, _("A studio for stop-motion and time-lapse movies."));
  gtk_about_dialog_set_logo_icon_name(about, "dax-animation");
  const char *licence = *TAV_LICENSE ? TAV_LICENSE : "All rights reserved.";
  gtk_about_dialog_set_license(about, _(licence));
  gtk_about_dialog_set_wrap_license(about, TRUE);
  std::string site = TAVShell_webAddress();
  // Without an address the website is left unset, so the box shows no link.
  if (!site.empty()) gtk_about_dialog_set_website(about, site.c_str());
  TAVShell_runDialog(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}


// The arguments after secondary are pairs of a button label and an int response, closed by a NULL
// label; without that NULL the loop reads past the arguments. The first button listed becomes the
// default, so its place in the call decides what Return does. Responses should be positive, since
// GTK keeps negative numbers for its own answers, such as the window being closed.
int TAVShell_alert(GtkWindow *parent, GtkMessageType type, const char *message,
                   const char *secondary, ...) {
  // The message goes through "%s" because it may hold a file name or a translation with a percent
  // sign, which would otherwise be read as a format.
  GtkWidget *dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                             "%s", message ? message : "");
  if (secondary)
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
  gtk_window_set_title(GTK_WINDOW(dialog), _("DAX Animation"));
  va_list args;
  va_start(args, secondary);
  int first = 0;
  for (const char *label = va_arg(args, const char *); label; label = va_arg(args, const char *)) {
    int response = va_arg(args, int);
    gtk_dialog_add_button(GTK_DIALOG(dialog), label, response);
    // Zero marks "no default yet", so a button whose response is 0 cannot become the default.
    if (!first) first = response;
  }
  va_end(args);
  if (first) gtk_dialog_set_default_response(GTK_DIALOG(dialog), first);
  int answer = TAVShell_runDialog(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer;
}

// For messages with nothing to decide: the answer is dropped, so closing the window counts the
// same as OK.
static void alert_ok(AppDelegate *app, GtkMessageType type, const char *message) {
  TAVShell_alert(main_window(app), type, message, NULL, _("OK"), 1, NULL);
}

// Return or Enter while a choice (a combo box) of a dialog has the focus answers the dialog's
// default button, as it does in a text field; a closed combo box would open its list instead,
// so a dialog could not be answered from the keyboard there. An open list holds the keyboard
// itself, so Return there still picks the item. Connected once per choice.
static gboolean on_return_in_choice(GtkWidget *dialog, GdkEventKey *event, gpointer combo) {
  const guint key = event->keyval;
  if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return FALSE;
  // The mask covers the real modifiers such as Shift, Control and Alt. Caps Lock and Num Lock are
  // outside it, so Return still answers while they are on.
  if (event->state & gtk_accelerator_get_default_mod_mask()) return FALSE;
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  // The focus usually sits on a button inside the combo box rather than on the combo box itself,
  // hence the ancestor test. With the focus elsewhere the key is left to GTK.
  if (!focus || (focus != combo && !gtk_widget_is_ancestor(focus, GTK_WIDGET(combo)))) return FALSE;
  gboolean open = FALSE;
  g_object_get(combo, "popup-shown", &open, NULL);
  // The default button is found by GTK_RESPONSE_ACCEPT, so a dialog that uses answer_on_return_in
  // must give its affirmative button that response. With no such button the key falls through to
  // GTK.
  GtkWidget *button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  if (open) return FALSE;
  if (!button || !gtk_widget_is_sensitive(button)) return FALSE;
  // The button takes the focus first, as a click gives it: a file chooser that goes on to
  // activate the window's default widget would otherwise reach the focused combo box and
  // open its list instead of answering.
  gtk_widget_grab_focus(button);
  gtk_widget_activate(button);
  // TRUE ends the key's handling here; otherwise the window would pass the same press on to the
  // focused widget.
  return TRUE;
}
// Before the window's own handling, which hands the key to the focused widget first.
static void answer_on_return_in(GtkWidget *dialog, GtkWidget *combo) {
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_return_in_choice), combo);
}

// A file chooser run modally; the chosen paths (none when cancelled).
static std::vector<std::string> choose_files(GtkWindow *parent, GtkFileChooserAction action,
                                             const char *title, const char *accept,
                                             const std::string &folder, bool multiple,
                                             const char *patternName, const char *pattern,
                                             GtkWidget *extra = nullptr, GtkComboBox *choice = nullptr,
                                             int *chosen = nullptr) {
  // The response GTK_RESPONSE_ACCEPT is what the result test below and on_return_in_choice both
  // look for. An empty vector means the user cancelled, and callers treat it as "do nothing".
  GtkWidget *dialog = gtk_file_chooser_dialog_new(title, parent, action, _("Cancel"),
                                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, NULL);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // The results are used as plain paths, so places that have no local path are kept out.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (pattern) {
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, patternName);
    gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (extra) {
    // The extra widget needs showing by itself, as running the dialog does not show it. The dialog
    // takes it over, and it is destroyed along with the dialog, so a caller must not use it after
    // this function returns.
    gtk_widget_show_all(extra);
    gtk_file_chooser_set_extra_widget(chooser, extra);
  }
  if (choice) answer_on_return_in(dialog, GTK_WIDGET(choice));
  std::vector<std::string> paths;
  if (TAVShell_runDialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The choice is read while the combo box still exists, and only on acceptance. After a cancel
    // *chosen keeps the value the caller put in.
    if (choice && chosen) *chosen = gtk_combo_box_get_active(choice);
    // GTK hands over both the list and the strings in it: the strings are freed one by one after
    // copying, then the list cells.
    GSList *files = gtk_file_chooser_get_filenames(chooser);
    for (GSList *f = files; f; f = f->next) {
      paths.push_back((const char *)f->data);
      g_free(f->data);
    }
    g_slist_free(files);
  }
  gtk_widget_destroy(dialog);
  return paths;
}

// Returns an empty string both when the user cancels and when the name is refused;
// requestOpenProject stops quietly on either.
std::string openProjectAtPath(void) {
  AppDelegate *app = AppDelegate_shared();
  std::vector<std::string> paths =
      choose_files(main_window(app), GTK_FILE_CHOOSER_ACTION_OPEN, _("Open Project"), _("Open Project"),
                   Platform::userDocumentsDir(), false, _("DAX Animation projects"), "*.dax");
  if (paths.empty()) return "";
  // The filter can be bypassed by typing a name: only project files are accepted.
  const std::string &p = paths[0];
  // The length test comes first because size() - 4 would wrap round for a shorter name and make
  // compare throw. For "/films/cat.dax", 14 characters long, the comparison starts at 10. It is
  // case-sensitive, so "cat.DAX" is refused.
  if (p.size() < 4 || p.compare(p.size() - 4, 4, ".dax") != 0) return "";
  return p;
}

// ---- projects ----
static void open_project_file(AppDelegate *app, const char *folder, const char *fileName) {
  // A dialog may have run just before this and drawn through another GL context, so the area's own
  // is made current again before the document works. The other requests do the same ahead of their
  // document calls.
  TAVNSView_makeCurrent(app->view);
  FILE *file = TAVDocument_openFile(&app->doc, folder, fileName);
  // When the file cannot be opened the project is not switched, but the title and the view are
  // still refreshed below.
  if (file) TAVDocument_openProject(&app->doc, file, folder, fileName);
  AppDelegate_updateTitle(app);
  if (app->view) TAVNSView_setNeedsDisplay(app->view);
}

// Unsaved work is settled before the chooser appears; a zero from quitSaveCheck means the user
// backed out, and the open project stays as it is.
void requestOpenProject(AppDelegate *app) {
  if (!quitSaveCheck(app)) return;
  std::string path = openProjectAtPath();
  if (path.empty()) return;
  // The chooser gives an absolute path, so a slash is found. "/films/cat/cat.dax" splits at index
  // 10 into the folder "/films/cat" and the file "cat.dax".
  size_t slash = path.rfind('/');
  char folder[256], fileName[256];
  snprintf(folder, sizeof folder, "%s", path.substr(0, slash).c_str());
  snprintf(fileName, sizeof fileName, "%s", path.substr(slash + 1).c_str());
  open_project_file(app, folder, fileName);
}

// Opens a project from a path that did not come from the chooser. The path is resolved before the
// save question, so a wrong one costs the user a warning and nothing else. Unlike
// requestOpenProject, it also tells the document to show the project once it is open.
void AppDelegate_openProjectPath(AppDelegate *app, const char *path) {
  char folder[1024], fileName[256];
  if (!TAV_resolveProjectPath(path, folder, sizeof folder, fileName, sizeof fileName)) {
    fprintf(stderr, "shell: no project file found at %s\n", path);
    alert_ok(app, GTK_MESSAGE_WARNING, _("The file opened was not a valid project file type!"));
    return;
  }
  if (!quitSaveCheck(app)) return;
  open_project_file(app, folder, fileName);
  TAVDocument_showOpenedProject(&app->doc);
}

// The frame sizes offered for a new project: the current camera's, else the usual three.
static std::vector<TAVFrameSize> new_project_sizes(AppDelegate *app, int *chosen) {
  char location[1024];
  if (app->doc.camera) snprintf(location, sizeof location, "%s", app->doc.camera->video);
  else MEDIA_defaultVideoLocation(location, sizeof location);
  int widths[64], heights[64];
  // With no camera location there is nothing to query and n is 0, which leaves the choice to
  // TAVShell_newProjectSizes. At most 64 sizes are taken, the length of both arrays.
  int n = *location ? MEDIA_videoFrameSizes(location, widths, heights, 64) : 0;
  return TAVShell_newProjectSizes(widths, heights, n, chosen);
}

// The name field and the frame-size choice of the new-project question; Return in either
// answers "Create".
static std::string ask_project_name(AppDelegate *app, bool *created, TAVFrameSize *size) {
  // Built by hand rather than with TAVShell_alert, which has no place for the entry and the combo
  // box. The typed text comes back even after a cancel, so the caller must look at *created first.
  GtkWidget *dialog = gtk_message_dialog_new(main_window(app), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s",
                                             _("Please type a project name to get started."));
  gtk_window_set_title(GTK_WINDOW(dialog), _("Create New Project"));
  gtk_dialog_add_button(GTK_DIALOG(dialog), _("Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), _("Create"), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkWidget *entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 290, 24);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  int chosen = 0;
  std::vector<TAVFrameSize> sizes = new_project_sizes(app, &chosen);
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget *label = gtk_label_new_with_mnemonic(_("Frame _size:"));
  GtkWidget *combo = gtk_combo_box_text_new();
  for (const TAVFrameSize &s : sizes) {
    // The shape beside the size: 16:9 and 4:3 by name, anything else as it is.
    long a = (long)s.width * 9, b = (long)s.height * 16, c = (long)s.width * 3, d = (long)s.height * 4;
    // Comparing products avoids division and rounding. 1920 × 1080 gives 17280 on both sides of
    // the first test and is 16:9; 640 × 480 fails it with 5760 against 7680, then gives 1920 twice
    // in the second and is 4:3. 720 × 480 matches neither and gets no name.
    const char *shape = a == b ? " (16:9)" : c == d ? " (4:3)" : "";
    std::string text = std::to_string(s.width) + " \u00d7 " + std::to_string(s.height) + shape;
    // Rows are added in the order of sizes, so a row number is also an index into that vector when
    // the answer is read.
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), text.c_str());
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), chosen);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), combo);
  gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), combo, TRUE, TRUE, 0);
  GtkWidget *area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  // Packing from the end puts the first widget lowest, so the size row lies under the name entry.
  gtk_box_pack_end(GTK_BOX(area), row, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_widget_show_all(row);
  gtk_widget_show(entry);
  gtk_widget_grab_focus(entry);
  answer_on_return_in(dialog, combo);
  *created = TAVShell_runDialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  // The text belongs to the entry, so it is copied into a string before the dialog and its widgets
  // are destroyed.
  std::string typed = gtk_entry_get_text(GTK_ENTRY(entry));
  // GTK gives -1 when no row is active; the size offered at the start is then used.
  int active = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
  *size = sizes[active >= 0 && active < (int)sizes.size() ? (size_t)active : (size_t)chosen];
  gtk_widget_destroy(dialog);
  return typed;
}

// The steps run from harmless to destructive: the save check, the question, the check of the name,
// and only then the removal of an older project. A return at any of them leaves the current
// project open.
void requestNewProject(AppDelegate *app) {
  if (!quitSaveCheck(app)) return;
  bool created = false;
  TAVFrameSize size = {640, 480};
  std::string typed = ask_project_name(app, &created, &size);
  if (!created) return;
  // The folder is made from the cleaned name, not from what was typed, and the cleaning can leave
  // nothing, so the empty test comes after it.
  std::string name = TAVShell_projectName(typed);
  if (name.empty()) {
    alert_ok(app, GTK_MESSAGE_INFO, _("Please enter a valid project name."));
    return;
  }
  std::string folder = TAVShell_projectFolder(Settings::sharedManager().getWorkspace(), name);
  if (Platform::fileExist(folder)) {
    // "No" is listed first and so becomes the default: Return keeps the old project. "Yes" answers
    // 1, and anything else, closing the window included, counts as a refusal.
    int answer = TAVShell_alert(main_window(app), GTK_MESSAGE_WARNING,
                                _("A project with the same name already exists, would you like to overwrite?"),
                                NULL, _("No"), 2, _("Yes"), 1, NULL);
    if (answer != 1) return;
    // The old project goes to the trash rather than being destroyed.
    if (!Platform::CopyFileToTrash(folder, Settings::sharedManager().getWorkspace())) {
      fprintf(stderr, "shell: cannot move %s to the trash\n", folder.c_str());
      return;
    }
  }
  TAVNSView_makeCurrent(app->view);
  TAVDocument_newProjectAtSize(&app->doc, folder.c_str(), size.width, size.height);
}

// Save As: the whole project folder is copied to the chosen place, the copy becomes the open
// project, and the document is saved into it. The project's path and name change only after the
// copy has succeeded, so after a failure the user goes on working in the old folder.
void requestSave(AppDelegate *app) {
  TAVProject *project = app->doc.project;
  if (!project) return;
  std::vector<std::string> paths =
      choose_files(main_window(app), GTK_FILE_CHOOSER_ACTION_SAVE, _("Save Project"), _("Save Project"),
                   Settings::sharedManager().getWorkspace(), false, NULL, NULL);
  if (paths.empty()) return;
  std::string target = paths[0];
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // Saving onto itself must stop here, because the next steps would move the project's own folder
  // to the trash and then try to copy from it.
  if (target == project->path) return;
  std::error_code ec;
  // What stood at the destination goes to the trash (the panel asked first). A destination
  // that is not there is the usual case: the lookup's "no such file" is no failure.
  const bool occupied = fs::exists(fs::symlink_status(target, ec));
  // From here ec carries only failures that matter. The trash step and the copy share it, so one
  // test below covers both.
  ec.clear();
  // A destination that could not be cleared is reported as "file exists". The copy is then skipped
  // rather than merged into what stands there.
  if (occupied && !Platform::CopyFileToTrash(target)) ec = std::make_error_code(std::errc::file_exists);
  if (!ec) fs::copy(project->path, target, fs::copy_options::recursive, ec);
  if (ec) {
    fprintf(stderr, "shell: save as to %s failed: %s\n", target.c_str(), ec.message().c_str());
    alert_ok(app, GTK_MESSAGE_WARNING, _("Sorry, but the save to the destination you selected didn't seem to work."));
    return;
  }
  // The copied folder still holds the project file and the autosave under the old name. Saving
  // "cat" as "/films/dog" removes "/films/dog/cat.dax" and "/films/dog/cat.autosave". This has to
  // come before project->name is overwritten, since the file names are built from it. A missing
  // file is no problem, so the result of unlink is ignored.
  char old[1024];
  snprintf(old, sizeof old, "%s%c%s.%s", target.c_str(), '/', project->name, "dax");
  unlink(old);
  snprintf(old, sizeof old, "%s%c%s.autosave", target.c_str(), '/', project->name);
  unlink(old);
  snprintf(project->path, sizeof project->path, "%s", target.c_str());
  snprintf(project->name, sizeof project->name, "%s", TAVShell_lastComponent(target).c_str());
  TAVNSView_makeCurrent(app->view);
  TAVDocument_save(&app->doc, project->path);
}

// The export's save panel carries the format and what that format takes: a size for the
// movies, a width for the GIF and the PNG sequence, a rate for the sequence.
namespace {
// Handed to the "changed" handler by address. It lives on the stack of requestExport, which is
// enough because the dialog is run and destroyed there; the widgets belong to the dialog.
struct ExportPanel {
  GtkFileChooser *chooser;
  GtkWidget *format, *size, *width, *rate;
};
// The order here is the order of the rows in the format combo box: panel_container turns a row
// number back into a container through this table. Labels are translated when the rows are added.
const struct {
  int container;
  const char *label;
} kExportFormats[] = {{TAV_EXPORT_MOV, "QuickTime movie (.mov)"}, {TAV_EXPORT_MP4, "MP4 movie (.mp4)"},
                      {TAV_EXPORT_WEBM, "WebM movie (.webm)"},    {TAV_EXPORT_GIF, "Animated GIF (.gif)"},
                      {TAV_EXPORT_PNG, "PNG picture sequence (.png)"}};

// With no active row GTK gives -1, which falls back to the QuickTime movie instead of indexing
// outside the table.
int panel_container(const ExportPanel *p) {
  int i = gtk_combo_box_get_active(GTK_COMBO_BOX(p->format));
  return i >= 0 && i < (int)G_N_ELEMENTS(kExportFormats) ? kExportFormats[i].container : TAV_EXPORT_MOV;
}

// Fields the format does not use are greyed rather than hidden, so their values survive a change
// of format and are still read when the panel closes.
void panel_follow_format(ExportPanel *p) {
  const int c = panel_container(p);
  gtk_widget_set_sensitive(p->size, c == TAV_EXPORT_MOV || c == TAV_EXPORT_MP4 || c == TAV_EXPORT_WEBM);
  gtk_widget_set_sensitive(p->width, c == TAV_EXPORT_GIF || c == TAV_EXPORT_PNG);
  gtk_widget_set_sensitive(p->rate, c == TAV_EXPORT_PNG);
}

void on_export_format(GtkComboBox *, gpointer data) {
  ExportPanel *p = (ExportPanel *)data;
  panel_follow_format(p);
  // The name typed so far takes the format's extension.
  char *name = gtk_file_chooser_get_current_name(p->chooser);
  if (!name) return;
  std::string n = name;
  g_free(name);
  // Only a known format's extension is cut off, so other dots in a name stay. Changing to GIF
  // turns "cat.mov" into "cat.gif", while "cat.take2" becomes "cat.take2.gif".
  if (TAV_exportFormatOfPath(n.c_str()) >= 0) n.resize(n.rfind('.'));
  n += TAV_exportExtension(panel_container(p));
  gtk_file_chooser_set_current_name(p->chooser, n.c_str());
}

GtkWidget *panel_label(const char *text) {
  GtkWidget *label = gtk_label_new_with_mnemonic(text);
  gtk_widget_set_halign(label, GTK_ALIGN_END);
  return label;
}
} // namespace

void requestExport(AppDelegate *app) {
  TAVProject *project = app->doc.project;
  if (!project) return;
  TAVExportChoices choices;
  TAV_defaultExportChoices(project, &choices);
  // Choices remembered from an earlier export replace the project's defaults as a whole.
  if (const TAVExportChoices *last = TAV_exportChoices()) choices = *last;
  GtkWidget *dialog = gtk_file_chooser_dialog_new(_("Export Project to Movie"), main_window(app),
                                                  GTK_FILE_CHOOSER_ACTION_SAVE, _("Cancel"), GTK_RESPONSE_CANCEL,
                                                  _("Export Project"), GTK_RESPONSE_ACCEPT, NULL);
  ExportPanel panel;
  panel.chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(panel.chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(panel.chooser, TRUE);
  gtk_file_chooser_set_current_folder(panel.chooser, project->path);
  GtkFileFilter *filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, _("Movies and pictures"));
  for (const char *pattern : {"*.mov", "*.mp4", "*.webm", "*.gif", "*.png"}) gtk_file_filter_add_pattern(filter, pattern);
  gtk_file_chooser_add_filter(panel.chooser, filter);

  GtkWidget *grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  panel.format = gtk_combo_box_text_new();
  int active = 0;
  for (size_t i = 0; i < G_N_ELEMENTS(kExportFormats); ++i) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(panel.format), _(kExportFormats[i].label));
    // If no row matches the remembered container, active stays 0 and the first format is shown.
    if (kExportFormats[i].container == choices.container) active = (int)i;
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(panel.format), active);
  panel.size = gtk_combo_box_text_new();
  char projectSize[64];
  snprintf(projectSize, sizeof projectSize, _("Project size (%d × %d)"), (int)project->width, (int)project->height);
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(panel.size), projectSize);
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(panel.size), _("Within 1280 × 720"));
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(panel.size), _("Within 1920 × 1080"));
  // choices.size is the row number itself: 0 for the project's size, 1 for 1280 × 720, 2 for 1920
  // × 1080. The three rows above must keep this order, or remembered choices would select another
  // size.
  gtk_combo_box_set_active(GTK_COMBO_BOX(panel.size), choices.size);
  panel.width = gtk_spin_button_new_with_range(16, 7680, 2);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(panel.width), TRUE);
  // Zero or less means no width has been chosen yet, and the project's own is offered. The spin
  // button holds the value within 16 to 7680.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(panel.width), choices.width > 0 ? choices.width : project->width);
  panel.rate = gtk_spin_button_new_with_range(1, 120, 1);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(panel.rate), TRUE);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(panel.rate), choices.rate > 0 ? choices.rate : 24);
  GtkWidget *fields[] = {panel.format, panel.size, panel.width, panel.rate};
  const char *labels[] = {_("_Format:"), _("_Size:"), _("_Width (pixels):"), _("_Pictures per second:")};
  for (int i = 0; i < 4; ++i) {
    GtkWidget *label = panel_label(labels[i]);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), fields[i]);
    gtk_grid_attach(GTK_GRID(grid), label, 0, i, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), fields[i], 1, i, 1, 1);
  }
  gtk_widget_show_all(grid);
  gtk_file_chooser_set_extra_widget(panel.chooser, grid);
  // Run once by hand, since the handler is not connected yet and the greyed fields must fit the
  // starting format.
  panel_follow_format(&panel);
  std::string name = std::string(project->name) + TAV_exportExtension(panel_container(&panel));
  gtk_file_chooser_set_current_name(panel.chooser, name.c_str());
  // Connected only after the rows, the fields and the first name are in place. Setting the active
  // row earlier would have run the handler on a half-filled panel.
  g_signal_connect(panel.format, "changed", G_CALLBACK(on_export_format), &panel);
  answer_on_return_in(dialog, panel.format);
  answer_on_return_in(dialog, panel.size);
  // Return in the width or the rate takes the number typed and answers, as in the name field.
  gtk_entry_set_activates_default(GTK_ENTRY(panel.width), TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(panel.rate), TRUE);

  std::string path;
  if (TAVShell_runDialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char *chosen = gtk_file_chooser_get_filename(panel.chooser);
    if (chosen) path = chosen;
    g_free(chosen);
  }
  // The widgets are read after a cancel too, because they must be read before the dialog goes; the
  // values are then dropped at the empty-path return, so a cancelled panel does not change the
  // remembered choices.
  choices.container = panel_container(&panel);
  choices.size = gtk_combo_box_get_active(GTK_COMBO_BOX(panel.size));
  choices.width = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(panel.width));
  choices.rate = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(panel.rate));
  gtk_widget_destroy(dialog);
  if (path.empty()) return;
  // A name with a format's extension is that format; any other name gets the chosen one's.
  const int typed = TAV_exportFormatOfPath(path.c_str());
  // The typed extension beats the combo box: "cat.gif" with MP4 selected is exported as a GIF,
  // while a plain "cat" becomes "cat.mp4".
  if (typed >= 0) choices.container = typed;
  else path += TAV_exportExtension(choices.container);
  // Remembered before the export starts, so the choices are kept however the export turns out.
  TAV_setExportChoices(&choices);
  TAVNSView_makeCurrent(app->view);
  TAVDocument_export(&app->doc, path.c_str());
}

void requestImportAudio(AppDelegate *app) {
  if (!app->doc.project) return;
  std::vector<std::string> paths =
      choose_files(main_window(app), GTK_FILE_CHOOSER_ACTION_OPEN, _("Import Audio"), _("Import Audio File"),
                   Platform::userDocumentsDir(), false, NULL, NULL);
  if (paths.empty()) return;
  TAVNSView_makeCurrent(app->view);
  // A zero result is the sign that the file was not taken, and the user is told which kind of file
  // is expected.
  if (!TAVDocument_importAudio(&app->doc, paths[0].c_str()))
    alert_ok(app, GTK_MESSAGE_WARNING,
             _("The file doesn't seem to be a supported audio format. Please check with support for "
               "recommended file types."));
}

void requestImport(AppDelegate *app) {
  if (!app->doc.project) return;
  // How pictures of another shape than the project's frames become frames.
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget *label = gtk_label_new_with_mnemonic(_("Pictures of another _shape:"));
  GtkWidget *combo = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("Fit whole, with black bars"));
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("Fill the frame, cropping the edges"));
  // It starts at the choice of the last import that went ahead.
  Settings &settings = Settings::sharedManager();
  const int kept = TAVShell_keptImportFit(settings);
  // Anything but the crop setting selects the first row, fitting the picture whole. Row 0 is
  // letterbox and row 1 is crop, and the mapping back after the dialog relies on the same order.
  int shape = kept == TAV_IMPORT_CROP ? 1 : 0;
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), shape);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), combo);
  gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), combo, FALSE, FALSE, 0);
  std::vector<std::string> paths =
      choose_files(main_window(app), GTK_FILE_CHOOSER_ACTION_OPEN, _("Import"), _("Import"),
                   Platform::userPicturesDir(), true, NULL, NULL, row, GTK_COMBO_BOX(combo), &shape);
  const int fit = shape == 1 ? TAV_IMPORT_CROP : TAV_IMPORT_LETTERBOX;
  int n = (int)paths.size();
  if (n == 0) return;
  // The settings are written only when the choice differs from the kept one. A failure to write is
  // logged and the import still goes ahead with the new choice.
  if (fit != kept && !TAVShell_keepImportFit(settings, fit))
    fprintf(stderr, "shell: cannot keep the import's shape choice in %s\n", settings.filePath().c_str());
  TAVNSView_makeCurrent(app->view);
  // Progress is shown only for several files. The count and the position are passed by address, as
  // the progress requests read an int through their data pointer.
  if (n > 1) GetProgressIndicator(&app->doc, &n);
  for (int i = 0; i < n; i++) {
    if (n > 1) {
      SetSpinTitle(app, TAVShell_lastComponent(paths[i]).c_str());
      SetProgressIndicator(&app->doc, &i);
    }
    // The first file that fails ends the run and the remaining ones are not tried. Leaving by
    // break rather than return lets the progress indicator be released below.
    if (!TAVDocument_importMovieFitted(&app->doc, paths[i].c_str(), fit)) break;
  }
  if (n > 1) ReleaseProgressIndicator(&app->doc);
}

void requestDeleteProject(AppDelegate *app) {
  int answer = TAVShell_alert(main_window(app), GTK_MESSAGE_WARNING,
                              _("Are you sure you want to delete the selected project?"), NULL,
                              _("Yes"), 1, _("No"), 2, NULL);
  if (answer != 1) return;
  int selection = app->doc.splashSelection;
  // The selection can be out of range when no project is picked, and a slot in range can still be
  // empty; both are checked before the name is used as a folder to remove.
  if (selection < 0 || selection >= TAV_RECENT_PROJECTS) return;
  const char *folder = app->doc.recentProjects[selection];
  if (!folder[0]) return;
  if (!Platform::CopyFileToTrash(folder, app->doc.workspace))
    fprintf(stderr, "shell: cannot move %s to the trash\n", folder);
}

// *deleteFlag is 1 while the user still wants to be asked; any other value deletes at once. The
// dialog is built here because TAVShell_alert cannot hold the check box.
void requestDeleteWarning(AppDelegate *app, int *deleteFlag) {
  int go = 1;
  if (*deleteFlag == 1) {
    GtkWidget *dialog = gtk_message_dialog_new(main_window(app), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s",
                                               _("Are you sure you want to delete the selected item(s)?"));
    gtk_window_set_title(GTK_WINDOW(dialog), _("DAX Animation"));
    gtk_dialog_add_button(GTK_DIALOG(dialog), _("Yes"), 1);
    gtk_dialog_add_button(GTK_DIALOG(dialog), _("No"), 2);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1);
    GtkWidget *check = gtk_check_button_new_with_label(_("Don't ask me again."));
    gtk_widget_set_size_request(check, 150, 25);
    GtkWidget *area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_end(GTK_BOX(area), check, FALSE, FALSE, 0);
    gtk_widget_show(check);
    int answer = TAVShell_runDialog(GTK_DIALOG(dialog));
    // The tick counts whichever button was pressed: with "No" nothing is deleted now, but the next
    // deletion goes ahead without asking.
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check))) *deleteFlag = 0;
    gtk_widget_destroy(dialog);
    go = answer == 1;
  }
  if (!go) return;
  TAVNSView_makeCurrent(app->view);
  TAVDocument_deleteSelection(&app->doc);
}

// ---- progress sheet ----
static void run_session_once(void) {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Shows the progress sheet for work that runs on the main thread. A second start while it shows is
// ignored, so the first maximum stays. Each start that takes effect needs a StopSpin, which also
// ends the modal state entered here.
void StartSpin(AppDelegate *app, double maximum) {
  if (app->progressShowing) return;
  // The window is built once and only hidden by StopSpin, so later runs reuse it and set just the
  // parent, the maximum and the fraction.
  if (!app->progressPanel) {
    app->progressPanel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(app->progressPanel), _("Processing"));
    gtk_window_set_modal(GTK_WINDOW(app->progressPanel), TRUE);
    gtk_window_set_deletable(GTK_WINDOW(app->progressPanel), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(app->progressPanel), 360, 60);
    app->progressBar = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(app->progressBar), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(app->progressPanel), 16);
    gtk_container_add(GTK_CONTAINER(app->progressPanel), app->progressBar);
  }
  if (main_window(app)) gtk_window_set_transient_for(GTK_WINDOW(app->progressPanel), main_window(app));
  // The maximum is stored in the pointer value itself, so there is nothing to free. The fractional
  // part is lost, which suits the whole-number steps SetSpin prints.
  g_object_set_data(G_OBJECT(app->progressBar), "dax-maximum", GINT_TO_POINTER((int)maximum));
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(app->progressBar), 0.0);
  app->progressShowing = 1;
  TAVShell_enterModal();  // the sheet is modal: no timer may fire while it shows
  gtk_widget_show_all(app->progressPanel);
  // The caller's work keeps the main loop from running, so pending events are handled here and
  // after each update; otherwise the sheet would not be painted until the work was over.
  run_session_once();
}

void SetSpin(AppDelegate *app, double value) {
  if (!app->progressShowing) return;
  int maximum = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(app->progressBar), "dax-maximum"));
  // A maximum of zero gives an empty bar instead of a division by zero. With a maximum of 12, the
  // value 3 gives 0.25 and the text "3 / 12"; 15 fills the bar, but the text still reads "15 /
  // 12".
  double fraction = maximum > 0 ? value / maximum : 0.0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(app->progressBar), fraction < 0 ? 0 : fraction > 1 ? 1 : fraction);
  char text[64];
  snprintf(text, sizeof text, "%d / %d", (int)value, maximum);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(app->progressBar), text);
  run_session_once();
}

void SetSpinTitle(AppDelegate *app, const char *title) {
  if (!app->progressShowing) return;
  gtk_window_set_title(GTK_WINDOW(app->progressPanel), title);
  run_session_once();
}

// The guard pairs one TAVShell_leaveModal with one TAVShell_enterModal, so a stop without a start,
// or a second stop, does not upset the modal state.
void StopSpin(AppDelegate *app) {
  if (!app->progressShowing) return;
  gtk_widget_hide(app->progressPanel);
  // SetSpinTitle may have left a file's name here, and the window is reused for the next job.
  gtk_window_set_title(GTK_WINDOW(app->progressPanel), _("Processing"));
  app->progressShowing = 0;
  TAVShell_leaveModal();
  if (main_window(app)) gtk_window_present(main_window(app));
}

// ---- small requests ----
static void set_cursor(AppDelegate *app, const char *name) {
  if (!app->view || !name) return;
  GdkWindow *window = gtk_widget_get_window(app->view->area);
  // The area has no GDK window until it is realized; a cursor asked for before that is dropped.
  if (!window) return;
  static const struct { const char *request, *gdk; } kCursors[] = {
      {"arrowCursor", "default"},           {"crosshairCursor", "crosshair"},
      {"resizeLeftCursor", "w-resize"},     {"resizeRightCursor", "e-resize"},
      {"resizeLeftRightCursor", "ew-resize"}};
  // A request name missing from the table gets the plain arrow, so the pointer does not keep the
  // shape of an earlier request.
  const char *gdkName = "default";
  for (const auto &c : kCursors)
    if (strcmp(c.request, name) == 0) gdkName = c.gdk;
  GdkCursor *cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), gdkName);
  gdk_window_set_cursor(window, cursor);
  // The window holds its own reference to the cursor, so the one made here is released. A theme
  // without the named cursor gives NULL, and the window then takes its parent's cursor.
  if (cursor) g_object_unref(cursor);
}

// False means no program could be started for the address. The reason goes to the log, and telling
// the user is left to the caller, who knows what was being opened.
static bool open_uri(const char *uri) {
  GError *error = NULL;
  bool opened = g_app_info_launch_default_for_uri(uri, NULL, &error);
  if (!opened) fprintf(stderr, "shell: cannot open %s: %s\n", uri, error ? error->message : "");
  g_clear_error(&error);
  return opened;
}

// The exported movie in the user's player; without one the user learns where the movie is.
static void open_file(AppDelegate *app, const char *path) {
  if (!path) return;
  GFile *file = g_file_new_for_path(path);
  char *uri = g_file_get_uri(file);
  if (!open_uri(uri)) {
    std::string where = std::string(_("The movie is saved as:")) + "\n" + path;
    TAVShell_alert(main_window(app), GTK_MESSAGE_INFO, _("No program was found to show the movie."),
                   where.c_str(), _("OK"), 1, NULL);
  }
  g_free(uri);
  g_object_unref(file);
}

// The path must begin with a slash, as the site's trailing ones have been removed. If no browser
// starts, the full address is shown so the user can still reach the page.
static void open_web_page(AppDelegate *app, const char *path) {
  std::string site = TAVShell_webAddress();
  // The menu greys the help pages without an address; a request can still come.
  if (site.empty()) {
    fprintf(stderr, "shell: no product web address is configured\n");
    return;
  }
  std::string address = site + path;
  if (!open_uri(address.c_str())) {
    std::string where = std::string(_("The page is at:")) + "\n" + address;
    TAVShell_alert(main_window(app), GTK_MESSAGE_INFO, _("No web browser was found to show the page."),
                   where.c_str(), _("OK"), 1, NULL);
  }
}

static void choose_chroma_image(AppDelegate *app) {
  std::vector<std::string> paths =
      choose_files(main_window(app), GTK_FILE_CHOOSER_ACTION_OPEN, _("Select Chroma Key Image"),
                   _("Select Image"), Platform::userPicturesDir(), false, NULL, NULL);
  if (paths.empty()) return;
  TAVNSView_makeCurrent(app->view);
  TAVDocument_setChromaBkgdImg(&app->doc, paths[0].c_str());
}

// The type behind data depends on the code: a float for the animation and audio timers, a double
// for the time-lapse timer, an int for progress, and text for alerts and file names. Caller and
// case must agree on it, since the casts are unchecked. The cookie is the AppDelegate.
void handle_request(TAVDocument *document, int code, void *data, void *cookie) {
  AppDelegate *app = (AppDelegate *)cookie;
  switch (code) {
    case TAV_REQUEST_OPEN_PROJECT: requestOpenProject(app); break;
    case TAV_REQUEST_SAVE_AS: requestSave(app); break;
    case TAV_REQUEST_EXPORT: requestExport(app); break;
    case TAV_REQUEST_OPEN_FILE: open_file(app, (const char *)data); break;
    case TAV_REQUEST_ANIMATION_TIMER: if (data) spawnAnimationTimer(app, *(float *)data); break;
    case TAV_REQUEST_PLAYBACK_TIMER: spawnPlaybackTimer(app); break;
    case TAV_REQUEST_RECORD_AUDIO_TIMER: if (data) spawnRecordAudioTimer(app, *(float *)data); break;
    case TAV_REQUEST_IMPORT: requestImport(app); break;
    case TAV_REQUEST_IMPORT_AUDIO:
      requestImportAudio(app);
      break;
    case TAV_REQUEST_NEW_PROJECT: requestNewProject(app); break;
    case TAV_REQUEST_DELETE_PROJECT: requestDeleteProject(app); break;
    case TAV_REQUEST_AUTOSAVE_TIMER: toggleAutoSaveTimer(app, (int *)data); break;
    case TAV_REQUEST_TIMELAPSE_TIMER: if (data) spawnTimelapseTimer(app, *(double *)data); break;
    case TAV_REQUEST_CLEAR_AUTOSAVE_FLAG: document->openAutosave = 0; break;
    case TAV_REQUEST_CHROMA_IMAGE: choose_chroma_image(app); break;
    case TAV_REQUEST_SAVE_CHECK:
      // Writes 1 when the user backed out and leaves the int alone otherwise, so the caller has to
      // set it to 0 beforehand.
      if (!quitSaveCheck(app) && data) *(int *)data = 1;
      break;
    case TAV_REQUEST_SET_CURSOR: set_cursor(app, (const char *)data); break;
    // The int is both input and output: requestDeleteWarning clears it when the user asks not to
    // be asked again.
    case TAV_REQUEST_DELETE_WARNING: if (data) requestDeleteWarning(app, (int *)data); break;
    case TAV_REQUEST_PROGRESS_START: if (data) StartSpin(app, *(int *)data); break;
    case TAV_REQUEST_PROGRESS_SET: if (data) SetSpin(app, *(int *)data); break;
    case TAV_REQUEST_PROGRESS_STOP: StopSpin(app); break;
    case TAV_REQUEST_YOUTUBE: exportToYouTube(app); break;
    case TAV_REQUEST_ALERT_WARNING: alert_ok(app, GTK_MESSAGE_WARNING, _((const char *)(data ? data : ""))); break;
    case TAV_REQUEST_ALERT_INFO: alert_ok(app, GTK_MESSAGE_INFO, _((const char *)(data ? data : ""))); break;
    case TAV_REQUEST_DATE_PICKER: runDatePicker(app); break;
    case TAV_REQUEST_UPDATE_RECENT_MENU: updateRecentMenu(app); break;
    case TAV_REQUEST_OPEN_FAQ: open_web_page(app, "/faqs/"); break;
    case TAV_REQUEST_OPEN_GETTING_STARTED: open_web_page(app, "/gettingstarted"); break;
    case TAV_REQUEST_UPDATE_MENUS: updateMenus(app); break;
    case TAV_REQUEST_SHARE_DIALOG: displayShareDialog(app); break;
    case TAV_REQUEST_CREATUBBLES:
      // With an access token the upload starts at once; without one the sign-in comes first and is
      // told that an upload was wanted.
      if (creatubblesHasAccessToken()) creatubblesUpload(app);
      else creatubblesAuth(app, "upload");
      break;
    case TAV_REQUEST_SELECT_CAMERA: selectCamera(app); break;
    case TAV_REQUEST_CAMERA_SETTINGS: showCameraSettings(app); break;
    // An unknown code does nothing by itself, though the document is still marked changed below.
    default: break;
  }
  // A dialog's answer changes what the core shows, and the dialog may have drawn meanwhile.
  TAVDocument_changed(document);
}
