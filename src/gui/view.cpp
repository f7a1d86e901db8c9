// The view tree: geometry helpers, construction and the one dispatcher that walks a
// screen's tree for drawing and for every pointer and key event. Points and rectangles are
// translated in place and restored afterwards. A whole drawing whose inputs all stayed the
// same is put back from a kept copy of its pixels (TAVDrawKey in gui.h).
#include "gui/view.h"

#include "gui/gui.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "image/image.h"

#include <GL/gl.h>

const TAVPoint TAVPointZero = {0.0f, 0.0f};
const TAVSize TAVSizeZero = {0.0f, 0.0f};
const TAVRect TAVRectZero = {0.0f, 0.0f, 0.0f, 0.0f};

TAVPoint TAVPoint_create(float x, float y) {
  TAVPoint p = {x, y};
  return p;
}

TAVSize TAVSize_create(float width, float height) {
  TAVSize s = {width, height};
  return s;
}

TAVRect TAVRect_create(float x, float y, float width, float height) {
  TAVRect r = {x, y, width, height};
  return r;
}

int TAVRect_containsPoint(TAVRect rect, TAVPoint point) {
  return point.x > rect.x && point.y > rect.y && point.x < rect.x + rect.width &&
         point.y < rect.y + rect.height;
}

int TAVRect_containsRect(TAVRect outer, TAVRect inner) {
  return inner.x > outer.x && inner.y > outer.y &&
         inner.x + inner.width < outer.x + outer.width &&
         inner.y + inner.height < outer.y + outer.height;
}

static float min_f(float a, float b) { return a < b ? a : b; }
static float max_f(float a, float b) { return a > b ? a : b; }

int TAVRect_overlaps(TAVRect a, TAVRect b) {
  return min_f(a.x + a.width, b.x + b.width) > max_f(a.x, b.x) &&
         min_f(a.y + a.height, b.y + b.height) > max_f(a.y, b.y);
}

int TAVRect_intersection(TAVRect a, TAVRect b, TAVRect *out) {
  if (!TAVRect_overlaps(a, b)) {
    *out = TAVRectZero;
    return 0;
  }
  float x = max_f(a.x, b.x);
  float y = max_f(a.y, b.y);
  out->x = x;
  out->y = y;
  out->width = min_f(a.x + a.width, b.x + b.width) - x;
  out->height = min_f(a.y + a.height, b.y + b.height) - y;
  return 1;
}

TAVView *TAVView_build(TAVView *parent, TAVViewCallback callback, TAVRect frame, uint8_t shadow) {
  TAVView *view = (TAVView *)calloc(1, sizeof(TAVView));
  if (!view) abort();  // the trees are built once at start-up; nothing runs without them
  view->callback = callback;
  view->frame = frame;
  view->shadow = shadow;
  TAVView_addSubview(parent, view);
  return view;
}

TAVView *TAVView_create(void) {
  return TAVView_build(NULL, NULL, TAVRect_create(0.0f, 600.0f, 0.0f, 0.0f), 0);
}

void TAVView_addSubview(TAVView *parent, TAVView *child) {
  if (!parent || !child) return;
  child->next = parent->subviews;
  parent->subviews = child;
}

void TAVView_destroy(TAVView *view) {
  if (!view) return;
  TAVView *child = view->subviews;
  while (child) {
    TAVView *next = child->next;  // read before the child is gone
    TAVView_destroy(child);
    child = next;
  }
  free(view->title);
  free(view->contextHelp);
  free(view);
}

static void send_plain(TAVView *view, uint8_t code, struct TAVDocument *document) {
  if (!view || !view->callback) return;
  TAVEvent event = {};
  event.code = code;
  event.document = document;
  view->callback(view, &event);
}

void TAVView_Awake(TAVView *view, struct TAVDocument *document) {
  if (!view) return;
  send_plain(view, TAV_EVENT_AWAKE, document);
  for (TAVView *child = view->subviews; child; child = child->next)
    send_plain(child, TAV_EVENT_AWAKE, document);
}

static void call_own(TAVView *view, TAVEvent *event) {
  if (view->callback) view->callback(view, event);
}

// Every child under the point gets the event in its own coordinates; the last one in
// list order (the first added, drawn on top) is the hit.
static TAVView *hit_test(TAVView *view, TAVEvent *event) {
  TAVView *hit = NULL;
  for (TAVView *child = view->subviews; child; child = child->next) {
    TAVPoint p = {event->x, event->y};
    if (!TAVRect_containsPoint(child->frame, p)) continue;
    event->x = p.x - child->frame.x;
    event->y = p.y - child->frame.y;
    TAVView_event(child, event);
    event->x = p.x;
    event->y = p.y;
    hit = child;
  }
  return hit;
}

// ---- artwork already on screen ----
// A screen root paints its whole picture first and most children then paint the same
// picture's rectangle under themselves. Where nothing else has been drawn yet that
// rectangle is already on screen, and with a software rasterizer it is fill for nothing.
// Others may spill a little beyond their frames (shadows, knobs, tints), so a child
// counts as untouched only when no sibling drawn before it comes within this margin.
static const float kSpillMargin = 8.0f;

static struct {
  TAVView *root;         // the root that declared its picture; NULL outside its children
  uint32_t picture;      // that picture
  TAVView *child;        // the root's child now being drawn
  int untouched;         // nothing but the root's picture lies under that child yet
  TAVView *drawing;      // the view whose callback runs
} gBackground;

void TAV_setScreenBackground(uint32_t picture) {
  gBackground.root = picture ? gBackground.drawing : NULL;
  gBackground.picture = picture;
}

int TAV_onUntouchedBackground(TAVView *view, uint32_t picture) {
  return view && picture && gBackground.root && view == gBackground.child && gBackground.untouched &&
         picture == gBackground.picture;
}

static TAVRect reach_of(TAVRect frame) {
  return TAVRect_create(frame.x - kSpillMargin, frame.y - kSpillMargin, frame.width + 2 * kSpillMargin,
                        frame.height + 2 * kSpillMargin);
}

// Whether a child drawn before `child` in the list may have drawn where `child` lies.
// A sibling with children of its own may have drawn anywhere.
static int drawn_under(TAVView *parent, TAVView *child) {
  const TAVRect mine = reach_of(child->frame);
  for (TAVView *before = parent->subviews; before && before != child; before = before->next) {
    if (before->subviews || TAVRect_overlaps(reach_of(before->frame), mine)) return 1;
  }
  return 0;
}

static void call_draw(TAVView *view, TAVEvent *event, uint8_t code) {
  event->code = code;
  gBackground.drawing = view;
  view->callback(view, event);
}

// Narrows a drawing event's rectangle to the visible part of child, in child's coordinates;
// false (and nothing changed) when none of it is visible.
static bool enter_child(TAVEvent *event, const TAVView *child) {
  TAVRect visible;
  if (!TAVRect_intersection(event->rect, child->frame, &visible)) return false;
  visible.x -= child->frame.x;
  visible.y -= child->frame.y;
  event->rect = visible;
  return true;
}

// While a whole drawing may be kept: the top view of the tree, the inputs of all its views'
// drawings and its window rectangle. Its pixels are copied once its children are drawn,
// before its own DRAW_END, which is drawn every time.
static TAVKeptPicture gWholeScreen(TAVKeptPicture::kBlit);
static struct {
  TAVView *top;
  const std::vector<unsigned char> *key;
  int rect[4];
} gScreenCopy;

static void draw_tree(TAVView *view, TAVEvent *event) {
  if (view->callback) {
    call_draw(view, event, TAV_EVENT_DRAW_BEGIN);
    call_draw(view, event, TAV_EVENT_DRAW);
  }
  const int declared = gBackground.root == view;
  for (TAVView *child = view->subviews; child; child = child->next) {
    const TAVRect saved = event->rect;
    if (!enter_child(event, child)) continue;
    if (declared) {
      gBackground.child = child;
      gBackground.untouched = !drawn_under(view, child);
    }
    draw_tree(child, event);
    event->rect = saved;
  }
  if (declared) {
    // The tool-tip and anything else the root draws last go over its children.
    gBackground.root = NULL;
    gBackground.child = NULL;
  }
  if (view == gScreenCopy.top) {
    gWholeScreen.drawn(*gScreenCopy.key, gScreenCopy.rect);
    gScreenCopy.top = NULL;
  }
  if (view->callback) call_draw(view, event, TAV_EVENT_DRAW_END);
  event->code = TAV_EVENT_DRAW;
}

void TAVView_event(TAVView *view, TAVEvent *event) {
  if (!view || !event) return;
  switch (event->code) {
  case TAV_EVENT_DRAW:
    draw_tree(view, event);
    break;
  case TAV_EVENT_MOUSE_DOWN: {
    call_own(view, event);
    TAVView *hit = hit_test(view, event);
    if (hit) {
      view->mouseView = hit;
      send_plain(hit, TAV_EVENT_PRESS, event->document);
    }
    break;
  }
  case TAV_EVENT_MOUSE_UP: {
    call_own(view, event);
    TAVView *hit = hit_test(view, event);
    if (hit && hit == view->mouseView) {
      event->code = TAV_EVENT_CLICK;
      hit_test(view, event);
      event->code = TAV_EVENT_MOUSE_UP;
    }
    if (view->mouseView) {
      send_plain(view->mouseView, TAV_EVENT_RELEASE, event->document);
      view->mouseView = NULL;
    }
    break;
  }
  case TAV_EVENT_MOUSE_MOVE:
  case TAV_EVENT_MOUSE_DRAG: {
    call_own(view, event);
    TAVView *hit = hit_test(view, event);
    if (view->hoverView && view->hoverView != hit) {
      send_plain(view->hoverView, TAV_EVENT_MOUSE_EXIT, event->document);
      view->hoverView = NULL;
    }
    if (hit && hit != view->hoverView) {
      send_plain(hit, TAV_EVENT_MOUSE_ENTER, event->document);
      view->hoverView = hit;
    }
    break;
  }
  case TAV_EVENT_MOUSE_DBL:
    call_own(view, event);
    hit_test(view, event);
    break;
  default:
    call_own(view, event);
    break;
  }
}

static void send_mouse(TAVView *view, uint8_t code, float x, float y, uint8_t modifiers,
                       struct TAVDocument *document) {
  TAVEvent event = {};
  event.code = code;
  event.modifiers = modifiers;
  event.button = 1;
  event.x = x;
  event.y = y;
  event.document = document;
  TAVView_event(view, &event);
}

// ---- a whole screen kept ----
static bool gKeepScreens = true;
static TAVView *gUnanswered;

int TAV_keptScreenHits(void) { return gWholeScreen.hits(); }
void TAV_setKeptScreensEnabled(int enabled) { gKeepScreens = enabled != 0; }
TAVView *TAV_unansweredView(void) { return gUnanswered; }

void TAVDrawKey_add(TAVEvent *event, const void *bytes, size_t size) {
  if (!TAVDrawKey_asked(event) || !size) return;
  const unsigned char *b = (const unsigned char *)bytes;
  event->drawKey->bytes.insert(event->drawKey->bytes.end(), b, b + size);
}

void TAVDrawKey_addText(TAVEvent *event, const char *text) {
  if (!TAVDrawKey_asked(event)) return;
  const int64_t length = text ? (int64_t)strlen(text) : -1;
  TAVDrawKey_addValue(event, length);
  if (length > 0) TAVDrawKey_add(event, text, (size_t)length);
}

void TAVDrawKey_answer(TAVEvent *event) {
  if (TAVDrawKey_asked(event)) event->drawKey->answered = true;
}

void TAVDrawKey_refuse(TAVEvent *event) {
  if (TAVDrawKey_asked(event)) event->drawKey->refused = true;
}

void TAVDrawKey_addTexture(TAVEvent *event, unsigned int texture) {
  if (!TAVDrawKey_asked(event)) return;
  const unsigned long long version = texture ? TAV_glTextureVersion(texture) : 0;
  if (texture && !version) TAVDrawKey_refuse(event);
  TAVDrawKey_addValue(event, texture);
  TAVDrawKey_addValue(event, version);
}

void TAVDrawKey_live(TAVEvent *event) {
  if (TAVDrawKey_asked(event)) event->drawKey->answered = event->drawKey->live = true;
}

// Whether a sibling may draw inside child's frame, before or after it. (A live view draws
// nothing outside its frame.)
static int near_sibling(TAVView *parent, TAVView *child) {
  const TAVRect mine = child->frame;
  for (TAVView *other = parent->subviews; other; other = other->next) {
    if (other == child) continue;
    if (other->subviews || TAVRect_overlaps(reach_of(other->frame), mine)) return 1;
  }
  return 0;
}

// Asks view and everything under it, in drawing order, what their drawings depend on. False
// when a view with a callback does not answer, or answers live where it cannot be drawn alone.
static bool collect_keys(TAVView *top, TAVView *parent, TAVView *view, TAVEvent *event,
                         std::vector<unsigned char> &key, std::vector<TAVView *> &live) {
  TAV_appendKey(key, &view, 1);
  const float placed[8] = {view->frame.x, view->frame.y, view->frame.width, view->frame.height,
                           event->rect.x, event->rect.y, event->rect.width, event->rect.height};
  TAV_appendKey(key, placed, 8);
  if (view->callback) {
    TAVDrawKey answer;
    event->code = TAV_EVENT_DRAW_KEY;
    event->drawKey = &answer;
    view->callback(view, event);
    event->drawKey = NULL;
    event->code = TAV_EVENT_DRAW;
    if (!answer.answered || answer.refused) {
      gUnanswered = view;
      return false;
    }
    if (answer.live) {
      if (parent != top || view->subviews || near_sibling(parent, view)) {
        gUnanswered = view;
        return false;
      }
      live.push_back(view);
    }
    const uint64_t size = answer.bytes.size();
    TAV_appendKey(key, &size, 1);
    TAV_appendKey(key, answer.bytes.data(), answer.bytes.size());
  }
  for (TAVView *child = view->subviews; child; child = child->next) {
    const TAVRect saved = event->rect;
    if (!enter_child(event, child)) continue;
    const bool ok = collect_keys(top, view, child, event, key, live);
    event->rect = saved;
    if (!ok) return false;
  }
  return true;
}

// The window rectangles of the live views' frames; false when one does not fall on whole pixels.
static bool live_rects(TAVView *top, const std::vector<TAVView *> &live, std::vector<int> &rects) {
  for (TAVView *view : live) {
    int rect[4];
    const TAVRect frame = TAVRect_create(top->frame.x + view->frame.x, top->frame.y + view->frame.y,
                                         view->frame.width, view->frame.height);
    if (!TAV_windowRectOf(frame, rect)) return false;
    rects.insert(rects.end(), rect, rect + 4);
  }
  return true;
}

// After the kept pixels: the live views, each held to its frame (a line on its edge may light
// the pixels just outside, which the kept pixels already hold), then what the top view draws last.
static void draw_live(TAVView *top, TAVEvent *event, const std::vector<TAVView *> &live,
                      const std::vector<int> &rects) {
  if (top->callback) call_draw(top, event, TAV_EVENT_DRAW_BEGIN);
  for (size_t i = 0; i < live.size(); ++i) {
    TAVView *view = live[i];
    const TAVRect saved = event->rect;
    if (!enter_child(event, view)) continue;
    glScissor(rects[i * 4], rects[i * 4 + 1], rects[i * 4 + 2], rects[i * 4 + 3]);
    glEnable(GL_SCISSOR_TEST);
    draw_tree(view, event);
    glDisable(GL_SCISSOR_TEST);
    event->rect = saved;
  }
  if (top->callback) call_draw(top, event, TAV_EVENT_DRAW_END);
  event->code = TAV_EVENT_DRAW;
}

void TAVView_draw(TAVView *view, struct TAVDocument *document) {
  if (!view) return;
  gBackground.root = NULL;  // each draw starts with nothing declared
  gScreenCopy.top = NULL;
  TAVEvent event = {};
  event.code = TAV_EVENT_DRAW;
  event.rect = view->frame;
  event.document = document;
  std::vector<unsigned char> key;
  std::vector<TAVView *> live;
  std::vector<int> liveRects;
  int rect[4];
  gUnanswered = NULL;
  if (gKeepScreens && TAV_canKeepPictures() && TAV_windowRectOf(view->frame, rect) &&
      collect_keys(view, NULL, view, &event, key, live) && live_rects(view, live, liveRects)) {
    TAV_appendPlacementKey(key);
    if (gWholeScreen.putBack(key, rect)) {
      draw_live(view, &event, live, liveRects);
      return;
    }
    gScreenCopy.top = view;
    gScreenCopy.key = &key;
    memcpy(gScreenCopy.rect, rect, sizeof rect);
  } else {
    gWholeScreen.invalidate();
  }
  TAVView_event(view, &event);
  gScreenCopy.top = NULL;
}

void TAVView_mouseDown(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document) {
  send_mouse(view, TAV_EVENT_MOUSE_DOWN, x, y, modifiers, document);
}

void TAVView_mouseUp(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document) {
  send_mouse(view, TAV_EVENT_MOUSE_UP, x, y, modifiers, document);
}

void TAVView_mouseDbl(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document) {
  send_mouse(view, TAV_EVENT_MOUSE_DBL, x, y, modifiers, document);
}

void TAVView_mouseMove(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document) {
  send_mouse(view, TAV_EVENT_MOUSE_MOVE, x, y, modifiers, document);
}

void TAVView_mouseDrag(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document) {
  send_mouse(view, TAV_EVENT_MOUSE_DRAG, x, y, modifiers, document);
}

void TAVView_keyDown(TAVView *view, uint8_t modifiers, uint8_t key, struct TAVDocument *document) {
  TAVEvent event = {};
  event.code = TAV_EVENT_KEY_DOWN;
  event.modifiers = modifiers;
  event.key = key;
  event.document = document;
  TAVView_event(view, &event);
}
