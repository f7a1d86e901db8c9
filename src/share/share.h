// The shell's sharing entry points: the share chooser, the YouTube upload and the
// Creatubbles client, each run modally inside the request that asks for it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "share/ShareFiles.h"

struct AppDelegate;

// TAV_REQUEST_SHARE_DIALOG: the chooser of export-and-open, YouTube and Creatubbles.
void displayShareDialog(AppDelegate *app);
// TAV_REQUEST_YOUTUBE: exports the movie and opens the upload form.
void exportToYouTube(AppDelegate *app);
// TAV_REQUEST_CREATUBBLES: the upload form when signed in, else the sign-in first.
bool creatubblesHasAccessToken(void);
void creatubblesUpload(AppDelegate *app);
void creatubblesAuth(AppDelegate *app, const char *purpose);

// Whether a service can be used in this build: false when its client id (and for
// Creatubbles its secret) is not set. The shell greys the menu items that lead to it;
// its entry points, called anyway, say it is not set up instead of failing later.
bool TAVShare_youtubeAvailable(void);
bool TAVShare_creatubblesAvailable(void);

// ---- helpers shared by the sharing dialogs (share_ui.cpp) ----
GtkWindow *TAVShare_mainWindow(AppDelegate *app);
// A modal alert with one button; parent NULL means the main window.
void TAVShare_alert(AppDelegate *app, GtkWindow *parent, GtkMessageType type, const char *text, const char *button);
// Exports the project's preset movie to "<project folder>/<name>.mov" for an upload,
// after the 20-image rule; shows the alerts itself. 0 when there is nothing to upload.
int TAVShare_exportForUpload(AppDelegate *app, TAVShareMovie *movie);
// A modal dialog over the main window, centred on it, with its content framed.
GtkWidget *TAVShare_newDialog(AppDelegate *app, const char *title, bool resizable);
// The two-column grid of a form, and one row of it: a right-aligned label and its field.
GtkWidget *TAVShare_newFormGrid(void);
GtkWidget *TAVShare_formRow(GtkWidget *grid, int row, const char *label, GtkWidget *field);
// Lets GTK draw and handle events (of the modal windows) without blocking.
void TAVShare_pump(void);
// Opens a web page (http or https only) in the default browser.
void TAVShare_openWebPage(const std::string &url);

// The modal progress window of an upload: a status text, a bar and a Cancel button.
struct TAVShareProgress {
  GtkWidget *window = nullptr;    // the window (NULL when closed)
  GtkWidget *text = nullptr;      // status text
  GtkWidget *bar = nullptr;       // determinate bar, 0..100
  double value = 0;               // the bar's value
  bool cancelled = false;         // Cancel was pressed
};
void TAVShareProgress_open(TAVShareProgress *p, GtkWindow *parent, const char *title);
void TAVShareProgress_setText(TAVShareProgress *p, const char *text);
void TAVShareProgress_advance(TAVShareProgress *p, double delta);
// The bar's own text (for example how much of the file has gone).
void TAVShareProgress_setDetail(TAVShareProgress *p, const char *detail);
void TAVShareProgress_close(TAVShareProgress *p);
