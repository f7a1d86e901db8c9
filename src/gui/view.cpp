// The view tree: geometry helpers, construction and the one dispatcher that walks a
// screen's tree for drawing and for every pointer and key event. Points and rectangles are
// translated in place and restored afterwards. It draws nothing itself: every pixel comes
// from the views' callbacks.
#include "gui/view.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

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

TAVRect TAVRect_letterbox(TAVRect area, float width, float height) {
  if (!(width > 0) || !(height > 0) || !(area.width > 0) || !(area.height > 0)) return area;
  const float shape = (width / height) / (area.width / area.height);
  if (shape > 1.0f / 1.02f && shape < 1.02f) return area;
  TAVRect r = area;
  if (shape > 1) {
    r.height = area.height / shape;
    r.y = area.y + (area.height - r.height) / 2;
  } else {
    r.width = area.width * shape;
    r.x = area.x + (area.width - r.width) / 2;
  }
  return r;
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

static void draw_tree(TAVView *view, TAVEvent *event);

static void draw_children(TAVView *view, TAVEvent *event) {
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
  event->code = TAV_EVENT_DRAW;
}

// A view's DRAW_BEGIN and DRAW, then its children's trees: all but its DRAW_END.
static void open_tree(TAVView *view, TAVEvent *event) {
  if (view->callback) {
    call_draw(view, event, TAV_EVENT_DRAW_BEGIN);
    call_draw(view, event, TAV_EVENT_DRAW);
  }
  draw_children(view, event);
}

static void draw_tree(TAVView *view, TAVEvent *event) {
  open_tree(view, event);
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

// ---- drawing entry points ----
static TAVEvent draw_event(TAVView *view, struct TAVDocument *document) {
  TAVEvent event = {};
  event.code = TAV_EVENT_DRAW;
  event.rect = view->frame;
  event.document = document;
  return event;
}

void TAVView_drawOpen(TAVView *view, struct TAVDocument *document) {
  if (!view) return;
  gBackground.root = NULL;  // each draw starts with nothing declared
  gBackground.picture = 0;
  TAVEvent event = draw_event(view, document);
  open_tree(view, &event);
}

void TAVView_drawClose(TAVView *view, struct TAVDocument *document) {
  if (!view || !view->callback) return;
  TAVEvent event = draw_event(view, document);
  call_draw(view, &event, TAV_EVENT_DRAW_END);
}

void TAVView_draw(TAVView *view, struct TAVDocument *document) {
  TAVView_drawOpen(view, document);
  TAVView_drawClose(view, document);
}

void TAVView_drawBegin(TAVView *view, struct TAVDocument *document) {
  if (!view || !view->callback) return;
  gBackground.root = NULL;
  TAVEvent event = draw_event(view, document);
  call_draw(view, &event, TAV_EVENT_DRAW_BEGIN);
}

void TAVView_drawChild(TAVView *view, TAVView *child, struct TAVDocument *document) {
  if (!view || !child) return;
  TAVEvent event = draw_event(view, document);
  if (!enter_child(&event, child)) return;
  // Over the kept screen, what the last whole drawing declared lies under the child already.
  gBackground.root = gBackground.picture ? view : NULL;
  gBackground.child = child;
  gBackground.untouched = 1;
  draw_tree(child, &event);
  gBackground.root = NULL;
  gBackground.child = NULL;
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
