// The preferences panel: the tab switches, the default tab, mute while recording,
// primary colours, append mode, the frames of a short play, and the workspace reset.
// Nothing applies until OK.
#include <libintl.h>

#include "settings/Settings.h"
#include "shell/AppDelegate.h"
#include "shell/View.h"

// Runs one modal dialog over the document's preferences. ShowPreferences builds the widgets on
// first use, fills them from the document at a showing and runs the dialog; the button handlers
// then do the work before they end it. They all share gPanel, so the widgets have to outlive a
// showing: the window is hidden, not destroyed. OK reads the controls into a copy of the
// preferences and hands that to the document, while Cancel leaves the document alone. The
// workspace reset acts on its own click, apart from both.
#define _(s) gettext(s)

typedef struct PreferencePanel {
  GtkWidget *window;
  // Index i goes with kBits[i] in on_ok and ShowPreferences and, for 0..3, with defaultTab[i], so
  // a change of order has to be made in all of them.
  GtkWidget *enable[5];     // tags 2..6: capture, audio, time-lapse, manager, frame editor
  GtkWidget *defaultTab[4]; // tag 7: rows 0..3 for tabs 1..4
  GtkWidget *mute;          // tag 10
  GtkWidget *primary;       // tag 11
  GtkWidget *append;        // tag 12
  GtkWidget *shortPlay;     // frames of a short play, 1..50
  int primaryState;         // tag 11 keeps its state between showings
  AppDelegate *app;
} PreferencePanel;

// Static storage starts zeroed, and ShowPreferences relies on it: a null window means the panel
// has not been built.
static PreferencePanel gPanel;

static int selected_row(void) {
  for (int i = 0; i < 4; i++)
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(gPanel.defaultTab[i]))) return i;
  return 0;
}

// The default tab's box is on and cannot be switched off.
static void lock_default_tab(int row) {
  // All boxes are freed first, or the one locked for the previous default would stay greyed out.
  // The row is 0..3, so the frame editor's box at index 4 is not one that gets locked.
  for (int i = 0; i < 5; i++) gtk_widget_set_sensitive(gPanel.enable[i], TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.enable[row]), TRUE);
  gtk_widget_set_sensitive(gPanel.enable[row], FALSE);
}

// A change of row emits "toggled" twice, from the button going off and from the one coming on;
// only the latter may move the lock.
static void on_default_tab(GtkToggleButton *button, gpointer user) {
  if (gtk_toggle_button_get_active(button)) lock_default_tab(selected_row());
}

static void on_ok(GtkButton *button, gpointer user) {
  // What the panel does not show (looping) stays as it is.
  TAVPreferences prefs = gPanel.app->doc.preferences;
  // Rows count from 0 and stored tabs from 1: the third radio button is row 2 and is stored as 3.
  prefs.defaultTab = selected_row() + 1;
  static const int kBits[5] = {TAV_TAB_SNAPSHOT, TAV_TAB_AUDIO, TAV_TAB_TIMELAPSE, TAV_TAB_MANAGER,
                               TAV_TAB_FRAME_EDIT};
  // Built up from zero so that a cleared box drops its bit. Greying a box does not change its
  // check mark, so the locked one is read like the others.
  prefs.enabledTabs = 0;
  for (int i = 0; i < 5; i++)
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(gPanel.enable[i]))) prefs.enabledTabs |= kBits[i];
  prefs.muteWhileRecord = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(gPanel.mute)) ? 1 : 0;
  prefs.primaryColors = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(gPanel.primary)) ? 1 : 0;
  prefs.appendMode = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(gPanel.append)) ? 1 : 0;
  // Typed text may not have become the spin button's value yet; this parses it before the value is
  // read.
  gtk_spin_button_update(GTK_SPIN_BUTTON(gPanel.shortPlay));
  prefs.shortPlayFrames = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(gPanel.shortPlay));
  gPanel.primaryState = prefs.primaryColors;
  TAVNSView_makeCurrent(gPanel.app->view);
  TAVDocument_changeINIFile(&gPanel.app->doc, prefs);
  TAVNSView_setNeedsDisplay(gPanel.app->view);
  // The response only ends the modal run. ShowPreferences ignores its number, which is why Cancel
  // can send the same one.
  gtk_dialog_response(GTK_DIALOG(gPanel.window), 1);
}

static void on_cancel(GtkButton *button, gpointer user) {
  // ShowPreferences does not refill this box, so an abandoned change is taken back here, to the
  // state at the last OK. The other controls are refilled at the next showing.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.primary), gPanel.primaryState);
  gtk_dialog_response(GTK_DIALOG(gPanel.window), 1);
}

// Touches only the widgets: OK is still needed to store the result.
static void on_restore(GtkButton *button, gpointer user) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.defaultTab[0]), TRUE);
  // When row 0 was already chosen, the call above emits no signal and on_default_tab does not run,
  // so the lock is set directly. This also checks box 0, hence the loop from 1.
  lock_default_tab(0);
  for (int i = 1; i < 5; i++) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.enable[i]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.mute), FALSE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.append), TRUE);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(gPanel.shortPlay), TAV_SHORT_PLAY_DEFAULT);
}

static void on_reset_workspace(GtkButton *button, gpointer user) {
  // Takes effect at once; a later Cancel does not undo it.
  Settings::sharedManager().changeWorkspace();
  TAVShell_alert(GTK_WINDOW(gPanel.window), GTK_MESSAGE_INFO, _("Workspace Reset"),
                 _("Your workspace has been reset, the next time you open you will be prompted to "
                   "select a workspace."),
                 _("OK"), 1, NULL);
}

static void build_panel(AppDelegate *app) {
  GtkWidget *dialog = gtk_dialog_new();
  gPanel.window = dialog;
  gPanel.app = app;
  gtk_window_set_title(GTK_WINDOW(dialog), _("Preferences"));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  // Closing the window must not destroy it, because gPanel keeps pointers to its widgets for the
  // next showing.
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), NULL);
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 8);

  GtkWidget *grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(grid), 24);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  GtkWidget *tabsLabel = gtk_label_new(_("Enabled tabs"));
  GtkWidget *defaultLabel = gtk_label_new(_("Default tab"));
  gtk_widget_set_halign(tabsLabel, GTK_ALIGN_START);
  gtk_widget_set_halign(defaultLabel, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(grid), tabsLabel, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), defaultLabel, 1, 0, 1, 1);
  static const char *kTabs[5] = {"Capture", "Audio", "Time-lapse", "Timeline Manager", "Frame Editor"};
  static const char *kEnable[5] = {"_Capture", "_Audio", "_Time-lapse", "Time_line Manager", "_Frame Editor"};
  for (int i = 0; i < 5; i++) {
    // Grid row i + 1 leaves row 0 to the headings and puts each of the first four boxes beside its
    // own radio button.
    gPanel.enable[i] = gtk_check_button_new_with_mnemonic(_(kEnable[i]));
    gtk_grid_attach(GTK_GRID(grid), gPanel.enable[i], 0, i + 1, 1, 1);
  }
  // NULL starts a new group; each button then joins the list returned for the one before, which
  // makes the choices exclusive.
  GSList *group = NULL;
  for (int i = 0; i < 4; i++) {
    gPanel.defaultTab[i] = gtk_radio_button_new_with_label(group, _(kTabs[i]));
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(gPanel.defaultTab[i]));
    g_signal_connect(gPanel.defaultTab[i], "toggled", G_CALLBACK(on_default_tab), NULL);
    gtk_grid_attach(GTK_GRID(grid), gPanel.defaultTab[i], 1, i + 1, 1, 1);
  }
  gtk_box_pack_start(GTK_BOX(content), grid, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 4);
  gPanel.mute = gtk_check_button_new_with_mnemonic(_("_Mute the movie while recording audio"));
  gPanel.primary = gtk_check_button_new_with_mnemonic(_("Use _primary colours"));
  gPanel.append = gtk_check_button_new_with_mnemonic(_("Add new frames at the _end of the project"));
  gtk_box_pack_start(GTK_BOX(content), gPanel.mute, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), gPanel.primary, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), gPanel.append, FALSE, FALSE, 0);
  GtkWidget *shortRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget *shortLabel = gtk_label_new_with_mnemonic(_("Frames in a _short play:"));
  gPanel.shortPlay = gtk_spin_button_new_with_range(TAV_SHORT_PLAY_MIN, TAV_SHORT_PLAY_MAX, 1);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(gPanel.shortPlay), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(shortLabel), gPanel.shortPlay);
  gtk_widget_set_name(gPanel.shortPlay, "short-play-frames");
  gtk_box_pack_start(GTK_BOX(shortRow), shortLabel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(shortRow), gPanel.shortPlay, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), shortRow, FALSE, FALSE, 0);
  GtkWidget *reset = gtk_button_new_with_mnemonic(_("Reset _Workspace…"));
  gtk_widget_set_halign(reset, GTK_ALIGN_START);
  g_signal_connect(reset, "clicked", G_CALLBACK(on_reset_workspace), NULL);
  gtk_box_pack_start(GTK_BOX(content), reset, FALSE, FALSE, 4);

  GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget *restore = gtk_button_new_with_mnemonic(_("_Restore Defaults"));
  GtkWidget *cancel = gtk_button_new_with_mnemonic(_("Ca_ncel"));
  GtkWidget *ok = gtk_button_new_with_mnemonic(_("_OK"));
  g_signal_connect(restore, "clicked", G_CALLBACK(on_restore), NULL);
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel), NULL);
  g_signal_connect(ok, "clicked", G_CALLBACK(on_ok), NULL);
  gtk_box_pack_start(GTK_BOX(buttons), restore, FALSE, FALSE, 0);
  // pack_end fills from the right edge inwards, so OK, packed first, ends up to the right of
  // Cancel.
  gtk_box_pack_end(GTK_BOX(buttons), ok, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(buttons), cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), buttons, FALSE, FALSE, 4);
  // GTK wants the button inside its window and allowed to be the default before it can grab that
  // role.
  gtk_widget_set_can_default(ok, TRUE);
  gtk_widget_grab_default(ok);
  // Shows the contents only; the dialog itself stays hidden until it is run.
  gtk_widget_show_all(content);
}

void ShowPreferences(AppDelegate *app) {
  if (app->preferencesOpen || TAVShell_modalDepth() > 0) return;
  if (!gPanel.window) build_panel(app);
  if (app->application_window)
    gtk_window_set_transient_for(GTK_WINDOW(gPanel.window), GTK_WINDOW(app->application_window));
  TAVPreferences *prefs = &app->doc.preferences;
  static const int kBits[5] = {TAV_TAB_SNAPSHOT, TAV_TAB_AUDIO, TAV_TAB_TIMELAPSE, TAV_TAB_MANAGER,
                               TAV_TAB_FRAME_EDIT};
  for (int i = 0; i < 5; i++) {
    gtk_widget_set_sensitive(gPanel.enable[i], TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.enable[i]), (prefs->enabledTabs & kBits[i]) != 0);
  }
  // A stored tab outside 1..4 falls back to the first row: 4 gives row 3, while 0 or 5 gives row
  // 0.
  int row = prefs->defaultTab >= 1 && prefs->defaultTab <= 4 ? prefs->defaultTab - 1 : 0;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.defaultTab[row]), TRUE);
  // Needed when this row was already active, since no "toggled" signal then arrives to lock its
  // box.
  gtk_widget_set_sensitive(gPanel.enable[row], FALSE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.mute), prefs->muteWhileRecord != 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gPanel.append), prefs->appendMode != 0);
  // GTK clamps the value to the spin button's range.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(gPanel.shortPlay), prefs->shortPlayFrames);
  // Set for the whole modal run, so a second request meanwhile returns at the top.
  app->preferencesOpen = 1;
  TAVShell_runDialog(GTK_DIALOG(gPanel.window));
  gtk_widget_hide(gPanel.window);
  app->preferencesOpen = 0;
}
