// The Creatubbles sign-in dialog: user name and password, a link to registration, and,
// for the purpose "upload", the upload form once signed in.
#include <libintl.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "share/CreatubblesClient.h"
#include "share/share.h"
#include "shell/AppDelegate.h"

// Runs the sign-in dialog as a modal loop that ends on success, on cancelling or closing, or when
// a request reports failure. creatubblesAuth keeps the dialog state on its stack and passes it by
// pointer to submit and register_user, which each build a short-lived service whose callbacks use
// that state. A successful submit stores the access token, which creatubblesHasAccessToken later
// tests. The upload form opens only after the dialog is destroyed and the modal state is left.
#define _(s) gettext(s)

// Positive values stay clear of GTK's own response ids, which are negative.
enum { RESPONSE_SIGN_IN = 10, RESPONSE_REGISTER = 11 };

struct CreatubblesAuth {
  AppDelegate *app;
  std::string select;              // what to do once signed in ("upload")
  GtkWidget *selector_window;      // the dialog
  GtkWidget *ct_user_field, *ct_password_field;
  bool closeRequested;             // a failed request ended the sheet
};

// Tests only that a token is stored; the service is not asked whether it still accepts it.
bool creatubblesHasAccessToken(void) { return !CreatubblesAuth_access_token().empty(); }

// The failure callback captures the pointer, so the returned service must not outlive the
// CreatubblesAuth it was made from.
static CreatubblesService make_service(CreatubblesAuth *a) {
  CreatubblesService service;
  service.settings = TAVShare_settings();
  service.hooks.progress = [](double, double) {
    TAVShare_pump();
    return false;
  };
  service.failed = [a](const std::string &message) {
    TAVShare_alert(a->app, GTK_WINDOW(a->selector_window), GTK_MESSAGE_WARNING, message.c_str(), "OK");
    // Only sets a flag: the dialog loop checks it once the current response has been handled, so
    // the widgets stay alive while the request unwinds.
    a->closeRequested = true;
  };
  return service;
}

// submit: true when signed in (the sheet then ends).
static bool submit(CreatubblesAuth *a) {
  std::string user = gtk_entry_get_text(GTK_ENTRY(a->ct_user_field));
  std::string password = gtk_entry_get_text(GTK_ENTRY(a->ct_password_field));
  GtkWindow *win = GTK_WINDOW(a->selector_window);
  // Checked before a service is built, so an empty field costs no request. Blanks are not trimmed:
  // a single space counts as filled in.
  if (user.empty() || password.empty()) {
    TAVShare_alert(a->app, win, GTK_MESSAGE_WARNING, "Empty Fields.", "OK");
    return false;
  }
  CreatubblesService service = make_service(a);
  gtk_widget_set_sensitive(a->selector_window, FALSE);  // no second sign-in while this one runs
  std::string token = Creatubbles_signIn(&service, user, password);
  std::fill(password.begin(), password.end(), '\0');
  // Restored before the token is examined, because a rejected sign-in returns to this same dialog
  // and the user must be able to type again.
  gtk_widget_set_sensitive(a->selector_window, TRUE);
  if (token.empty()) {
    TAVShare_alert(a->app, win, GTK_MESSAGE_WARNING,
                   "The username and password entered do not match. Please try again", "OK");
    return false;
  }
  CreatubblesAuth_set_access_token(token);
  std::fill(token.begin(), token.end(), '\0');
  return true;
}

static void register_user(CreatubblesAuth *a) {
  CreatubblesService service = make_service(a);
  std::string url = Creatubbles_registrationURL(&service);
  // An empty address opens nothing. The dialog stays up after registration unless the failure
  // callback has set closeRequested.
  if (!url.empty()) TAVShare_openWebPage(url);
}

void creatubblesAuth(AppDelegate *app, const char *purpose) {
  if (!TAVShare_creatubblesAvailable()) {
    TAVShare_alert(app, NULL, GTK_MESSAGE_INFO, "Creatubbles is not set up in this copy of DAX Animation.", "OK");
    return;
  }
  CreatubblesAuth a = {};
  a.app = app;
  // A null purpose becomes an empty string, as std::string cannot be built from a null pointer;
  // the dialog then just signs in.
  a.select = purpose ? purpose : "";
  GtkWidget *d = TAVShare_newDialog(app, _("Sign in to Creatubbles"), false);
  a.selector_window = d;
  GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(d));
  GtkWidget *grid = TAVShare_newFormGrid();
  a.ct_user_field = gtk_entry_new();
  gtk_widget_set_name(a.ct_user_field, "ct-user");
  a.ct_password_field = gtk_entry_new();
  gtk_widget_set_name(a.ct_password_field, "ct-password");
  gtk_entry_set_visibility(GTK_ENTRY(a.ct_password_field), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(a.ct_password_field), GTK_INPUT_PURPOSE_PASSWORD);
  // Enter in the password field triggers the window's default response, which is set to Sign In
  // below.
  gtk_entry_set_activates_default(GTK_ENTRY(a.ct_password_field), TRUE);
  gtk_widget_set_size_request(a.ct_user_field, 240, -1);
  TAVShare_formRow(grid, 0, _("User name or email:"), a.ct_user_field);
  TAVShare_formRow(grid, 1, _("Password:"), a.ct_password_field);
  gtk_box_pack_start(GTK_BOX(area), grid, TRUE, TRUE, 0);
  gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(d), _("_Register..."), RESPONSE_REGISTER), "ct-register");
  gtk_dialog_add_button(GTK_DIALOG(d), _("_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(d), _("_Sign In"), RESPONSE_SIGN_IN), "ct-sign-in");
  gtk_dialog_set_default_response(GTK_DIALOG(d), RESPONSE_SIGN_IN);
  gtk_widget_show_all(d);

  bool signedIn = false;
  TAVShell_enterModal();
  // A rejected password leaves closeRequested false, so the dialog runs again with the typed text
  // still in place. Cancel and closing the window both reach the last branch and leave the loop.
  while (!a.closeRequested) {
    int response = TAVShell_runDialog(GTK_DIALOG(d));
    if (response == RESPONSE_SIGN_IN) {
      if (submit(&a)) {
        signedIn = true;
        break;
      }
    } else if (response == RESPONSE_REGISTER) {
      register_user(&a);
    } else {
      break;
    }
  }
  // Clear what was typed before the widgets go.
  gtk_entry_set_text(GTK_ENTRY(a.ct_password_field), "");
  // The widget pointers in a dangle from here on; only a.select is read afterwards.
  gtk_widget_destroy(d);
  TAVShell_leaveModal();
  // Comes after TAVShell_leaveModal so that the upload form does not start inside this dialog's
  // modal state. Any purpose other than "upload" ends with the stored token.
  if (signedIn && a.select == "upload") creatubblesUpload(app);
}
