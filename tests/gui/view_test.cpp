// The view tree and its dispatcher: every view of a small screen records the events it
// receives, and each row of the table scripts some input and lists what each view saw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui/view.h"

namespace {

// Scripts mouse, key and draw input into a small view tree and compares the events that each
// view's callback records with the expected text. The recorder callback appends to one global log,
// by view and in overall order, and the address of that log also serves as the document pointer
// passed through the dispatcher. Each test that reads the log must therefore clear it before it
// sends input. The table rows go through the script player, while separate tests check the capture
// and hover fields, null views, tree building and ownership, and the rectangle helpers.
struct Log {
  std::map<std::string, std::string> perView;  // "DOWN(10,10) PRESS ..."
  std::string order;                           // "name:CODE " over all views
};
// Global because the view callback has no user-data argument, so this is the one place where
// recorder can leave its results.
Log gLog;

// The short names become part of the expected strings in kRows, so renaming one here means editing
// the table too. An unlisted code shows up as "?" and makes the comparison fail.
const char *code_name(int code) {
  switch (code) {
  case TAV_EVENT_DRAW: return "DRAW";
  case TAV_EVENT_DRAW_BEGIN: return "BEGIN";
  case TAV_EVENT_DRAW_END: return "END";
  case TAV_EVENT_MOUSE_DOWN: return "DOWN";
  case TAV_EVENT_MOUSE_UP: return "UP";
  case TAV_EVENT_MOUSE_DBL: return "DBL";
  case TAV_EVENT_MOUSE_MOVE: return "MOVE";
  case TAV_EVENT_MOUSE_DRAG: return "DRAG";
  case TAV_EVENT_MOUSE_ENTER: return "ENTER";
  case TAV_EVENT_MOUSE_EXIT: return "EXIT";
  case TAV_EVENT_CLICK: return "CLICK";
  case TAV_EVENT_KEY_DOWN: return "KEY";
  case TAV_EVENT_PRESS: return "PRESS";
  case TAV_EVENT_RELEASE: return "RELEASE";
  case TAV_EVENT_AWAKE: return "AWAKE";
  default: return "?";
  }
}

// Installed as the callback of nearly every view in these tests. It formats the event according to
// its code, since only some codes carry a point, a rectangle or a key worth recording. It reads
// view->title without a null check, so a view that uses it must have its title set before any
// event arrives.
void recorder(TAVView *view, TAVEvent *event) {
  char text[96];
  const char *name = code_name(event->code);
  switch (event->code) {
  case TAV_EVENT_MOUSE_DOWN: case TAV_EVENT_MOUSE_UP: case TAV_EVENT_MOUSE_DBL:
  case TAV_EVENT_MOUSE_MOVE: case TAV_EVENT_MOUSE_DRAG: case TAV_EVENT_CLICK:
    // %g drops trailing zeros, which is why the table can say DOWN(10,10) for whole numbers and
    // DOWN(0.5,49.5) for fractions. The coordinates are the ones the view receives, already
    // relative to its own frame.
    snprintf(text, sizeof text, "%s(%g,%g)", name, event->x, event->y);
    EXPECT_EQ(event->button, 1) << view->title;
    break;
  case TAV_EVENT_DRAW:
    snprintf(text, sizeof text, "%s(%g,%g,%g,%g)", name, event->rect.x, event->rect.y,
             event->rect.width, event->rect.height);
    break;
  case TAV_EVENT_KEY_DOWN:
    // Modifiers come first, then the key, in the same order as the operands of K in a script.
    snprintf(text, sizeof text, "%s(%d,%d)", name, event->modifiers, event->key);
    break;
  default:
    snprintf(text, sizeof text, "%s", name);
  }
  // The document pointer must travel unchanged through every level of the dispatch. It is only
  // compared here, never read as a document.
  EXPECT_EQ(event->document, (TAVDocument *)&gLog) << view->title << " " << text;
  std::string &mine = gLog.perView[view->title];
  // The separator goes before every entry but the first, so a per-view string has no trailing
  // blank. The order string below does end in a blank, and so do the expected orders in the table.
  if (!mine.empty()) mine += ' ';
  mine += text;
  gLog.order += std::string(view->title) + ":" + name + " ";
}

// Not a real document, just a recognisable address. Code that reads fields through it would be
// reading the Log object.
TAVDocument *const kDoc = (TAVDocument *)&gLog;

TAVView *named(TAVView *parent, const char *name, TAVViewCallback cb, float x, float y, float w,
               float h) {
  TAVView *v = TAVView_build(parent, cb, TAVRect_create(x, y, w, h), 0);
  // The title has to be a heap copy because TAVView_destroy releases it along with the view. A
  // string literal here would be passed to the deallocator.
  v->title = strdup(name);
  return v;
}

// The screen used by every row. Frames are in the parent's coordinates.
struct Screen {
  TAVView *root;
  Screen() {
    // Each child is pushed at the head of its parent's list, so the last view added is visited
    // first. Changing the order of these calls changes the expected orders in kRows and in the
    // Awake test.
    root = named(nullptr, "root", recorder, 0, 0, 800, 600);
    named(root, "button", recorder, 100, 100, 50, 50);
    named(root, "A", recorder, 300, 300, 100, 100);  // added first: drawn on top
    named(root, "B", recorder, 350, 350, 100, 100);
    // The recorder can never hear from this view, so it is missing from kAllViews. Its child sits
    // at 520,120 on the screen (500+20, 100+20), which turns the point 530,130 into 10,10 for
    // inner.
    TAVView *holder = named(root, "holder", nullptr, 500, 100, 200, 200);  // no callback
    named(holder, "inner", recorder, 20, 20, 40, 40);
    TAVView *panel = named(root, "panel", recorder, 600, 400, 100, 100);
    named(panel, "deep", recorder, 10, 10, 30, 30);
    // It spans 80 to 120 in a panel 100 wide and high, so only a 20 by 20 corner is visible, and
    // the draw row expects DRAW(0,0,20,20).
    named(panel, "partial", recorder, 80, 80, 40, 40);  // sticks out of the panel
    // It starts at x = 100, exactly where the panel ends. Sharing an edge is not overlapping, so
    // neither this view nor its child may be drawn.
    TAVView *touching = named(panel, "touching", recorder, 100, 0, 20, 20);  // on the right edge
    named(touching, "touchingKid", recorder, 0, 0, 20, 20);
    named(root, "edge", recorder, 800, 0, 50, 50);       // touches the screen's right edge
    named(root, "below", recorder, 0, -30, 30, 30);      // touches the bottom edge
    // Lies wholly beyond the 800 by 600 root. The child would fit inside its parent, so it shows
    // that culling a view also culls what is below it.
    TAVView *outside = named(root, "outside", recorder, 900, 700, 10, 10);
    named(outside, "outsideKid", recorder, 0, 0, 10, 10);
  }
  // Destroying the root takes the whole tree with it, so the children must not be destroyed
  // separately.
  ~Screen() { TAVView_destroy(root); }
};

// One scripted case. The name doubles as the test's name, so it must be unique and use only
// letters, digits and underscores.
struct Row {
  const char *name;
  const char *script;  // D/U/B/M/G x y (down, up, double, move, drag), K mods key, W (draw)
  std::map<std::string, std::string> expected;  // views not listed must see nothing
  const char *order;   // expected global order, or nullptr
};

// Reads one operation at a time and sends it to the root, as a window would. W has no operands,
// while every other letter takes two numbers. A malformed script is reported as a failure instead
// of being cut short silently.
void play(TAVView *root, const char *script) {
  const char *p = script;
  while (*p) {
    char op = 0;
    float x = 0, y = 0;
    int used = 0;
    // %n stores how many characters were consumed but does not count as a conversion, so success
    // is 1 here and 2 for the pair of numbers below. Trailing blanks leave %c nothing to read, and
    // the loop ends.
    if (sscanf(p, " %c%n", &op, &used) != 1) break;
    p += used;
    if (op == 'W') {
      TAVView_draw(root, kDoc);
      continue;
    }
    if (sscanf(p, " %f %f%n", &x, &y, &used) != 2) { ADD_FAILURE() << "bad script " << script; return; }
    p += used;
    switch (op) {
    case 'D': TAVView_mouseDown(root, x, y, 0, kDoc); break;
    case 'U': TAVView_mouseUp(root, x, y, 0, kDoc); break;
    case 'B': TAVView_mouseDbl(root, x, y, 0, kDoc); break;
    case 'M': TAVView_mouseMove(root, x, y, 0, kDoc); break;
    case 'G': TAVView_mouseDrag(root, x, y, 0, kDoc); break;
    // K reuses the two floats as modifiers and key, so "K 9 13" arrives as KEY(9,13). Values must
    // fit in a byte.
    case 'K': TAVView_keyDown(root, (uint8_t)x, (uint8_t)y, kDoc); break;
    default: ADD_FAILURE() << "bad op " << op; return;
    }
  }
}

// Every view that has the recorder. The test walks this list and not the row's map, so an event
// sent to a view the row does not mention is caught as well.
const std::vector<std::string> kAllViews = {
    "root", "button", "A", "B", "inner", "panel", "deep", "partial",
    "touching", "touchingKid", "edge", "below", "outside", "outsideKid"};

// The button covers 100 to 150 on both axes, so 100.5,149.5 reaches it as 0.5,49.5 while points on
// its border go to the root alone. At 360,360 both A (300 to 400) and B (350 to 450) are hit,
// giving 60,60 and 10,10. B comes first in the list, yet PRESS goes to A, the one drawn last. Both
// still get CLICK, but RELEASE goes only to A. After a drag off the button, a release outside it
// yields RELEASE without UP or CLICK.
const Row kRows[] = {
    {"left_edge_misses", "D 100 125 U 100 125",
     {{"root", "DOWN(100,125) UP(100,125)"}}, nullptr},
    {"bottom_edge_misses", "D 125 100 U 125 100",
     {{"root", "DOWN(125,100) UP(125,100)"}}, nullptr},
    {"right_edge_misses", "D 150 125 U 150 125",
     {{"root", "DOWN(150,125) UP(150,125)"}}, nullptr},
    {"top_edge_misses", "D 125 150 U 125 150",
     {{"root", "DOWN(125,150) UP(125,150)"}}, nullptr},
    {"just_inside_clicks", "D 100.5 149.5 U 100.5 149.5",
     {{"root", "DOWN(100.5,149.5) UP(100.5,149.5)"},
      {"button", "DOWN(0.5,49.5) PRESS UP(0.5,49.5) CLICK(0.5,49.5) RELEASE"}}, nullptr},
    {"overlap_first_added_takes_press", "D 360 360",
     {{"root", "DOWN(360,360)"}, {"B", "DOWN(10,10)"}, {"A", "DOWN(60,60) PRESS"}},
     "root:DOWN B:DOWN A:DOWN A:PRESS "},
    {"overlap_both_get_click", "D 360 360 U 360 360",
     {{"root", "DOWN(360,360) UP(360,360)"},
      {"B", "DOWN(10,10) UP(10,10) CLICK(10,10)"},
      {"A", "DOWN(60,60) PRESS UP(60,60) CLICK(60,60) RELEASE"}},
     "root:DOWN B:DOWN A:DOWN A:PRESS root:UP B:UP A:UP B:CLICK A:CLICK A:RELEASE "},
    {"drag_out_and_release_only_releases", "M 110 110 D 110 110 G 200 200 U 200 200",
     {{"root", "MOVE(110,110) DOWN(110,110) DRAG(200,200) UP(200,200)"},
      {"button", "MOVE(10,10) ENTER DOWN(10,10) PRESS EXIT RELEASE"}}, nullptr},
    {"drag_out_and_back_clicks", "M 110 110 D 110 110 G 200 200 G 120 120 U 120 120",
     {{"root", "MOVE(110,110) DOWN(110,110) DRAG(200,200) DRAG(120,120) UP(120,120)"},
      {"button", "MOVE(10,10) ENTER DOWN(10,10) PRESS EXIT DRAG(20,20) ENTER UP(20,20) "
                 "CLICK(20,20) RELEASE"}},
     "root:MOVE button:MOVE button:ENTER root:DOWN button:DOWN button:PRESS root:DRAG "
     "button:EXIT root:DRAG button:DRAG button:ENTER root:UP button:UP button:CLICK "
     "button:RELEASE "},
    {"release_over_another_child", "D 110 110 U 360 360",
     {{"root", "DOWN(110,110) UP(360,360)"},
      {"button", "DOWN(10,10) PRESS RELEASE"},
      {"B", "UP(10,10)"}, {"A", "UP(60,60)"}}, nullptr},
    {"draw_walk_and_culling", "W",
     {{"root", "BEGIN DRAW(0,0,800,600) END"},
      {"button", "BEGIN DRAW(0,0,50,50) END"},
      {"A", "BEGIN DRAW(0,0,100,100) END"},
      {"B", "BEGIN DRAW(0,0,100,100) END"},
      {"inner", "BEGIN DRAW(0,0,40,40) END"},
      {"panel", "BEGIN DRAW(0,0,100,100) END"},
      {"deep", "BEGIN DRAW(0,0,30,30) END"},
      {"partial", "BEGIN DRAW(0,0,20,20) END"}},
     "root:BEGIN root:DRAW panel:BEGIN panel:DRAW partial:BEGIN partial:DRAW partial:END "
     "deep:BEGIN deep:DRAW deep:END panel:END inner:BEGIN inner:DRAW inner:END "
     "B:BEGIN B:DRAW B:END A:BEGIN A:DRAW A:END button:BEGIN button:DRAW button:END root:END "},
    {"no_callback_view_passes_events_on", "D 530 130 U 530 130",
     {{"root", "DOWN(530,130) UP(530,130)"},
      {"inner", "DOWN(10,10) PRESS UP(10,10) CLICK(10,10) RELEASE"}}, nullptr},
    {"nested_points_are_translated_per_level", "M 615 415 B 615 415",
     {{"root", "MOVE(615,415) DBL(615,415)"},
      {"panel", "MOVE(15,15) ENTER DBL(15,15)"},
      {"deep", "MOVE(5,5) ENTER DBL(5,5)"}}, nullptr},
    {"exit_is_per_level", "M 615 415 M 10 10",
     {{"root", "MOVE(615,415) MOVE(10,10)"},
      {"panel", "MOVE(15,15) ENTER EXIT"},
      {"deep", "MOVE(5,5) ENTER"}}, nullptr},
    {"double_click_does_not_capture", "B 110 110 U 200 200",
     {{"root", "DBL(110,110) UP(200,200)"}, {"button", "DBL(10,10)"}}, nullptr},
    {"key_reaches_only_the_target", "K 9 13 D 110 110 K 1 32",
     {{"root", "KEY(9,13) DOWN(110,110) KEY(1,32)"}, {"button", "DOWN(10,10) PRESS"}}, nullptr},
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing parameter.
// Without it a Row would be printed as raw bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name << ": " << row.script; }

// The parameterised cases register under "Table/Dispatch", so the plain TEST cases below can use
// the name Dispatch without clashing with this fixture.
class Dispatch : public ::testing::TestWithParam<Row> {};

TEST_P(Dispatch, EventsPerView) {
  const Row &row = GetParam();
  // Events from an earlier test would otherwise be added to this one's strings.
  gLog = Log();
  Screen screen;
  play(screen.root, row.script);
  for (const std::string &view : kAllViews) {
    auto it = row.expected.find(view);
    std::string want = it == row.expected.end() ? "" : it->second;
    // operator[] creates an empty entry for a view that saw nothing, which then equals the empty
    // expectation.
    EXPECT_EQ(gLog.perView[view], want) << "view " << view;
  }
  // Rows without an order check only what each view received, not how the views were interleaved.
  if (row.order) {
    EXPECT_EQ(gLog.order, row.order);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Dispatch, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

// Checks the state behind the event sequences: hoverView follows the pointer, while mouseView
// holds the pressed child from button down to button up.
TEST(Dispatch, CaptureAndHoverFieldsFollowThePointer) {
  gLog = Log();
  Screen screen;
  TAVView *button = nullptr;
  // The tree offers no lookup by name here, so the child list is walked. Every view in Screen has
  // a title, which strcmp needs.
  for (TAVView *v = screen.root->subviews; v; v = v->next) {
    if (!strcmp(v->title, "button")) button = v;
  }
  ASSERT_NE(button, nullptr);
  TAVView_mouseMove(screen.root, 110, 110, 0, kDoc);
  EXPECT_EQ(screen.root->hoverView, button);
  TAVView_mouseDown(screen.root, 110, 110, 0, kDoc);
  EXPECT_EQ(screen.root->mouseView, button);
  // The point 5,5 lies in the root but in none of its children, so hover is cleared. The capture
  // must survive, or the button would never get its RELEASE.
  TAVView_mouseDrag(screen.root, 5, 5, 0, kDoc);
  EXPECT_EQ(screen.root->hoverView, nullptr);
  EXPECT_EQ(screen.root->mouseView, button);
  TAVView_mouseUp(screen.root, 5, 5, 0, kDoc);
  EXPECT_EQ(screen.root->mouseView, nullptr);
}

// Each entry point must accept a null root and return without calling any callback.
TEST(Dispatch, NullViewReceivesNothing) {
  gLog = Log();
  TAVView_mouseDown(nullptr, 1, 1, 0, kDoc);
  TAVView_draw(nullptr, kDoc);
  TAVView_keyDown(nullptr, 0, 1, kDoc);
  TAVView_Awake(nullptr, kDoc);
  EXPECT_TRUE(gLog.order.empty());
}

TEST(Tree, ChildrenArePushedAtTheHead) {
  // A bare view has no callback and an empty frame placed at y = 600, not at 0.
  TAVView *root = TAVView_create();
  EXPECT_EQ(root->callback, nullptr);
  EXPECT_EQ(root->frame.x, 0);
  EXPECT_EQ(root->frame.y, 600);
  EXPECT_EQ(root->frame.width, 0);
  EXPECT_EQ(root->frame.height, 0);
  TAVView *first = TAVView_build(root, recorder, TAVRect_create(1, 2, 3, 4), 5);
  TAVView *second = TAVView_create();
  TAVView_addSubview(root, second);
  // Adding null, or adding to null, must change nothing. The list checks that follow would show a
  // stray link.
  TAVView_addSubview(root, nullptr);
  TAVView_addSubview(nullptr, second);
  EXPECT_EQ(root->subviews, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(first->shadow, 5);
  EXPECT_EQ(first->frame.width, 3);
  EXPECT_EQ(first->title, nullptr);
  EXPECT_EQ(first->contextHelp, nullptr);
  EXPECT_EQ(first->mouseView, nullptr);
  EXPECT_EQ(first->hoverView, nullptr);
  // Heap copies, because the destroy call below takes ownership of both texts.
  first->title = strdup("t");
  first->contextHelp = strdup("h");
  TAVView_destroy(root);  // the leak checker of a sanitizer build sees the texts go
  TAVView_destroy(nullptr);
}

// Awake is not recursive: deep, partial and inner have callbacks but do not appear.
TEST(Tree, AwakeVisitsTheViewAndItsDirectChildrenOnly) {
  gLog = Log();
  Screen screen;
  TAVView_Awake(screen.root, kDoc);
  // Direct children in list order (last added first); views without a callback skipped.
  EXPECT_EQ(gLog.order,
            "root:AWAKE outside:AWAKE below:AWAKE edge:AWAKE panel:AWAKE B:AWAKE A:AWAKE "
            "button:AWAKE ");
}

// The overlaps value is the expected result of both the overlap test and the intersection call,
// which must agree.
struct RectCase {
  TAVRect a, b;
  int overlaps;
  TAVRect intersection;
};

TEST(Geometry, IntersectionAndOverlap) {
  const RectCase cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, 1, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {20, 20, 5, 5}, 0, {0, 0, 0, 0}},     // disjoint
      {{7, 8, 10, 10}, {-50, -40, 5, 5}, 0, {0, 0, 0, 0}},   // disjoint, away from 0
      {{0, 0, 10, 10}, {10, 0, 5, 5}, 0, {0, 0, 0, 0}},      // touching on the right
      {{0, 0, 10, 10}, {0, 10, 5, 5}, 0, {0, 0, 0, 0}},      // touching on the top
      {{0, 0, 10, 10}, {2, 3, 4, 5}, 1, {2, 3, 4, 5}},       // contained
      {{-5, -5, 10, 10}, {0, 0, 10, 10}, 1, {0, 0, 5, 5}},
  };
  for (const RectCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "a=(" << c.a.x << "," << c.a.y << "," << c.a.width
                                      << "," << c.a.height << ") b=(" << c.b.x << "," << c.b.y
                                      << "," << c.b.width << "," << c.b.height << ")");
    // Starts with values that no case expects, so an intersection that leaves its output unwritten
    // for disjoint rectangles fails. The result there must be all zeros.
    TAVRect out = {-1, -1, -1, -1};
    EXPECT_EQ(TAVRect_overlaps(c.a, c.b), c.overlaps);
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(TAVRect_overlaps(c.b, c.a), c.overlaps);
    EXPECT_EQ(TAVRect_intersection(c.a, c.b, &out), c.overlaps);
    EXPECT_EQ(out.x, c.intersection.x);
    EXPECT_EQ(out.y, c.intersection.y);
    EXPECT_EQ(out.width, c.intersection.width);
    EXPECT_EQ(out.height, c.intersection.height);
  }
}

TEST(Geometry, ContainsPointIsStrict) {
  // Covers 10 to 40 in x and 20 to 60 in y, so a point with x = 10 or y = 60 is on the border and
  // counts as outside.
  const TAVRect r = TAVRect_create(10, 20, 30, 40);
  const struct { float x, y; int in; } cases[] = {
      {10, 30, 0}, {40, 30, 0}, {20, 20, 0}, {20, 60, 0},  // on each edge
      {10.01f, 30, 1}, {39.99f, 59.99f, 1}, {25, 40, 1},
      {5, 30, 0}, {25, 70, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(TAVRect_containsPoint(r, TAVPoint_create(c.x, c.y)), c.in);
  }
}

TEST(Geometry, ContainsRectIsStrict) {
  const TAVRect outer = TAVRect_create(0, 0, 100, 100);
  // Goes from 1 to 99 on both axes and so stays clear of every edge. With a width of 99 the right
  // side would be at 100, which already counts as not contained.
  EXPECT_EQ(TAVRect_containsRect(outer, TAVRect_create(1, 1, 98, 98)), 1);
  EXPECT_EQ(TAVRect_containsRect(outer, TAVRect_create(0, 1, 50, 50)), 0);   // shares the left edge
  EXPECT_EQ(TAVRect_containsRect(outer, TAVRect_create(1, 1, 99, 50)), 0);   // reaches the right edge
  EXPECT_EQ(TAVRect_containsRect(outer, TAVRect_create(1, 1, 50, 99)), 0);   // reaches the top
  EXPECT_EQ(TAVRect_containsRect(outer, TAVRect_create(50, 50, 60, 10)), 0); // sticks out
  TAVSize s = TAVSize_create(3, 4);
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.height, 4);
  EXPECT_EQ(TAVPointZero.x + TAVPointZero.y + TAVSizeZero.width + TAVSizeZero.height, 0);
}

// The picture is scaled to fit and centred. For 1920x1080 in 640x480 the height is 640 * 9 / 16 =
// 360, which leaves bars of (480 - 360) / 2 = 60. If the two shapes differ by less than about 2 %,
// as 101.5:100 does from a square, the whole area is used. A zero picture size or an empty area
// returns the area unchanged.
TEST(Geometry, LetterboxKeepsThePicturesShape) {
  const struct {
    const char *name;
    TAVRect area;
    float w, h;
    TAVRect want;
  } cases[] = {
      {"16:9 in the frame editor's viewer", {0, 0, 640, 480}, 1920, 1080, {0, 60, 640, 360}},
      {"16:9 in a thumbnail cell", {10, 20, 64, 48}, 1280, 720, {10, 26, 64, 36}},
      {"16:9 in the capture viewer", {9, 274, 381, 284}, 1280, 720, {9, 274 + (284 - 381 * 9.0f / 16) / 2, 381, 381 * 9.0f / 16}},
      {"4:3 fills a 4:3 area", {0, 0, 640, 480}, 640, 480, {0, 0, 640, 480}},
      {"4:3 fills the nearly 4:3 viewer", {9, 274, 381, 284}, 1920, 1440, {9, 274, 381, 284}},
      {"4:3 fills the time-lapse view", {471, 380, 239, 179}, 640, 480, {471, 380, 239, 179}},
      {"within 2 % fills", {0, 0, 100, 100}, 101.5f, 100, {0, 0, 100, 100}},
      {"a square in 4:3 has bars left and right", {0, 0, 640, 480}, 500, 500, {80, 0, 480, 480}},
      {"a 4:3 picture in a 16:9 area", {0, 0, 1600, 900}, 640, 480, {200, 0, 1200, 900}},
      {"no size", {1, 2, 3, 4}, 0, 480, {1, 2, 3, 4}},
      {"an empty area", {5, 6, 0, 10}, 640, 360, {5, 6, 0, 10}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TAVRect r = TAVRect_letterbox(c.area, c.w, c.h);
    EXPECT_NEAR(r.x, c.want.x, 1e-3);
    EXPECT_NEAR(r.y, c.want.y, 1e-3);
    EXPECT_NEAR(r.width, c.want.width, 1e-3);
    EXPECT_NEAR(r.height, c.want.height, 1e-3);
  }
}

}  // namespace
