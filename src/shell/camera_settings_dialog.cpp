// The camera-settings dialog: the live picture beside the controls the camera itself lists
// (an automatic switch, a slider or a choice each), a line for the camera's refusals, Reset
// and Close. Every change goes to the camera at once and is kept for that camera.
#include <libintl.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "capture/QTCamera.h"
#include "capture/camera_controls.h"
#include "shell/AppDelegate.h"
#include "shell/QTCameraSelector.h"
#include "shell/View.h"

// Builds a modal dialog from the controls the camera reports, one row for each, and keeps its
// whole state in a local of showCameraSettings. Signal handlers and the timer hold pointers into
// that state, so they must be finished before the function returns. A user's change goes through
// set_from_widget to the camera, and show_values then reads the controls back, so the widgets
// follow the camera rather than the input. The picture is refreshed separately, by a timer that
// copies frames from the same camera.
#define _(text) gettext(text)

namespace {

const int kPictureW = 320, kPictureH = 240;

// Each row is allocated on its own, because its address is the signal handlers' user data and must
// not move when the rows vector grows.
struct ControlRow {
  int id = -1;
  GtkWidget *widget = nullptr;  // a check button, a scale or a combo box
  gulong handler = 0;
  struct SettingsDialog *dialog = nullptr;
};

struct SettingsDialog {
  QTCamera *camera = nullptr;
  GtkWidget *window = nullptr;
  GtkWidget *picture = nullptr;
  GtkWidget *message = nullptr;
  std::vector<ControlRow *> rows;
  std::vector<unsigned char> frame;  // the picture at the camera's shape in the box
  int frameW = 0, frameH = 0;
  guint timer = 0;
};

// Indexed by the choice's value. The names are translated where they are used, in make_widget.
const char *kChoiceNames[4] = {"Off", "50 Hz", "60 Hz", "Automatic"};

// The widgets show what the camera reports now; their own handlers stay quiet meanwhile.
void show_values(SettingsDialog *d) {
  MEDIA_VideoControl controls[MEDIA_CONTROL_COUNT];
  const int n = TAVCamera_controls(d->camera, controls, MEDIA_CONTROL_COUNT);
  for (ControlRow *row : d->rows) {
    // Rows are matched by id, not by position; a row whose id is not reported this time keeps its
    // present state.
    for (int i = 0; i < n; ++i) {
      const MEDIA_VideoControl &c = controls[i];
      if (c.id != row->id) continue;
      // Without the block, setting the widget would emit its change signal and run
      // set_from_widget, which calls back into this function and writes to the camera.
      g_signal_handler_block(row->widget, row->handler);
      if (c.type == MEDIA_CONTROL_SWITCH) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(row->widget), c.value != 0);
      } else if (c.type == MEDIA_CONTROL_RANGE) {
        gtk_range_set_value(GTK_RANGE(row->widget), c.value);
      } else {
        // The item ids are the values in decimal, as make_widget appended them: value 2 selects
        // the item with id "2".
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(row->widget), std::to_string(c.value).c_str());
      }
      g_signal_handler_unblock(row->widget, row->handler);
      gtk_widget_set_sensitive(row->widget, !c.inactive);
    }
  }
}

void set_from_widget(ControlRow *row, int value) {
  SettingsDialog *d = row->dialog;
  char message[256] = "";
  if (TAVCamera_setControl(d->camera, row->id, value, message, sizeof message))
    gtk_label_set_text(GTK_LABEL(d->message), "");
  else
    gtk_label_set_text(GTK_LABEL(d->message), _(message));
  // A refused value goes back to the old one; a switch may make its value (in)active.
  show_values(d);
}

void on_switch(GtkToggleButton *button, gpointer data) {
  set_from_widget((ControlRow *)data, gtk_toggle_button_get_active(button) ? 1 : 0);
}
void on_range(GtkRange *range, gpointer data) { set_from_widget((ControlRow *)data, (int)gtk_range_get_value(range)); }
void on_choice(GtkComboBox *combo, gpointer data) {
  // The id is NULL while no item is active, and then nothing is sent.
  const char *id = gtk_combo_box_get_active_id(combo);
  if (id) set_from_widget((ControlRow *)data, atoi(id));
}

// The reset changes the camera behind the widgets, so they have to be read back here; an earlier
// refusal no longer applies and is cleared.
void on_reset(GtkButton *, gpointer data) {
  SettingsDialog *d = (SettingsDialog *)data;
  TAVCamera_resetControls(d->camera);
  gtk_label_set_text(GTK_LABEL(d->message), "");
  show_values(d);
}

gboolean show_picture(gpointer data) {
  SettingsDialog *d = (SettingsDialog *)data;
  // Worked out on every tick, so the buffer follows the camera's size. A 1280 x 720 camera gives
  // 320 x 180 in the box: rows of 1280 bytes, 230400 bytes in all.
  TAVShell_dialogPictureSize((float)d->camera->videoWidth, (float)d->camera->videoHeight, kPictureW, kPictureH,
                             &d->frameW, &d->frameH);
  d->frame.resize((size_t)d->frameW * d->frameH * 4);
  // With no frame copied the last picture stays up and the timer keeps trying.
  if (!QTCamera_copyFrame(d->camera, d->frame.data(), d->frameW * 4, d->frameW, d->frameH)) return G_SOURCE_CONTINUE;
  GdkPixbuf *pixbuf = TAVShell_dialogPicture(d->frame.data(), d->frameW, d->frameH, kPictureW, kPictureH);
  gtk_image_set_from_pixbuf(GTK_IMAGE(d->picture), pixbuf);
  // The image holds its own reference, so ours is dropped on each tick.
  g_object_unref(pixbuf);
  return G_SOURCE_CONTINUE;
}

// Each handler is connected only after the widget has its range or items, so building it sends
// nothing to the camera. The current value comes later, from show_values.
GtkWidget *make_widget(const MEDIA_VideoControl &c, ControlRow *row) {
  GtkWidget *w = nullptr;
  if (c.type == MEDIA_CONTROL_SWITCH) {
    w = gtk_check_button_new();
    row->handler = g_signal_connect(w, "toggled", G_CALLBACK(on_switch), row);
  } else if (c.type == MEDIA_CONTROL_RANGE) {
    // GTK refuses a scale whose step is zero.
    const int step = c.step > 0 ? c.step : 1;
    w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, c.minimum, c.maximum, step);
    // GTK also rounds the value to the digits shown, so the int cast in on_range loses nothing.
    gtk_scale_set_digits(GTK_SCALE(w), 0);
    gtk_scale_set_value_pos(GTK_SCALE(w), GTK_POS_RIGHT);
    const double page = (c.maximum - c.minimum) / 10.0;
    // A page is a tenth of the range but at least one step: 0 to 255 by 1 pages by 25.5, 0 to 5 by
    // 1 pages by 1.
    gtk_range_set_increments(GTK_RANGE(w), step, page > step ? page : step);
    gtk_widget_set_size_request(w, 240, -1);
    row->handler = g_signal_connect(w, "value-changed", G_CALLBACK(on_range), row);
  } else {
    w = gtk_combo_box_text_new();
    for (int v = 0; v < 32; ++v) {
      // Bit v set means value v is offered: choices of 10 (bits 1 and 3) lists "50 Hz" and
      // "Automatic". Values from 4 up have no name and show as numbers.
      if (!(c.choices & (1u << v))) continue;
      const char *name = v < 4 ? _(kChoiceNames[v]) : nullptr;
      const std::string text = name ? name : std::to_string(v);
      gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(w), std::to_string(v).c_str(), text.c_str());
    }
    row->handler = g_signal_connect(w, "changed", G_CALLBACK(on_choice), row);
  }
  gtk_widget_set_name(w, TAVCamera_controlKey(c.id));
  return w;
}

}  // namespace

void showCameraSettings(AppDelegate *app) {
  QTCamera *camera = app->doc.camera;
  if (!camera || TAVShell_modalDepth() > 0) return;
  // Remembered so that the camera is left open or closed as it was found.
  const int wasOpen = QTCamera_isOpen(camera);
  if (!wasOpen) QTCamera_Open(camera);

  SettingsDialog d;
  d.camera = camera;
  d.window = gtk_dialog_new_with_buttons(_("Camera Settings"), GTK_WINDOW(app->application_window),
                                         (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                         _("_Close"), GTK_RESPONSE_CLOSE, nullptr);
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(d.window));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 8);
  GtkWidget *columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  d.picture = gtk_image_new();
  gtk_widget_set_size_request(d.picture, kPictureW, kPictureH);
  gtk_widget_set_valign(d.picture, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(columns), d.picture, FALSE, FALSE, 0);

  GtkWidget *grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  MEDIA_VideoControl controls[MEDIA_CONTROL_COUNT];
  const int n = TAVCamera_controls(camera, controls, MEDIA_CONTROL_COUNT);
  for (int i = 0; i < n; ++i) {
    ControlRow *row = new ControlRow();
    row->id = controls[i].id;
    row->dialog = &d;
    row->widget = make_widget(controls[i], row);
    d.rows.push_back(row);
    // Each label's first letter reaches its control with Alt.
    const std::string text = std::string("_") + _(TAVCamera_controlLabel(row->id));
    GtkWidget *label = gtk_label_new_with_mnemonic(text.c_str());
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), row->widget);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), label, 0, i, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), row->widget, 1, i, 1, 1);
  }
  if (n == 0) gtk_grid_attach(GTK_GRID(grid), gtk_label_new(_("This camera offers no settings.")), 0, 0, 2, 1);
  gtk_box_pack_start(GTK_BOX(columns), grid, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(content), columns, TRUE, TRUE, 0);

  d.message = gtk_label_new("");
  gtk_widget_set_halign(d.message, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(content), d.message, FALSE, FALSE, 0);
  GtkWidget *reset = gtk_button_new_with_mnemonic(_("_Reset"));
  gtk_widget_set_halign(reset, GTK_ALIGN_START);
  gtk_widget_set_sensitive(reset, n > 0);
  g_signal_connect(reset, "clicked", G_CALLBACK(on_reset), &d);
  gtk_box_pack_start(GTK_BOX(content), reset, FALSE, FALSE, 0);

  // Fills in the camera's values before the window is shown.
  show_values(&d);
  gtk_widget_show_all(d.window);
  d.timer = g_timeout_add(40, show_picture, &d);
  TAVShell_runDialog(GTK_DIALOG(d.window));
  // The timer goes first, since show_picture uses the image widget and this function's local
  // state.
  g_source_remove(d.timer);
  gtk_widget_destroy(d.window);
  // Freed only after the widgets are destroyed, because their handlers point to the rows.
  for (ControlRow *row : d.rows) delete row;
  if (!wasOpen) QTCamera_Close(camera);
  if (app->view) TAVNSView_setNeedsDisplay(app->view);
}
