// The GL host view: the one GtkGLArea the whole studio is drawn into. It draws the
// document when GTK asks, and feeds it the pointer, wheel and keys in the document's
// form (see view_input.h). It holds nothing of the studio beyond the document pointer.
#pragma once

#include <gtk/gtk.h>

struct TAVDocument;

typedef struct TAVNSView {
  GtkWidget *area;            // the GtkGLArea
  struct TAVDocument *doc;    // set once by TAVNSView_setDocRef, not owned
  int button1Down;            // the first button is held: motion is a drag
  int framesDrawn;            // render calls so far
  void (*firstFrame)(void *); // called once, after the first frame has been drawn
  void *firstFrameUser;
} TAVNSView;

// Builds the area (legacy context with a depth buffer; the caller sets GDK_GL=legacy
// before gtk_init) and wires its signals. The area must be realized before GL use.
TAVNSView *TAVNSView_create(void);
void TAVNSView_setDocRef(TAVNSView *view, struct TAVDocument *doc);
// Makes the area's context current; 0 when the area has no usable context.
int TAVNSView_makeCurrent(TAVNSView *view);
// Something changed that the core was not told of (a menu command, a dialog's answer): marks
// the document changed and asks GTK for a redraw (coalesced).
void TAVNSView_setNeedsDisplay(TAVNSView *view);
// Asks GTK for a redraw only when the document shows something new (TAVDocument_needsDraw).
// Expose and resize draw regardless.
void TAVNSView_update(TAVNSView *view);
