// The view toolkit: a tree of rectangular views drawn with OpenGL, each with one
// callback that receives every event, the geometry helpers and the dispatcher that
// walks the tree. It knows nothing of the studio: it allocates no textures and draws
// nothing itself. Coordinates are floats in an 800 x 600 logical screen, origin at the
// bottom-left, y up; a view's frame is in its parent's coordinates.
#pragma once

#include <stdint.h>

struct TAVDocument;

typedef struct TAVPoint {
  float x;
  float y;
} TAVPoint;

typedef struct TAVSize {
  float width;
  float height;
} TAVSize;

typedef struct TAVRect {
  float x;      // left edge
  float y;      // bottom edge
  float width;
  float height;
} TAVRect;

extern const TAVPoint TAVPointZero;
extern const TAVSize TAVSizeZero;
extern const TAVRect TAVRectZero;

// Event codes, kept in the 8-bit TAVEvent.code.
enum {
  TAV_EVENT_DRAW = 1,           // draw the view's own content (rect)
  TAV_EVENT_DRAW_BEGIN = 2,     // set up the view's transform before drawing (rect)
  TAV_EVENT_DRAW_END = 3,       // undo DRAW_BEGIN once the children are drawn (rect)
  TAV_EVENT_MOUSE_DOWN = 4,     // button pressed (point)
  TAV_EVENT_MOUSE_UP = 5,       // button released (point)
  TAV_EVENT_MOUSE_DBL = 6,      // second press of a double click (point)
  TAV_EVENT_MOUSE_MOVE = 7,     // pointer moved, no button (point)
  TAV_EVENT_MOUSE_DRAG = 8,     // pointer moved with the button down (point)
  TAV_EVENT_MOUSE_ENTER = 9,    // became its parent's hoverView (document only)
  TAV_EVENT_MOUSE_EXIT = 10,    // stopped being its parent's hoverView (document only)
  TAV_EVENT_CLICK = 11,         // released over the child that took the press (point)
  TAV_EVENT_KEY_DOWN = 12,      // a key was typed (modifiers, key)
  TAV_EVENT_PRESS = 14,         // became its parent's mouseView (document only)
  TAV_EVENT_RELEASE = 15,       // the captured view is let go at mouse-up (document only)
  TAV_EVENT_FOCUS_LOST = 16,    // stops being the key-focus view (document only)
  TAV_EVENT_FOCUS_GAINED = 17,  // becomes the key-focus view (document only)
  TAV_EVENT_AWAKE = 18          // one-time set-up after the tree is built (document only)
};

// Modifier bits of mouse and key events.
enum {
  TAV_MODIFIER_SHIFT = 1,
  TAV_MODIFIER_CONTROL = 2,
  TAV_MODIFIER_OPTION = 4,
  TAV_MODIFIER_COMMAND = 8
};

// Built on the stack by the entry points and never kept. Drawing events use rect;
// mouse events modifiers, button, x, y; key events modifiers and key.
typedef struct TAVEvent {
  uint8_t code;
  union {
    TAVRect rect;            // visible part of the view, in its own coordinates
    struct {
      uint8_t modifiers;     // TAV_MODIFIER_ bits
      union {
        uint8_t button;      // mouse events: always 1
        uint8_t key;         // key events: low 8 bits of the typed character
      };
      float x;               // mouse point in the receiving view's coordinates
      float y;
    };
  };
  struct TAVDocument *document;  // the document the callback acts on
} TAVEvent;

typedef struct TAVView TAVView;
typedef void (*TAVViewCallback)(TAVView *view, TAVEvent *event);

struct TAVView {
  TAVView *subviews;         // head of the children (most recently added first)
  TAVView *next;             // next sibling in the parent's list
  TAVView *mouseView;        // child that took the last mouse-down; NULL while the button is up
  TAVView *hoverView;        // child under the pointer; NULL over no child
  TAVRect frame;             // position and size in the parent's coordinates
  uint8_t shadow;            // artwork margin (0 for plain views, up to 8)
  char *title;               // owned label text, printed as a format; NULL when none
  char *contextHelp;         // owned one-line help text; NULL when none
  TAVViewCallback callback;  // handler of every event; NULL draws nothing, ignores events
  uint8_t live;              // a child of a screen's root whose picture changes on its own (a
                             // camera): it is drawn alone, over the rest of the screen kept
};

// Geometry (pure).
TAVPoint TAVPoint_create(float x, float y);
TAVSize TAVSize_create(float width, float height);
TAVRect TAVRect_create(float x, float y, float width, float height);
// Strict on all four sides: a point on an edge is outside.
int TAVRect_containsPoint(TAVRect rect, TAVPoint point);
// Strict: inner's edges all lie strictly inside outer's.
int TAVRect_containsRect(TAVRect outer, TAVRect inner);
// Touching rectangles do not overlap.
int TAVRect_overlaps(TAVRect a, TAVRect b);
// 1 and the common part in *out when they overlap, else 0 and TAVRectZero in *out.
int TAVRect_intersection(TAVRect a, TAVRect b, TAVRect *out);
// Where a picture of width x height lands in area at its own shape: centred, as large as
// fits, with bars above and below (a wider picture) or left and right (a taller one). A
// picture whose shape is within 2 % of the area's fills the area, as the 4:3 screens always
// showed their 4:3 frames. An empty size or area gives the area.
TAVRect TAVRect_letterbox(TAVRect area, float width, float height);

// Tree construction and lifetime.
// A new view; when parent is set it is pushed at the head of parent's children.
TAVView *TAVView_build(TAVView *parent, TAVViewCallback callback, TAVRect frame, uint8_t shadow);
// A detached view with no callback and the frame (0, 600, 0, 0).
TAVView *TAVView_create(void);
// Pushes child at the head of parent's list; ignored when either is NULL.
void TAVView_addSubview(TAVView *parent, TAVView *child);
// Destroys the subtree, the texts and the view; NULL accepted.
void TAVView_destroy(TAVView *view);
// Sends TAV_EVENT_AWAKE to the view and then to its direct children in list order.
void TAVView_Awake(TAVView *view, struct TAVDocument *document);

// Dispatch. The mouse entry points take screen units and expect a screen's root.
void TAVView_event(TAVView *view, TAVEvent *event);
// The whole tree: TAVView_drawOpen, then TAVView_drawClose.
void TAVView_draw(TAVView *view, struct TAVDocument *document);
// The top view's DRAW_BEGIN and DRAW, then its children's trees: all but what the top view
// draws last (the tool-tip), so that a caller may keep those pixels.
void TAVView_drawOpen(TAVView *view, struct TAVDocument *document);
// The top view's DRAW_END.
void TAVView_drawClose(TAVView *view, struct TAVDocument *document);
// The top view's DRAW_BEGIN alone; TAVView_drawClose undoes it.
void TAVView_drawBegin(TAVView *view, struct TAVDocument *document);
// One child's tree alone, cut to the child's visible part, inside the top view's DRAW_BEGIN,
// over the screen as the last TAVView_drawOpen left it: the picture that drawing's root
// declared counts as already under the child (TAV_onUntouchedBackground).
void TAVView_drawChild(TAVView *view, TAVView *child, struct TAVDocument *document);
void TAVView_mouseDown(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document);
void TAVView_mouseUp(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document);
void TAVView_mouseDbl(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document);
void TAVView_mouseMove(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document);
void TAVView_mouseDrag(TAVView *view, float x, float y, uint8_t modifiers, struct TAVDocument *document);
void TAVView_keyDown(TAVView *view, uint8_t modifiers, uint8_t key, struct TAVDocument *document);
