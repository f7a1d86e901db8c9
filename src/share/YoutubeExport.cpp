// The YouTube upload form: sign in with Google, then title, tags, description and the
// private box; the upload shows its status and can be cancelled; on success the video's
// page opens in the browser.
#include <libintl.h>
#include <stdio.h>

#include <string>

#include "share/ShareSession.h"
#include "share/YoutubeClient.h"
#include "share/share.h"
#include "shell/AppDelegate.h"

// Runs the YouTube upload form as a loop around one dialog: each response either starts a sign-in,
// starts an upload, or ends the loop. The form's state sits on the caller's stack and is shared by
// pointer with the signal handlers and the progress hooks. Sign-in and upload run between two
// dialog runs and pump events themselves, so a click on Cancel only raises a flag that the next
// progress call hands back to the client code. The access token lives in the session rather than
// in the form, so a later form finds the user still signed in.
#define _(s) gettext(s)

// Positive codes, because GTK's own responses such as GTK_RESPONSE_CANCEL are negative and so
// can't collide with them.
enum { RESPONSE_SIGN_IN = 10, RESPONSE_UPLOAD = 11 };

// One form's widgets and state. The handlers and hooks keep its bare address, so it must outlive
// both the window and the running work.
struct YoutubeExport {
  AppDelegate *app;
  TAVShareMovie movie_path;          // the exported movie to upload
  GtkWidget *share_window;           // the form's dialog
  GtkWidget *youtube_signin;         // "Sign in with Google"
  GtkWidget *youtube_account;        // who is signed in
  GtkWidget *youtube_title, *youtube_tags, *youtube_description;
  GtkWidget *youtube_isPrivate;      // check box
  GtkWidget *youtube_progress_label; // status text; hidden until an upload starts
  GtkWidget *youtube_progress_spinner;
  GtkWidget *upload_button;
  bool busy;                         // a sign-in or an upload is running
  bool cancelled;                    // Cancel or the close box during it
  int lastPercent;                   // last percentage logged
};

// Pumps events after the change so that the text is drawn even if blocking work follows. Other
// handlers, Cancel's among them, can run inside this call.
static void set_status(YoutubeExport *f, const char *text) {
  gtk_label_set_text(GTK_LABEL(f->youtube_progress_label), text);
  gtk_widget_show(f->youtube_progress_label);
  TAVShare_pump();
}

static void show_spinner(YoutubeExport *f, bool on) {
  if (on) {
    gtk_widget_show(f->youtube_progress_spinner);
    gtk_spinner_start(GTK_SPINNER(f->youtube_progress_spinner));
  } else {
    gtk_spinner_stop(GTK_SPINNER(f->youtube_progress_spinner));
    gtk_widget_hide(f->youtube_progress_spinner);
  }
}

static void set_fields_enabled(YoutubeExport *f, bool on) {
  // Both start buttons are in the list, so no second sign-in or upload can begin during the first.
  // Cancel is left out and stays clickable.
  GtkWidget *fields[] = {f->youtube_title, f->youtube_tags, f->youtube_description, f->youtube_isPrivate,
                         f->youtube_signin, f->upload_button};
  for (GtkWidget *w : fields) gtk_widget_set_sensitive(w, on);
}

// Judges by the session token alone, so call it after each change of the token.
static void show_account(YoutubeExport *f) {
  bool in = !TAVShare_session().youtubeToken.empty();
  gtk_label_set_text(GTK_LABEL(f->youtube_account), in ? _("Signed in with Google.") : _("Not signed in."));
  gtk_button_set_label(GTK_BUTTON(f->youtube_signin), in ? _("Sign in again") : _("Sign in with Google"));
}

// While a sign-in or an upload runs, Cancel and the close box stop it instead.
static void on_response(GtkDialog *, int response, gpointer user) {
  YoutubeExport *f = (YoutubeExport *)user;
  // When the form is idle this does nothing, and the response simply ends the dialog run.
  if (f->busy && (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT)) f->cancelled = true;
}

// Escape or the close box while a sign-in or an upload runs: the work stops and the form
// stays, to be closed once it has; unhandled, the window would be destroyed under it.
static gboolean on_delete(GtkWidget *, GdkEvent *, gpointer user) {
  YoutubeExport *f = (YoutubeExport *)user;
  if (!f->busy) return FALSE;
  f->cancelled = true;
  // TRUE stops GTK's default handling, so no response follows and the flag has to be set here as
  // well.
  return TRUE;
}

// Builds the hook that both kinds of work call as they go; report is optional and is left out for
// the sign-in.
static TAVShareHooks pumping_hooks(YoutubeExport *f, std::function<void(double, double)> report = nullptr) {
  TAVShareHooks hooks;
  hooks.progress = [f, report](double done, double total) {
    // A total of 0 means the size is unknown, so no percentage could be formed from it.
    if (report && done >= 0 && total > 0) report(done, total);
    // Pumping comes before the flag is read, so a Cancel click handled in this very call stops the
    // work at once.
    TAVShare_pump();
    return f->cancelled;
  };
  return hooks;
}

// The "Sign in with Google" step. true when a token is now held.
static bool sign_in(YoutubeExport *f) {
  f->busy = true;
  f->cancelled = false;
  set_fields_enabled(f, false);
  show_spinner(f, true);
  set_status(f, _("Waiting for you to sign in with Google in your web browser..."));
  YoutubeSignIn r = Youtube_signIn(TAVShare_settings(), pumping_hooks(f));
  show_spinner(f, false);
  gtk_widget_hide(f->youtube_progress_label);
  f->busy = false;
  set_fields_enabled(f, true);
  // A cancelled sign-in matches neither branch: no alert appears, and a token from an earlier
  // sign-in stays, in which case the result is still true.
  if (r.result == YT_SIGNED_IN) {
    TAVShare_session().youtubeToken = r.accessToken;
    // Overwrites the local copy of the token, so that only the session's copy remains of the two.
    std::fill(r.accessToken.begin(), r.accessToken.end(), '\0');
  } else if (r.result == YT_SIGN_IN_FAILED) {
    TAVShare_alert(f->app, GTK_WINDOW(f->share_window), GTK_MESSAGE_WARNING, r.error.c_str(), "Ok");
  }
  show_account(f);
  return !TAVShare_session().youtubeToken.empty();
}

static void forget_token(void) {
  std::string &t = TAVShare_session().youtubeToken;
  // The bytes are overwritten first because clear() only resets the length and may leave the
  // characters in memory.
  std::fill(t.begin(), t.end(), '\0');
  t.clear();
}

static std::string text_of(GtkWidget *entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// tryUpload: true when the video is up and the form should close.
static bool try_upload(YoutubeExport *f) {
  // Must come before the busy state is set up below, since sign_in ends by clearing busy and
  // enabling the fields again.
  if (TAVShare_session().youtubeToken.empty() && !sign_in(f)) {
    set_status(f, _("Please sign in with Google first..."));
    return false;
  }
  show_spinner(f, true);
  set_status(f, _("Collecting data..."));
  set_fields_enabled(f, false);
  f->busy = true;
  f->cancelled = false;
  // No real percentage equals -1, so the first report is always shown, even at 0%.
  f->lastPercent = -1;

  set_status(f, _("Starting YouTube Service..."));
  const TAVShareSettings &settings = TAVShare_settings();
  set_status(f, _("Packaging Movie..."));
  set_status(f, _("Setting data..."));
  YoutubeMetadata meta =
      Youtube_metadata(settings, text_of(f->youtube_title), text_of(f->youtube_tags), text_of(f->youtube_description),
                       gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(f->youtube_isPrivate)));
  YoutubeUpload r = Youtube_upload(settings, TAVShare_session().youtubeToken, meta, f->movie_path,
                                   pumping_hooks(f, [f](double done, double total) {
                                     int percent = 0;
                                     std::string text = Youtube_progressText((uint64_t)done, (uint64_t)total, &percent);
                                     // Many reports share one percentage: if two in a row give 42,
                                     // the second returns here and neither logs nor touches the
                                     // label.
                                     if (percent == f->lastPercent) return;
                                     f->lastPercent = percent;
                                     if (percent < 100) fprintf(stderr, "Uploading Youtube Video %d%%\n", percent);
                                     // No set_status here, because the hook pumps events right
                                     // after this report returns.
                                     gtk_label_set_text(GTK_LABEL(f->youtube_progress_label), _(text.c_str()));
                                   }));

  set_status(f, _("Finished Uploading..."));
  show_spinner(f, false);
  gtk_widget_hide(f->youtube_progress_label);
  f->busy = false;
  GtkWindow *parent = GTK_WINDOW(f->share_window);
  if (r.result == YT_UPLOADED) {
    TAVShare_alert(f->app, parent, GTK_MESSAGE_INFO,
                   "Your video has been uploaded to YouTube, once you click Ok the video will be opened in your browser.",
                   "Ok");
    TAVShare_openWebPage(Youtube_watchURL(settings.youtubeWatchURL, r.videoId));
    // The fields stay disabled on this path, as the caller now destroys the form.
    return true;
  }
  set_fields_enabled(f, true);
  if (r.result == YT_CANCELLED) {
    TAVShare_alert(f->app, parent, GTK_MESSAGE_INFO,
                   "The upload was cancelled. Nothing was published on YouTube.", "Ok");
  } else if (r.result == YT_UNAUTHORIZED) {
    TAVShare_alert(f->app, parent, GTK_MESSAGE_WARNING, "The username or password entered couldn't be authenticated!",
                   "Ok");
    // The refused token goes before the new sign-in. If that one fails too, the session is empty
    // and the next Upload asks again. The upload isn't repeated by itself; the user presses Upload
    // once more.
    forget_token();
    show_account(f);
    sign_in(f);
  } else {
    // YT_FORBIDDEN and YT_FAILED both end here. "%@" is a plain marker replaced by hand, not a
    // printf conversion; a translation without it is shown unchanged.
    std::string text = std::string(_("The upload failed because of the following error from youtube:\n %@"));
    size_t at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, r.message);
    TAVShell_alert(parent, GTK_MESSAGE_WARNING, text.c_str(), NULL, _("Ok"), 1, NULL);
  }
  return false;
}

static void build_form(YoutubeExport *f) {
  f->share_window = TAVShare_newDialog(f->app, _("Upload to YouTube"), true);
  gtk_window_set_default_size(GTK_WINDOW(f->share_window), 460, -1);
  GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(f->share_window));
  GtkWidget *grid = TAVShare_newFormGrid();

  GtkWidget *account = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  f->youtube_account = gtk_label_new("");
  f->youtube_signin = gtk_button_new_with_label("");
  gtk_widget_set_name(f->youtube_signin, "youtube-sign-in");
  // The click becomes a dialog response, so the sign-in runs from the loop in exportToYouTube and
  // not inside the button's handler. The plus sign turns the lambda into the function pointer that
  // G_CALLBACK needs.
  g_signal_connect(f->youtube_signin, "clicked", G_CALLBACK(+[](GtkButton *, gpointer d) {
                     gtk_dialog_response(GTK_DIALOG(d), RESPONSE_SIGN_IN);
                   }), f->share_window);
  gtk_box_pack_start(GTK_BOX(account), f->youtube_signin, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(account), f->youtube_account, FALSE, FALSE, 0);
  gtk_grid_attach(GTK_GRID(grid), account, 1, 0, 1, 1);

  f->youtube_title = TAVShare_formRow(grid, 1, _("Title:"), gtk_entry_new());
  gtk_widget_set_name(f->youtube_title, "youtube-title");
  f->youtube_tags = TAVShare_formRow(grid, 2, _("Tags:"), gtk_entry_new());
  gtk_widget_set_name(f->youtube_tags, "youtube-tags");
  gtk_entry_set_placeholder_text(GTK_ENTRY(f->youtube_tags), _("separated by commas"));
  f->youtube_description = TAVShare_formRow(grid, 3, _("Description:"), gtk_entry_new());
  gtk_widget_set_name(f->youtube_description, "youtube-description");
  // Starts unticked, so the metadata is built with isPrivate false unless the user ticks it.
  f->youtube_isPrivate = gtk_check_button_new_with_label(_("Private video"));
  gtk_widget_set_name(f->youtube_isPrivate, "youtube-private");
  gtk_grid_attach(GTK_GRID(grid), f->youtube_isPrivate, 1, 4, 1, 1);

  GtkWidget *status = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  f->youtube_progress_spinner = gtk_spinner_new();
  f->youtube_progress_label = gtk_label_new("");
  gtk_widget_set_name(f->youtube_progress_label, "youtube-status");
  gtk_box_pack_start(GTK_BOX(status), f->youtube_progress_spinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(status), f->youtube_progress_label, FALSE, FALSE, 0);
  gtk_grid_attach(GTK_GRID(grid), status, 1, 5, 1, 1);
  gtk_box_pack_start(GTK_BOX(area), grid, TRUE, TRUE, 0);

  gtk_dialog_add_button(GTK_DIALOG(f->share_window), _("_Cancel"), GTK_RESPONSE_CANCEL);
  f->upload_button = gtk_dialog_add_button(GTK_DIALOG(f->share_window), _("_Upload"), RESPONSE_UPLOAD);
  gtk_widget_set_name(f->upload_button, "youtube-upload");
  gtk_dialog_set_default_response(GTK_DIALOG(f->share_window), RESPONSE_UPLOAD);
  g_signal_connect(f->share_window, "response", G_CALLBACK(on_response), f);
  g_signal_connect(f->share_window, "delete-event", G_CALLBACK(on_delete), f);
  gtk_widget_show_all(f->share_window);
  // Has to follow show_all, which would make the label and the spinner visible again.
  gtk_widget_hide(f->youtube_progress_label);
  gtk_widget_hide(f->youtube_progress_spinner);
  show_account(f);
  gtk_widget_grab_focus(f->youtube_title);
}

void exportToYouTube(AppDelegate *app) {
  if (!app->doc.project) return;
  if (!TAVShare_youtubeAvailable()) {
    TAVShare_alert(app, NULL, GTK_MESSAGE_INFO, "YouTube uploads are not set up in this copy of DAX Animation.", "OK");
    return;
  }
  TAVShareMovie path;
  if (!TAVShare_exportForUpload(app, &path)) return;
  // Zeroes the flags and pointers; the handlers read busy as soon as they are connected.
  YoutubeExport form = {};
  form.app = app;
  form.movie_path = path;
  // Paired with TAVShell_leaveModal at the end. The early returns all lie above this line; one
  // added below it must leave the modal state first.
  TAVShell_enterModal();  // no timer fires while the sheet is open, even between its runs
  build_form(&form);
  // The same window is run again after a sign-in or a failed upload, so what the user typed is
  // kept.
  while (true) {
    int response = TAVShell_runDialog(GTK_DIALOG(form.share_window));
    if (response == RESPONSE_SIGN_IN) {
      sign_in(&form);
      continue;
    }
    if (response == RESPONSE_UPLOAD) {
      if (try_upload(&form)) break;
      continue;
    }
    break;  // Cancel or the close box
  }
  // The window goes while form still exists, because its handlers hold the address of this local.
  gtk_widget_destroy(form.share_window);
  TAVShell_leaveModal();
}
