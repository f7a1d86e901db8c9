// The standard screen handlers every button and label builds on, the screens' tool-tip,
// and the nesting count in front of the shell's progress sheet: the parts of drawing and
// dispatch that read the document record, so that the view toolkit never does.
#include <GL/gl.h>
#include <GL/glext.h>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "image/image.h"

int TAV_screenPictureHits(const TAVDocument *document) {
  return document->redraw.background ? document->redraw.background->hits() : 0;
}

// A view shows the pressed picture while it holds the shown screen's mouse, the hover
// picture while the pointer is over it, and the normal picture otherwise.
static void draw_screen_artwork(TAVView *view, TAVEvent *event, int interface) {
  StandardViewCallback(view, event);
  if (event->code != TAV_EVENT_DRAW) return;
  uint32_t normal = 0, active = 0, hover = 0;
  TAVGlobal_interfaceTextures(interface, &normal, &active, &hover);
  const TAVView *root = event->document ? event->document->rootView : NULL;
  uint32_t picture = normal;
  if (root && root->mouseView == view) {
    picture = active;
  } else if (root && root->hoverView == view) {
    picture = hover;
  }
  // The same rectangle of the root's picture may already be on screen, untouched.
  if (TAV_onUntouchedBackground(view, picture)) return;
  // A whole screen's picture is most of the pixels drawn: it is kept.
  const bool whole = view->shadow == 0 && view->frame.width >= 800 && view->frame.height >= 600;
  int rect[4];
  const bool keep = whole && TAV_canKeepPictures() && TAV_windowRectOf(TAVRect_create(0, 0, 800, 600), rect);
  std::vector<unsigned char> key;
  TAVDocument *document = event->document;
  if (keep && document && !document->redraw.background)
    document->redraw.background = new TAVKeptPicture(TAVKeptPicture::kBlit);
  if (keep && document) {
    TAVKeptPicture &kept = *document->redraw.background;
    const unsigned long long version = TAV_glTextureVersion(picture);
    if (!version) {
      kept.invalidate();
    } else {
      TAV_appendKey(key, &picture, 1);
      TAV_appendKey(key, &version, 1);
      TAV_appendPlacementKey(key);
      if (kept.putBack(key, rect)) return;
    }
  }
  DrawViewIn(picture, view);
  glDisable(GL_TEXTURE_RECTANGLE);
  if (!key.empty()) document->redraw.background->drawn(key, rect);
}

#define STANDARD_HANDLER(Name, artwork) \
  void Name(TAVView *view, TAVEvent *event) { draw_screen_artwork(view, event, artwork); }
STANDARD_HANDLER(StandardSnapshotViewCallback, TAV_ARTWORK_SNAPSHOT)
STANDARD_HANDLER(StandardAudioViewCallback, TAV_ARTWORK_AUDIO)
STANDARD_HANDLER(StandardTimelapseViewCallback, TAV_ARTWORK_TIMELAPSE)
STANDARD_HANDLER(StandardFrameEditViewCallback, TAV_ARTWORK_FRAMEEDIT)
STANDARD_HANDLER(StandardTimelineManagerViewCallback, TAV_ARTWORK_MANAGER)
STANDARD_HANDLER(StandardSplashViewCallback, TAV_ARTWORK_SPLASH)
#undef STANDARD_HANDLER

void DrawToolTip(TAVDocument *document) {
  if (!document || !document->contexthelp.toolTipOn) return;
  TAV_drawToolTip(document->font, document->contexthelp.message, document->contexthelp.position);
}

static void send_request(TAVDocument *document, int code, void *data) {
  if (document->request.proc) document->request.proc(document, code, data, document->request.cookie);
}

void GetProgressIndicator(TAVDocument *document, void *data) {
  if (!document) return;
  if (document->progressRequestNum == 0) send_request(document, TAV_REQUEST_PROGRESS_START, data);
  document->progressRequestNum++;
}

void SetProgressIndicator(TAVDocument *document, void *data) {
  if (!document) return;
  // Only the outermost operation moves the bar.
  if (document->progressRequestNum == 1) send_request(document, TAV_REQUEST_PROGRESS_SET, data);
}

void ReleaseProgressIndicator(TAVDocument *document) {
  if (!document) return;
  // An unmatched release must not drive the count below zero, or the sheet would never
  // be started again.
  if (document->progressRequestNum <= 0) {
    document->progressRequestNum = 0;
    return;
  }
  document->progressRequestNum--;
  if (document->progressRequestNum == 0) send_request(document, TAV_REQUEST_PROGRESS_STOP, NULL);
}
