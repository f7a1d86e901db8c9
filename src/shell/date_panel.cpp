// The start-time panel of the time-lapse tab: a calendar for the day and three fields for the
// time of day. It is made once and kept, so it opens on what was last accepted.
#include <libintl.h>
#include <time.h>

#include "shell/AppDelegate.h"
#include "shell/shell_logic.h"

// Builds a modal start-time dialog on first use, keeps its widgets in the AppDelegate and turns
// what the user accepts into the start time of the time-lapse settings. runDatePicker takes a
// snapshot of the widgets, runs the dialog, then either puts the snapshot back or converts the new
// values. The OK button goes through DateAction, which ends the dialog with the accepting
// response. Between two openings the widgets themselves hold the date and time, so hiding the
// panel must not destroy them.
#define _(s) gettext(s)

namespace {

// Responses of this dialog's own buttons. GTK's built-in responses are negative, so closing the
// window can't be mistaken for kOk and counts as a cancel.
enum { kOk = 0, kCancel = 1 };

struct Picked {
  guint year, month, day;  // month 0..11, as the calendar keeps it
  int hour, minute, second;
};

// Fields 0, 1 and 2 are children 0, 2 and 4 of the row, an order fixed by the packing loop in
// build_panel. Freeing the list leaves the widgets alone, as the box owns them.
GtkSpinButton *time_field(AppDelegate *app, int index) {
  GList *kids = gtk_container_get_children(GTK_CONTAINER(app->TimePick));
  GtkWidget *field = GTK_WIDGET(g_list_nth_data(kids, (guint)index * 2));  // fields and ":" alternate
  g_list_free(kids);
  return GTK_SPIN_BUTTON(field);
}

Picked read_pickers(AppDelegate *app) {
  Picked p = {};
  gtk_calendar_get_date(GTK_CALENDAR(app->DatePick), &p.year, &p.month, &p.day);
  p.hour = gtk_spin_button_get_value_as_int(time_field(app, 0));
  p.minute = gtk_spin_button_get_value_as_int(time_field(app, 1));
  p.second = gtk_spin_button_get_value_as_int(time_field(app, 2));
  return p;
}

void set_pickers(AppDelegate *app, const Picked &p) {
  // The month goes first, so that the day is then marked in the month it belongs to.
  gtk_calendar_select_month(GTK_CALENDAR(app->DatePick), p.month, p.year);
  gtk_calendar_select_day(GTK_CALENDAR(app->DatePick), p.day);
  gtk_spin_button_set_value(time_field(app, 0), p.hour);
  gtk_spin_button_set_value(time_field(app, 1), p.minute);
  gtk_spin_button_set_value(time_field(app, 2), p.second);
}

Picked now_picked(void) {
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 2024 arrives as 124. tm_mon already runs 0..11 like the calendar
  // and needs no shift.
  return {(guint)local.tm_year + 1900, (guint)local.tm_mon, (guint)local.tm_mday, local.tm_hour, local.tm_min,
          local.tm_sec};
}

void on_ok(GtkButton *, gpointer user) { DateAction((AppDelegate *)user); }
void on_cancel(GtkButton *, gpointer user) {
  gtk_dialog_response(GTK_DIALOG(((AppDelegate *)user)->DatePanel), kCancel);
}

GtkWidget *number_field(int maximum) {
  GtkWidget *field = gtk_spin_button_new_with_range(0, maximum, 1);
  // Stepping up from the maximum comes round to 0, and down from 0 to the maximum.
  gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(field), TRUE);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(field), TRUE);
  gtk_entry_set_width_chars(GTK_ENTRY(field), 2);
  gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);  // Return means OK
  return field;
}

void build_panel(AppDelegate *app) {
  GtkWindow *parent = app->application_window ? GTK_WINDOW(app->application_window) : NULL;
  app->DatePanel = gtk_dialog_new();
  GtkWindow *window = GTK_WINDOW(app->DatePanel);
  gtk_window_set_title(window, _("Start Time"));
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  if (parent) gtk_window_set_transient_for(window, parent);
  // Closing the panel hides it: it is kept for the next time.
  g_signal_connect(app->DatePanel, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), NULL);

  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(app->DatePanel));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 8);
  GtkWidget *intro = gtk_label_new(_("Take the first snapshot at:"));
  gtk_widget_set_halign(intro, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(content), intro, FALSE, FALSE, 0);

  app->DatePick = gtk_calendar_new();
  gtk_box_pack_start(GTK_BOX(content), app->DatePick, FALSE, FALSE, 0);

  app->TimePick = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  const int maxima[3] = {23, 59, 59};
  for (int i = 0; i < 3; i++) {
    if (i) gtk_box_pack_start(GTK_BOX(app->TimePick), gtk_label_new(":"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(app->TimePick), number_field(maxima[i]), FALSE, FALSE, 0);
  }
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(_("Time:")), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), app->TimePick, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), row, FALSE, FALSE, 0);

  GtkWidget *buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  GtkWidget *cancel = gtk_button_new_with_label(_("Cancel"));
  GtkWidget *ok = gtk_button_new_with_label(_("OK"));
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel), app);
  g_signal_connect(ok, "clicked", G_CALLBACK(on_ok), app);
  gtk_container_add(GTK_CONTAINER(buttons), cancel);
  gtk_container_add(GTK_CONTAINER(buttons), ok);
  gtk_box_pack_start(GTK_BOX(content), buttons, FALSE, FALSE, 4);
  // GTK accepts a widget as the window's default only once it can be a default, so this comes
  // before the next call.
  gtk_widget_set_can_default(ok, TRUE);
  gtk_window_set_default(window, ok);
  gtk_widget_show_all(content);

  // Needs the calendar and the three fields in place. It runs only when the panel is built, so
  // later openings don't jump back to the current time.
  set_pickers(app, now_picked());
}

}  // namespace

void DateAction(AppDelegate *app) {
  if (!app->DatePanel) return;
  // A number still being typed counts.
  for (int i = 0; i < 3; i++) gtk_spin_button_update(time_field(app, i));
  gtk_dialog_response(GTK_DIALOG(app->DatePanel), kOk);
}

void runDatePicker(AppDelegate *app) {
  if (!app->DatePanel) build_panel(app);
  // Taken before the dialog runs, because the user edits the very widgets that hold the last
  // accepted time.
  const Picked before = read_pickers(app);
  int code = TAVShell_runDialog(GTK_DIALOG(app->DatePanel));
  gtk_widget_hide(app->DatePanel);
  if (code != kOk) {
    set_pickers(app, before);
    return;
  }
  const Picked p = read_pickers(app);
  // The calendar's January is 0 and goes out as 1.
  time_t start = TAVShell_localTime((int)p.year, (int)p.month + 1, (int)p.day, p.hour, p.minute, p.second);
  // A time that can't be converted comes back as -1 and is stored as 0.
  app->doc.timelapse.startTime = start == (time_t)-1 ? 0 : (int)start;
}
