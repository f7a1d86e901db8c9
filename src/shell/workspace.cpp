// Choosing the workspace at start-up: asked on the first launch, after a reset from the
// preferences panel, and whenever the stored folder can no longer be written.
#include <libintl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "settings/Platform.h"
#include "settings/Settings.h"
#include "shell/AppDelegate.h"
#include "shell/shell_logic.h"

// Makes sure start-up has a workspace folder, or ends the program. GetOrSetWorkspace keeps the
// stored folder if it is usable and no change was asked for; otherwise it alternates a message and
// the folder chooser until a writable folder is picked, then creates it if needed and saves it.
#define _(s) gettext(s)

// The folder chooser; empty when cancelled.
static std::string choose_workspace_folder(void) {
  GtkWidget *dialog = gtk_file_chooser_dialog_new(
      _("Create New Project Workspace"), NULL, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, _("Cancel"),
      GTK_RESPONSE_CANCEL, _("Create Workspace"), GTK_RESPONSE_ACCEPT, NULL);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  std::string documents = Platform::userDocumentsDir();
  // Made beforehand so that the chooser has an existing folder to open in.
  g_mkdir_with_parents(documents.c_str(), 0755);
  gtk_file_chooser_set_current_folder(chooser, documents.c_str());
  std::string chosen;
  if (TAVShell_runDialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char *name = gtk_file_chooser_get_filename(chooser);
    // Copied before the GTK string is freed; a null name leaves the result empty, which counts as
    // cancelled.
    if (name) chosen = name;
    g_free(name);
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

void GetOrSetWorkspace(void) {
  Settings &settings = Settings::sharedManager();
  std::string current = settings.getWorkspace();
  struct stat st;
  // The writable test also accepts a missing folder whose parent is writable, so existence is
  // checked separately.
  bool usable = !current.empty() && stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                TAVShell_isWritableFolder(current);
  if (!settings.shouldChangeWorkspace() && usable) return;

  std::string message = _("In order to get started animating you must first select a workspace.");
  for (;;) {
    TAVShell_alert(NULL, GTK_MESSAGE_INFO, message.c_str(), NULL, _("OK"), 1, NULL);
    std::string chosen = choose_workspace_folder();
    // Cancelling ends the program with a success status.
    if (chosen.empty()) exit(0);
    std::string workspace = TAVShell_workspaceForChoice(chosen, Platform::userDocumentsDir());
    if (!TAVShell_isWritableFolder(workspace)) {
      message = _("Please choose a writable path.");
      continue;
    }
    // Choosing Documents itself leads to its "DAX Animation" sub-folder, which may not exist yet.
    if (stat(workspace.c_str(), &st) != 0) mkdir(workspace.c_str(), 0755);
    if (access(workspace.c_str(), R_OK) == 0) settings.saveWorkspace(workspace);
    return;
  }
}
