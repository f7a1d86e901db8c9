// The Creatubbles upload form: title, gallery (an existing one or a new name), creators
// and description; the upload runs with a modal progress window that can cancel it, and
// ends with the offer to open the creation's page.
#include <libintl.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "share/CreatubblesClient.h"
#include "share/share.h"
#include "shell/AppDelegate.h"

// Exports the movie, loads the form's data and then runs the form in a loop until an upload ends
// it or the user logs out or leaves. One CreatubblesUpload on the stack of creatubblesUpload holds
// the state, and the hooks made by make_service reach it by pointer while a request runs. They
// answer the cancel question from progress.cancelled and set closeRequested when a step fails,
// which ends the loop. submit reads the widgets that build_form stored, so the form has to be
// built first.
#define _(s) gettext(s)

// Positive numbers, because GTK's own response codes are negative and the two kinds arrive through
// the same return value.
enum { RESPONSE_UPLOAD = 10, RESPONSE_LOGOUT = 11, RESPONSE_OPEN_CREATION = 12 };

// The hooks keep this object's address, so it must stay in place as long as a service made from it
// is in use.
struct CreatubblesUpload {
  AppDelegate *app;
  TAVShareMovie movie_path;        // the exported movie
  CreatubblesForm form;            // user, galleries, creators and the creators table
  // NULL until the form is built and again once an upload has succeeded; failure alerts then need
  // another parent window.
  GtkWidget *selector_window;      // the form's dialog
  GtkWidget *crtitle, *crgallery, *crdesc, *crcreators;
  TAVShareProgress progress;       // the progress window during loading and submit
  bool closeRequested;             // a failed request ended the sheet
};

static CreatubblesService make_service(CreatubblesUpload *u) {
  CreatubblesService service;
  service.settings = TAVShare_settings();
  service.hooks.progress = [u](double done, double total) {
    // A total of 0, as in the client's check between requests, leaves the text alone and avoids a
    // division by zero. The percentage is cut, not rounded: 2 of 3 bytes shows 66%.
    if (u->progress.window && total > 0 && done >= 0) {
      char detail[32];
      snprintf(detail, sizeof detail, "%d%%", (int)(done / total * 100.0));
      TAVShareProgress_setDetail(&u->progress, detail);
    }
    // Comes before the flag is read, so a cancel handled during this call already counts in its
    // return value.
    TAVShare_pump();
    return u->progress.cancelled;
  };
  service.failed = [u](const std::string &message) {
    // The progress window comes first because it lies over the form while requests run; with
    // neither window the alert gets no parent from here.
    GtkWindow *parent = u->progress.window ? GTK_WINDOW(u->progress.window)
                        : u->selector_window ? GTK_WINDOW(u->selector_window) : NULL;
    TAVShare_alert(u->app, parent, GTK_MESSAGE_WARNING, message.c_str(), "OK");
    u->closeRequested = true;
  };
  return service;
}

// The model is a flat list, so the first index of each path is the row number. It matches the
// index in form.creators, as the list was filled in that order. The caller's result is empty when
// nothing is selected.
static std::vector<int> selected_rows(GtkWidget *tree) {
  std::vector<int> rows;
  GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
  GList *paths = gtk_tree_selection_get_selected_rows(sel, NULL);
  for (GList *p = paths; p; p = p->next) {
    gint *idx = gtk_tree_path_get_indices((GtkTreePath *)p->data);
    if (idx) rows.push_back(idx[0]);
  }
  g_list_free_full(paths, (GDestroyNotify)gtk_tree_path_free);
  return rows;
}

// submit: true when the sheet ends (success, or a failed request).
static bool submit(CreatubblesUpload *u) {
  CreatubblesUploadInput in;
  in.title = gtk_entry_get_text(GTK_ENTRY(u->crtitle));
  // The combo box's inner entry holds picked and typed names alike; Creatubbles_galleryChoice
  // later tells them apart.
  in.galleryText = gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(u->crgallery))));
  in.description = gtk_entry_get_text(GTK_ENTRY(u->crdesc));
  in.selectedRows = selected_rows(u->crcreators);
  in.movie = u->movie_path;

  TAVShareProgress_open(&u->progress, GTK_WINDOW(u->selector_window), _("Uploading to Creatubbles"));
  TAVShareProgress_setText(&u->progress, _("Creating Creation..."));
  CreatubblesService service = make_service(u);
  CreatubblesUploadUI ui;
  // The client passes its status texts untranslated, and they are looked up here at run time.
  ui.setStatus = [u](const char *text) { TAVShareProgress_setText(&u->progress, _(text)); };
  ui.advance = [u](double d) { TAVShareProgress_advance(&u->progress, d); };
  CreatubblesUploadOutcome out = Creatubbles_upload(&service, u->form, in, ui);
  // Closed before any of the alerts below, which are placed over the form or the main window.
  TAVShareProgress_close(&u->progress);

  if (out.result == CTB_CANCELLED) {
    TAVShare_alert(u->app, GTK_WINDOW(u->selector_window), GTK_MESSAGE_INFO,
                   Creatubbles_cancelNote(out).c_str(), "OK");
    // False keeps the form open with its entries after a cancel, unless a failed step has set
    // closeRequested.
    return false;
  }
  if (out.result != CTB_UPLOADED) return true;  // the step's message has been shown

  gtk_widget_hide(u->selector_window);
  // "OK" is the default; "Open Creation" the alternate beside it.
  GtkWidget *alert = gtk_message_dialog_new(TAVShare_mainWindow(u->app), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_NONE, "%s", _("Video successfully uploaded to Creatubbles."));
  gtk_window_set_title(GTK_WINDOW(alert), _("DAX Animation"));
  gtk_dialog_add_button(GTK_DIALOG(alert), _("Open Creation"), RESPONSE_OPEN_CREATION);
  gtk_dialog_add_button(GTK_DIALOG(alert), _("OK"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
  int answer = TAVShell_runDialog(GTK_DIALOG(alert));
  gtk_widget_destroy(alert);
  if (answer == RESPONSE_OPEN_CREATION) {
    u->selector_window = NULL;  // ended: a failure alert goes over the main window
    // The same service can be used again because a successful upload leaves its cancelled flag
    // unset, so a failure here is still shown.
    std::string url = Creatubbles_landingURL(&service, out.creationId);
    if (!url.empty()) TAVShare_openWebPage(url);
  }
  return true;
}

// Needs the loaded form data and leaves the input widgets in u for submit. The dialog is returned,
// and the caller destroys it.
static GtkWidget *build_form(CreatubblesUpload *u) {
  GtkWidget *d = TAVShare_newDialog(u->app, _("Share to Creatubbles"), true);
  gtk_window_set_default_size(GTK_WINDOW(d), 440, -1);
  GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(d));
  GtkWidget *grid = TAVShare_newFormGrid();
  u->crtitle = TAVShare_formRow(grid, 0, _("Title:"), gtk_entry_new());
  gtk_widget_set_name(u->crtitle, "cr-title");
  u->crgallery = TAVShare_formRow(grid, 1, _("Gallery:"), gtk_combo_box_text_new_with_entry());
  gtk_widget_set_name(u->crgallery, "cr-gallery");
  for (const auto &g : u->form.galleries)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(u->crgallery), g.first.c_str());
  gtk_entry_set_placeholder_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(u->crgallery))),
                                 _("none, or pick one, or type a new name"));

  GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
  for (size_t r = 0; r < u->form.creatorsTable.numberOfRows(); r++) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, u->form.creatorsTable.objectValue(r).c_str(), -1);
  }
  u->crcreators = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // The tree view holds its own reference, so dropping this one lets the list go away together
  // with the view.
  g_object_unref(store);
  gtk_widget_set_name(u->crcreators, "cr-creators");
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(u->crcreators), FALSE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(u->crcreators),
                              gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, NULL));
  // Several creators may be picked; Creatubbles_creatorIds joins their ids.
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(u->crcreators)), GTK_SELECTION_MULTIPLE);
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(u->crcreators)));
  GtkWidget *scroll = gtk_scrolled_window_new(NULL, NULL);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scroll, -1, 110);
  gtk_container_add(GTK_CONTAINER(scroll), u->crcreators);
  TAVShare_formRow(grid, 2, _("Creators:"), scroll);
  u->crdesc = TAVShare_formRow(grid, 3, _("Description:"), gtk_entry_new());
  gtk_widget_set_name(u->crdesc, "cr-description");
  gtk_box_pack_start(GTK_BOX(area), grid, TRUE, TRUE, 0);

  gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(d), _("_Log Out"), RESPONSE_LOGOUT), "cr-logout");
  gtk_dialog_add_button(GTK_DIALOG(d), _("_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(d), _("_Upload"), RESPONSE_UPLOAD), "cr-upload");
  gtk_dialog_set_default_response(GTK_DIALOG(d), RESPONSE_UPLOAD);
  gtk_widget_show_all(d);
  // Repeated after the widgets are shown, so that the form opens with no creator selected; an
  // upload then falls back to the user's own id.
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(u->crcreators)));
  return d;
}

void creatubblesUpload(AppDelegate *app) {
  if (!app->doc.project) return;
  if (!TAVShare_creatubblesAvailable()) {
    TAVShare_alert(app, NULL, GTK_MESSAGE_INFO, "Creatubbles is not set up in this copy of DAX Animation.", "OK");
    return;
  }
  TAVShareMovie path;
  // A failed export ends here, before the modal state is entered, so there is nothing to undo.
  if (!TAVShare_exportForUpload(app, &path)) return;
  CreatubblesUpload u;
  u.app = app;
  u.movie_path = path;
  u.selector_window = NULL;
  u.closeRequested = false;

  // Paired with TAVShell_leaveModal at the end. The code between has no return, and a new early
  // exit would have to leave the modal state too.
  TAVShell_enterModal();
  // Loading the form: the progress window keeps the main window from taking input.
  TAVShareProgress_open(&u.progress, TAVShare_mainWindow(app), _("Creatubbles"));
  TAVShareProgress_setText(&u.progress, _("Connecting to Creatubbles..."));
  // Serves only the loading. submit makes its own for each attempt, so an earlier cancel does not
  // carry over.
  CreatubblesService service = make_service(&u);
  int loaded = Creatubbles_loadForm(&service, &u.form);
  TAVShareProgress_close(&u.progress);
  // The flag is tested as well, because a cancel may come after the last request has already
  // succeeded. It is read after the progress window is closed.
  if (loaded && !u.progress.cancelled) {
    GtkWidget *dialog = build_form(&u);
    // The local pointer is kept for the destroy below, since submit may set selector_window to
    // NULL.
    u.selector_window = dialog;
    while (!u.closeRequested) {
      int response = TAVShell_runDialog(GTK_DIALOG(dialog));
      if (response == RESPONSE_UPLOAD) {
        if (submit(&u)) break;
      } else if (response == RESPONSE_LOGOUT) {
        // Ends the session's sign-in for the other dialogs too, as they share the token.
        CreatubblesAuth_unset_access_token();
        break;
      } else {
        break;
      }
    }
    gtk_widget_destroy(dialog);
  }
  TAVShell_leaveModal();
}
