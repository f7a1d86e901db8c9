// The share chooser: export and open the movie, upload it to YouTube, or share it on
// Creatubbles. Its buttons answer with their tags; the close box answers -1.
#include <libintl.h>

#include "document/document.h"
#include "project/project.h"
#include "share/share.h"
#include "shell/AppDelegate.h"
#include "shell/View.h"

#define _(s) gettext(s)

enum { SHARE_TAG_YOUTUBE = 3, SHARE_TAG_EXPORT = 4, SHARE_TAG_CREATUBBLES = 6 };

// The menu command each tag carries out.
static int command_for_tag(int tag) {
  switch (tag) {
    case SHARE_TAG_YOUTUBE: return 36;
    case SHARE_TAG_EXPORT: return 34;
    case SHARE_TAG_CREATUBBLES: return 45;
    default: return 0;
  }
}

static GtkWidget *choice_button(GtkWidget *dialog, const char *name, const char *label, const char *detail,
                                int tag, bool available) {
  GtkWidget *button = gtk_dialog_add_button(GTK_DIALOG(dialog), label, tag);
  gtk_widget_set_name(button, name);
  gtk_widget_set_tooltip_text(button, detail);
  gtk_widget_set_sensitive(button, available);
  return button;
}

// The chooser alone: the tag of the button chosen, -1 when it was closed.
static int run_share_panel(AppDelegate *app) {
  GtkWidget *dialog = TAVShare_newDialog(app, _("Share"), false);
  GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget *label = gtk_label_new(_("How would you like to share your animation?"));
  gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 8);

  bool youtube = TAVShare_youtubeAvailable(), creatubbles = TAVShare_creatubblesAvailable();
  choice_button(dialog, "share-export", _("_Export and Open Movie"),
                _("Export the movie into the project folder and open it"), SHARE_TAG_EXPORT, true);
  choice_button(dialog, "share-youtube", youtube ? _("Upload to _YouTube") : _("YouTube (not set up)"),
                youtube ? _("Export the movie and upload it to YouTube")
                        : _("YouTube uploads are not set up in this copy of DAX Animation"),
                SHARE_TAG_YOUTUBE, youtube);
  choice_button(dialog, "share-creatubbles", creatubbles ? _("Share to _Creatubbles") : _("Creatubbles (not set up)"),
                creatubbles ? _("Export the movie and publish it on Creatubbles")
                            : _("Creatubbles is not set up in this copy of DAX Animation"),
                SHARE_TAG_CREATUBBLES, creatubbles);
  gtk_widget_show_all(dialog);
  int response = TAVShell_runDialog(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // The close box (and Escape) end the panel with -1.
  return response == SHARE_TAG_YOUTUBE || response == SHARE_TAG_EXPORT || response == SHARE_TAG_CREATUBBLES
             ? response : -1;
}

void displayShareDialog(AppDelegate *app) {
  if (!app->doc.project) return;
  int tag = run_share_panel(app);
  int command = command_for_tag(tag);
  if (!command) return;
  if (app->doc.project->imageCount < 20) {
    TAVShare_alert(app, NULL, GTK_MESSAGE_WARNING, "Please add at least 20 frames to the project before sharing!",
                   "OK");
    return;
  }
  TAVNSView_makeCurrent(app->view);
  menuSwitch(&app->doc, command);
}
