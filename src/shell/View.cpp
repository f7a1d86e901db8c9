// The GL host view (see View.h). GTK's GL area keeps its own framebuffer, so the depth
// buffer is asked for explicitly, and the viewport follows the widget's size times its
// scale factor so that HiDPI screens are filled.
#include "shell/View.h"

#include <GL/gl.h>
#include <stdio.h>

#include "document/document.h"
#include "shell/view_input.h"

static gboolean on_render(GtkGLArea *area, GdkGLContext *context, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  if (!view->doc) return TRUE;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(area)) * scale;
  int height = gtk_widget_get_allocated_height(GTK_WIDGET(area)) * scale;
  glViewport(0, 0, width, height);
  // GTK switches the depth test on for areas with a depth buffer; the interface is drawn
  // flat, in painter's order, and only the card-flip transition works in depth (and
  // clears it itself).
  glDisable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  TAVDocument_draw(view->doc);
  glFlush();
  view->framesDrawn++;
  if (view->framesDrawn == 1 && view->firstFrame) view->firstFrame(view->firstFrameUser);
  return TRUE;
}

// GTK gives the size in device pixels, once on realizing and at every change.
static void on_resize(GtkGLArea *, int width, int height, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  if (view->doc) TAVDocument_resize(view->doc, width, height);
}

static TAVPoint event_point(TAVNSView *view, double x, double y) {
  return TAVView_normalisedPoint(x, y, gtk_widget_get_allocated_width(view->area),
                                 gtk_widget_get_allocated_height(view->area));
}

static gboolean on_button_press(GtkWidget *widget, GdkEventButton *event, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  gtk_widget_grab_focus(widget);
  if (!view->doc || event->button != 1) return FALSE;
  TAVPoint p = event_point(view, event->x, event->y);
  uint8_t mods = TAVView_modifierBits(event->state);
  // GTK reports the second press of a double click as a plain press followed by a
  // 2BUTTON_PRESS, which is the document's mouse-down then double-click order.
  if (event->type == GDK_BUTTON_PRESS) {
    view->button1Down = 1;
    TAVDocument_mouseDownM(view->doc, p, mods);
    TAVNSView_update(view);
  } else if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
    TAVDocument_mouseDblM(view->doc, p, mods);
    TAVNSView_update(view);
  }
  return TRUE;
}

static gboolean on_button_release(GtkWidget *widget, GdkEventButton *event, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  if (!view->doc || event->button != 1) return FALSE;
  view->button1Down = 0;
  TAVPoint p = event_point(view, event->x, event->y);
  TAVDocument_mouseUpM(view->doc, p, TAVView_modifierBits(event->state));
  TAVNSView_update(view);
  return TRUE;
}

static gboolean on_motion(GtkWidget *widget, GdkEventMotion *event, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  if (!view->doc) return FALSE;
  TAVPoint p = event_point(view, event->x, event->y);
  uint8_t mods = TAVView_modifierBits(event->state);
  if (view->button1Down && (event->state & GDK_BUTTON1_MASK))
    TAVDocument_mouseDragM(view->doc, p, mods);
  else
    TAVDocument_mouseMoveM(view->doc, p, mods);
  TAVNSView_update(view);
  return TRUE;
}

static gboolean on_scroll(GtkWidget *widget, GdkEventScroll *event, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  if (!view->doc) return FALSE;
  double gdx = 0, gdy = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP: gdy = -1; break;
    case GDK_SCROLL_DOWN: gdy = 1; break;
    case GDK_SCROLL_LEFT: gdx = -1; break;
    case GDK_SCROLL_RIGHT: gdx = 1; break;
    case GDK_SCROLL_SMOOTH: gdk_event_get_scroll_deltas((GdkEvent *)event, &gdx, &gdy); break;
    default: return FALSE;
  }
  double dx, dy;
  TAVView_fromGdkDeltas(gdx, gdy, &dx, &dy);
  TAVScroll s = TAVView_scrollAmounts(dx, dy);
  TAVDocument_mouseScrollM(view->doc, s.horizontal, s.vertical);
  TAVNSView_update(view);
  return TRUE;
}

static gboolean on_key_press(GtkWidget *widget, GdkEventKey *event, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  if (!view->doc) return FALSE;
  uint8_t key;
  if (!TAVView_keyByte(event->keyval, &key)) return FALSE;
  TAVDocument_keyDownM(view->doc, key, TAVView_modifierBits(event->state));
  TAVNSView_update(view);
  return TRUE;
}

static gboolean on_key_release(GtkWidget *widget, GdkEventKey *event, gpointer user) {
  TAVNSView *view = (TAVNSView *)user;
  if (!view->doc) return FALSE;
  uint8_t key;
  if (!TAVView_keyByte(event->keyval, &key)) return FALSE;
  TAVDocument_keyUpM();
  return TRUE;
}

TAVNSView *TAVNSView_create(void) {
  TAVNSView *view = (TAVNSView *)g_new0(TAVNSView, 1);
  view->area = gtk_gl_area_new();
  GtkGLArea *area = GTK_GL_AREA(view->area);
  gtk_gl_area_set_has_depth_buffer(area, TRUE);
  gtk_gl_area_set_has_alpha(area, FALSE);
  gtk_gl_area_set_auto_render(area, TRUE);
  gtk_widget_set_can_focus(view->area, TRUE);
  gtk_widget_add_events(view->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                        GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                        GDK_KEY_RELEASE_MASK);
  g_signal_connect(view->area, "render", G_CALLBACK(on_render), view);
  g_signal_connect(view->area, "resize", G_CALLBACK(on_resize), view);
  g_signal_connect(view->area, "button-press-event", G_CALLBACK(on_button_press), view);
  g_signal_connect(view->area, "button-release-event", G_CALLBACK(on_button_release), view);
  g_signal_connect(view->area, "motion-notify-event", G_CALLBACK(on_motion), view);
  g_signal_connect(view->area, "scroll-event", G_CALLBACK(on_scroll), view);
  g_signal_connect(view->area, "key-press-event", G_CALLBACK(on_key_press), view);
  g_signal_connect(view->area, "key-release-event", G_CALLBACK(on_key_release), view);
  return view;
}

void TAVNSView_setDocRef(TAVNSView *view, TAVDocument *doc) {
  view->doc = doc;
  // The GL area draws into buffers of its own that only a resize replaces.
  if (doc) doc->window.retained = 1;
}

int TAVNSView_makeCurrent(TAVNSView *view) {
  GtkGLArea *area = GTK_GL_AREA(view->area);
  if (!gtk_widget_get_realized(view->area)) return 0;
  gtk_gl_area_make_current(area);
  if (gtk_gl_area_get_error(area)) return 0;
  return gtk_gl_area_get_context(area) != NULL;
}

void TAVNSView_setNeedsDisplay(TAVNSView *view) {
  if (view->doc) TAVDocument_changed(view->doc);
  gtk_gl_area_queue_render(GTK_GL_AREA(view->area));
}

void TAVNSView_update(TAVNSView *view) {
  if (view->doc && TAVDocument_needsDraw(view->doc)) gtk_gl_area_queue_render(GTK_GL_AREA(view->area));
}
