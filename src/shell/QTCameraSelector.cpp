// The camera chooser and the camera's hooks into the GTK main loop (see QTCameraSelector.h).
#include "shell/QTCameraSelector.h"

#include <libintl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "capture/QTCamera.h"
#include "capture/snapshot.h"
#include "gui/view.h"
#include "media/video_input.h"
#include "project/project.h"
#include "project/project_ops.h"
#include "shell/AppDelegate.h"
#include "shell/View.h"

#define _(text) gettext(text)

// ---- frames to the screen ----

static std::atomic<bool> g_serviceQueued{false};

static gboolean service_camera(gpointer) {
  g_serviceQueued = false;
  AppDelegate *app = AppDelegate_shared();
  if (!app || !app->doc.camera || !app->view) return G_SOURCE_REMOVE;
  TAVNSView_makeCurrent(app->view);
  QTCamera_service(app->doc.camera);
  TAVNSView_update(app->view);
  return G_SOURCE_REMOVE;
}

// Read thread: one idle source at a time is enough, it takes whatever frame is newest.
static void wake_main(void) {
  if (g_serviceQueued.exchange(true)) return;
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, service_camera, nullptr, nullptr);
}

static bool is_node_of(const QTCamera *camera, const char *path) {
  return camera && strcmp(camera->video, path) == 0;
}

static void devices_changed(void *user, const char *path, int added) {
  AppDelegate *app = (AppDelegate *)user;
  QTCamera *camera = app->doc.camera;
  if (!camera) return;
  if (added) {
    if (!is_node_of(camera, path)) return;
    if (app->view) TAVNSView_makeCurrent(app->view);
    QTCamera_reset(camera);
    UpdateOnionskin(&app->doc);
  } else if (is_node_of(camera, path)) {
    QTCamera_disconnected(camera);
  }
  if (app->view) TAVNSView_setNeedsDisplay(app->view);
}

void QTCameraSelector_install(AppDelegate *app) {
  TAVProject_setCameraFactory(QTCamera_factory);
  QTCamera_setWake(wake_main);
  static void *watch = nullptr;
  if (!watch) watch = MEDIA_watchVideoDevices("/dev", devices_changed, app);
}

// ---- the chooser ----

namespace {

struct Entry {
  std::string name;      // shown in the list
  std::string location;  // what the camera opens
};

struct Chooser {
  GtkWidget *dialog = nullptr;
  GtkWidget *popup = nullptr;    // videoDevicePopUp
  GtkWidget *preview = nullptr;  // capturePreviewView
  std::vector<Entry> entries;    // namesToDevicesDictionary, in list order
  int chosen = -1;               // chosenDevice
  // The preview session: its own reader on the highlighted device.
  std::thread reader;
  std::atomic<bool> stop{false};
  const MEDIA_VideoSource *source = nullptr;
  void *handle = nullptr;
  std::mutex lock;               // guards frame
  std::vector<uint8_t> frame;    // newest preview frame, A,R,G,B
  std::atomic<bool> fresh{false};
  guint timer = 0;
  int pictureW = 0, pictureH = 0;  // the preview's picture: the project's shape in the box
};

const int kPreviewW = 320, kPreviewH = 240;

void stop_preview(Chooser *c) {
  if (!c->handle) return;
  c->stop = true;
  c->source->interrupt(c->handle);
  if (c->reader.joinable()) c->reader.join();
  c->source->close(c->handle);
  c->handle = nullptr;
}

void preview_loop(Chooser *c) {
  std::vector<uint8_t> buffer((size_t)c->pictureW * c->pictureH * 4);
  MEDIA_VideoFrame f = {buffer.data(), c->pictureW * 4, c->pictureW, c->pictureH};
  while (!c->stop && c->source->read(c->handle, &f)) {
    std::lock_guard<std::mutex> hold(c->lock);
    c->frame = buffer;
    c->fresh = true;
  }
}

// chooseVideoDevice: preview the highlighted device; one that does not open is not previewed.
void choose_video_device(GtkComboBox *combo, gpointer data) {
  Chooser *c = (Chooser *)data;
  stop_preview(c);
  c->chosen = gtk_combo_box_get_active(combo);
  gtk_image_clear(GTK_IMAGE(c->preview));
  if (c->chosen < 0 || c->chosen >= (int)c->entries.size()) return;
  const char *rest = nullptr;
  c->source = MEDIA_videoSourceFor(c->entries[c->chosen].location.c_str(), &rest);
  if (!c->source) return;
  // The preview shows what a snapshot will hold: the camera's picture at the project's shape
  // (the source crops to it).
  TAVShell_dialogPictureSize(gCurrentCameraResW, gCurrentCameraResH, kPreviewW, kPreviewH, &c->pictureW,
                             &c->pictureH);
  c->handle = c->source->open(rest, c->pictureW, c->pictureH);
  if (!c->handle) return;
  c->stop = false;
  c->reader = std::thread(preview_loop, c);
}

gboolean show_preview(gpointer data) {
  Chooser *c = (Chooser *)data;
  if (!c->fresh.exchange(false)) return G_SOURCE_CONTINUE;
  GdkPixbuf *pixbuf = nullptr;
  {
    std::lock_guard<std::mutex> hold(c->lock);
    if (c->frame.size() == (size_t)c->pictureW * c->pictureH * 4)
      pixbuf = TAVShell_dialogPicture(c->frame.data(), c->pictureW, c->pictureH, kPreviewW, kPreviewH);
  }
  if (!pixbuf) return G_SOURCE_CONTINUE;
  gtk_image_set_from_pixbuf(GTK_IMAGE(c->preview), pixbuf);
  g_object_unref(pixbuf);
  return G_SOURCE_CONTINUE;
}

// The devices to offer: every capture node, and the camera's own source when it is not one
// of them (the test pattern or a movie file), so it can be chosen back.
void build_entries(Chooser *c, const QTCamera *camera) {
  MEDIA_VideoDevice devices[32];
  int n = MEDIA_listVideoDevices("/dev", devices, 32);
  for (int i = 0; i < n; i++) {
    std::string name = devices[i].name;
    for (const Entry &e : c->entries)
      if (e.name == name) name += std::string(" (") + devices[i].path + ")";  // two of a model
    c->entries.push_back({name, devices[i].path});
  }
  if (camera) {
    bool listed = false;
    for (const Entry &e : c->entries) listed |= e.location == camera->video;
    if (!listed) {
      std::string name = !strncmp(camera->video, "testsrc", 7) ? _("Test pattern") : camera->video;
      c->entries.push_back({name, camera->video});
    }
  }
}

}  // namespace

void TAVShell_dialogPictureSize(float shapeW, float shapeH, int boxW, int boxH, int *width, int *height) {
  const TAVRect r = TAVRect_letterbox(TAVRect_create(0, 0, (float)boxW, (float)boxH), shapeW, shapeH);
  *width = std::max(2, (int)lrintf(r.width / 2) * 2);
  *height = std::max(2, (int)lrintf(r.height / 2) * 2);
}

GdkPixbuf *TAVShell_dialogPicture(const unsigned char *argb, int width, int height, int boxW, int boxH) {
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, boxW, boxH);
  gdk_pixbuf_fill(pixbuf, 0x1E1E1EFF);
  unsigned char *dst = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int x0 = (boxW - width) / 2, y0 = (boxH - height) / 2;
  for (int y = 0; y < height && y0 + y < boxH; y++)
    for (int x = 0; x < width && x0 + x < boxW; x++) {
      const unsigned char *s = &argb[(size_t)(y * width + x) * 4];
      unsigned char *d = dst + (y0 + y) * stride + (x0 + x) * 3;
      d[0] = s[1], d[1] = s[2], d[2] = s[3];
    }
  return pixbuf;
}

void selectCamera(AppDelegate *app) {
  QTCamera *camera = app->doc.camera;
  if (!camera) return;
  QTCamera_Close(camera);  // one reader per device at a time

  Chooser c;
  build_entries(&c, camera);
  c.dialog = gtk_dialog_new_with_buttons(_("Select Camera"), GTK_WINDOW(app->application_window),
                                         (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                         _("_Cancel"), GTK_RESPONSE_CANCEL, _("_OK"), GTK_RESPONSE_OK, nullptr);
  GtkWidget *box = gtk_dialog_get_content_area(GTK_DIALOG(c.dialog));
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_set_spacing(GTK_BOX(box), 8);
  c.popup = gtk_combo_box_text_new();
  int current = -1;
  for (size_t i = 0; i < c.entries.size(); i++) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c.popup), c.entries[i].name.c_str());
    if (c.entries[i].location == camera->video) current = (int)i;
  }
  c.preview = gtk_image_new();
  gtk_widget_set_size_request(c.preview, kPreviewW, kPreviewH);
  gtk_box_pack_start(GTK_BOX(box), c.popup, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), c.preview, TRUE, TRUE, 0);
  g_signal_connect(c.popup, "changed", G_CALLBACK(choose_video_device), &c);
  gtk_dialog_set_default_response(GTK_DIALOG(c.dialog), GTK_RESPONSE_OK);
  gtk_widget_show_all(c.dialog);
  c.timer = g_timeout_add(33, show_preview, &c);
  if (current >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(c.popup), current);  // previews it

  int response = TAVShell_runDialog(GTK_DIALOG(c.dialog));
  g_source_remove(c.timer);
  stop_preview(&c);
  int chosen = c.chosen;
  gtk_widget_destroy(c.dialog);

  if (response == GTK_RESPONSE_OK && chosen >= 0 && chosen != current) {
    // A device that does not answer still becomes the camera's; it starts when it can.
    QTCamera_setDevice(camera, c.entries[chosen].location.c_str());
    if (app->view) TAVNSView_makeCurrent(app->view);
    QTCamera_reset(camera);
    QTCamera_Open(camera);
  } else {
    // Cancel, or the same device chosen again: the camera starts again as it was.
    QTCamera_Open(camera);
  }
}
