// Painting of buttons, tabs, sliders, fields, viewers, panels, captions and strips.
#include "views.h"

#include <cmath>
#include <cstring>
#include <string>

namespace artwork {

// Paints single views with cairo for the normal, pressed, hover and lit pictures. Control enters
// at paintView, which clips to the view's picture rectangle, settles which state applies and hands
// the view to the painter for its art kind. The painters convert the frame to image coordinates
// with imageBox and take their variant from the row's label or callback name. Buttons and tabs
// split that label with parseLabel. Nothing is remembered between calls: state, accent and current
// tab arrive as arguments, and cairo clips are undone with save and restore.
Color screenAccent(ScreenId id) {
  switch (id) {
    case SCREEN_SNAPSHOT: return rgb(0x2F6FD0);
    case SCREEN_AUDIO: return rgb(0x2E9B4E);
    case SCREEN_TIMELAPSE: return rgb(0xE2A400);
    case SCREEN_MANAGER: return rgb(0x7C5CC4);
    case SCREEN_FRAMEEDIT: return rgb(0xE0772A);
    default: return rgb(0x2F6FD0);
  }
}

// Tab order is not the order of ScreenId: tab 1 is audio and tab 2 is time-lapse. An index outside
// 0 to 3, including the -1 for no tab, takes the colour of tab 0.
Color tabAccent(int tab) {
  static const ScreenId byTab[4] = {SCREEN_SNAPSHOT, SCREEN_AUDIO, SCREEN_TIMELAPSE, SCREEN_MANAGER};
  return screenAccent(byTab[tab < 0 || tab > 3 ? 0 : tab]);
}

namespace {

// A view's label: an optional icon, where it sits, and the captions of the normal and the
// pressed (or lit) look.
struct Label {
  // Stays empty when the label's first word is not a known icon; that word then remains in the
  // caption.
  std::string icon;
  char place = 'c';  // 'c' with the caption, '<' at the left edge, '>' at the right edge
  // Both hold the same text when the label has no bar, so painters can pick either one without
  // checking.
  std::string caption, altCaption;
  // When set, swatchColor is the only other field parseLabel filled in.
  bool swatch = false;
  Color swatchColor{0, 0, 0, 1};
};

// Reads a label from left to right: a whole-label colour, or else an edge mark, an icon word and
// captions split by a bar. "<play Start|Stop" gives place '<', icon "play" if hasIcon knows it,
// caption "Start" and altCaption "Stop". A null label gives an empty one.
Label parseLabel(const char *text) {
  Label l;
  std::string s = text ? text : "";
  // Only a '#' with exactly six characters after it is a colour; "#12" goes on as ordinary text.
  if (!s.empty() && s[0] == '#' && s.size() == 7) {
    l.swatch = true;
    l.swatchColor = rgb((unsigned)strtoul(s.c_str() + 1, nullptr, 16));
    return l;
  }
  if (!s.empty() && (s[0] == '<' || s[0] == '>')) {
    l.place = s[0];
    s = s.substr(1);
  }
  // Without a space, find returns npos and substr takes the whole string, so a one-word label can
  // be an icon with no caption. A caption that begins with an icon's name loses that word to the
  // icon.
  size_t sp = s.find(' ');
  std::string first = s.substr(0, sp);
  // "playpause" is accepted by name because iconFor later turns it into "play" or "pause"; it
  // never reaches drawIcon itself.
  if (hasIcon(first) || first == "playpause") {
    l.icon = first;
    s = sp == std::string::npos ? "" : s.substr(sp + 1);
  }
  size_t bar = s.find('|');
  l.caption = s.substr(0, bar);
  l.altCaption = bar == std::string::npos ? l.caption : s.substr(bar + 1);
  return l;
}

bool is(const PlacedView &v, const char *name) { return strcmp(v.row->callbackName, name) == 0; }

// A fifth of the shorter side, held between 2.5 and 8: a 30-pixel side gives 6, a 10-pixel side
// 2.5 and a 60-pixel side 8.
double buttonRadius(const Box &b) { return std::max(2.5, std::min(8.0, std::min(b.w, b.h) * 0.2)); }

// The icon of a label for a picture state: the play button shows its pause look when pressed
// (the program uses the pressed picture while the movie plays), the record button a stop mark
// when lit.
std::string iconFor(const Label &l, PictureState st) {
  if (l.icon == "playpause") return st == STATE_ACTIVE ? "pause" : "play";
  if (l.icon == "record" && st == STATE_LIT) return "stop";
  return l.icon;
}

// The second caption belongs to the look the program shows while the button's action runs:
// the lit look for a view that has one, the pressed look otherwise.
void paintContent(cairo_t *cr, const Box &body, const Label &l, PictureState st, Color inkColor, Color mark,
                  bool primary, bool hasLitLook) {
  std::string icon = iconFor(l, st);
  // Decides which picture gets the second caption. With "Record|Stop", a view without a lit look
  // shows "Stop" when pressed; one with a lit look shows it only when lit.
  PictureState running = hasLitLook ? STATE_LIT : STATE_ACTIVE;
  std::string caption = st == running ? l.altCaption : l.caption;
  double h = body.h, w = body.w;
  // Edge-placed labels return early, so a caption parsed from such a label is not drawn. A body 50
  // high gets an icon of 24, one 20 high an icon of 12.
  if (l.place == '<' || l.place == '>') {
    // The program prints a title in the middle: the icon keeps to one edge.
    double size = h >= 40 ? std::min(30.0, h * 0.48) : std::min(13.0, h - 8);
    double pad = h >= 40 ? 18 : 3;
    double cx = l.place == '<' ? body.x + pad + size / 2 : body.x + w - pad - size / 2;
    drawIcon(cr, icon, cx, body.y + h / 2, size, withAlpha(inkColor, 0.85), mark);
    return;
  }
  if (icon.empty() && caption.empty()) return;
  double cy = body.y + h / 2;
  if (caption.empty()) {
    // Small buttons give the icon a larger share: a short side of 30 gives 21 and one of 40 gives
    // 24.8. From about 49 upward the next line holds it at 30.
    double size = std::min(w, h) * (std::min(w, h) <= 30 ? 0.7 : 0.62);
    size = std::min(size, 30.0);
    drawIcon(cr, icon, body.x + w / 2, cy, size, inkColor, mark);
    return;
  }
  double font = primary ? 17 : (h >= 40 ? 12.5 : 12);
  bool bold = true;
  if (icon.empty()) {
    drawTextCentered(cr, caption, body.x + w / 2, cy, font, bold, inkColor);
    return;
  }
  double tw = textWidth(cr, caption, font, bold);
  // Icon and caption stand side by side when there is room, otherwise the icon goes above. A
  // button 40 high needs more than 92 of width for the side-by-side form unless it is primary.
  if (primary || w > 2.3 * h) {
    double size = std::min(h * 0.55, 30.0);
    double gap = 10;
    double total = size + gap + tw;
    // Centres icon, gap and text as one block: in a body 120 wide and 40 high with text 50 wide,
    // the block is 22 + 10 + 50 = 82 and starts 19 from the left.
    double x0 = body.x + (w - total) / 2;
    drawIcon(cr, icon, x0 + size / 2, cy, size, inkColor, mark);
    drawText(cr, caption, std::round(x0 + size + gap), std::round(cy + font * 0.36), font, bold, inkColor);
  } else {
    double size = std::min(h * 0.44, 24.0);
    // Centres the stacked block, counting the text as 0.75 of its font size. At height 50 and font
    // 12.5 the icon is 22, the block 35.375, and it starts about 7.3 below the top.
    double top = body.y + (h - (size + 4 + font * 0.75)) / 2;
    drawIcon(cr, icon, body.x + w / 2, top + size / 2, size, inkColor, mark);
    drawTextCentered(cr, caption, body.x + w / 2, top + size + 4 + font * 0.36, font, bold, inkColor);
  }
}

void paintSwatch(cairo_t *cr, Box b, const Label &l, PictureState st, const PaintContext &ctx) {
  Box body = inset(b, 0.5);
  if (st == STATE_ACTIVE) {
    // The chosen swatch: a ring in ink around a slightly smaller chip.
    fillRounded(cr, body, 3, rgb(0x333333));
    fillRounded(cr, inset(body, 2.5), 1.5, l.swatchColor);
    return;
  }
  // The darker chip goes down first and the colour is laid one pixel inside it, which leaves a rim
  // that keeps pale colours visible.
  fillRounded(cr, body, 3, mix(ink::kBorder, rgb(0x000000), 0.25));
  fillRounded(cr, inset(body, 1), 2.2, l.swatchColor);
  if (st == STATE_HOVER) strokeRounded(cr, body, 3, ctx.accent, 1.6);
}

// Two places depend on this list: paintView turns the lit state back to normal for views not named
// here, and paintContent moves the second caption from the pressed to the lit look for those that
// are. A meter or indicator strip glows only if its callback is listed.
bool hasLitLook(const PlacedView &v) {
  return is(v, "AudioLevelMeterCallback") || is(v, "AudioRecordIndicatorCallback") || is(v, "AudioRecordCallback");
}

void paintButton(cairo_t *cr, const PlacedView &v, PictureState st, const PaintContext &ctx) {
  Box frame = imageBox(v.x, v.y, v.width, v.height);
  Label l = parseLabel(v.row->label);
  if (l.swatch) {
    paintSwatch(cr, frame, l, st, ctx);
    return;
  }
  int m = v.row->shadow;
  // A primary button needs both a deep shadow and a wide frame. It gets an accent tint, a larger
  // caption and the side-by-side layout.
  bool primary = m >= 7 && v.width >= 150;
  bool pressed = st == STATE_ACTIVE;
  bool lit = st == STATE_LIT;
  Box body = frame;
  double r = buttonRadius(body);
  // Drawn before the face so that the face covers its inner part. The pressed look leaves it out,
  // which makes the button seem pushed down.
  if (m > 0 && !pressed) dropShadow(cr, body, r, m);

  Color top = rgb(0xFFFEFB), bottom = rgb(0xEEE9DF);
  if (primary) {
    top = mix(rgb(0xFFFFFF), ctx.accent, 0.10);
    bottom = mix(rgb(0xEEE9DF), ctx.accent, 0.16);
  }
  Color border = rgb(0xC4BBAA);
  if (st == STATE_HOVER) {
    top = rgb(0xFFFFFF);
    // Mixed from the bottom colour chosen above, so a primary button keeps some of its accent tint
    // under the pointer.
    bottom = mix(bottom, rgb(0xFFFFFF), 0.55);
  } else if (pressed) {
    top = mix(rgb(0xD9D1C2), ctx.accent, primary ? 0.14 : 0.08);
    bottom = mix(rgb(0xE3DDD1), ctx.accent, primary ? 0.12 : 0.06);
    border = rgb(0xA69D8C);
  }
  Color inkColor = ink::kText, mark = ink::kRed;
  // Comes after the face colours are chosen because it replaces all of them. The mark turns white
  // along with the ink, since a red mark would be lost on the red face.
  if (lit) {
    top = mix(ink::kRed, rgb(0xFFFFFF), 0.12);
    bottom = mix(ink::kRed, rgb(0x000000), 0.12);
    border = mix(ink::kRed, rgb(0x000000), 0.35);
    inkColor = rgb(0xFFFFFF);
    mark = rgb(0xFFFFFF);
  }
  fillVertical(cr, body, r, top, bottom);
  if (pressed) innerShadow(cr, body, r, 1.0);
  strokeRounded(cr, body, r, border, 1.0);
  if (st == STATE_HOVER) strokeRounded(cr, inset(body, 0.5), r - 0.5, ctx.accent, 1.8);
  // Only the content moves down a pixel; face and border keep their place, so the pressed picture
  // lines up with the others.
  Box content = pressed ? offset(body, 0, 1) : body;
  paintContent(cr, content, l, st, inkColor, mark, primary, hasLitLook(v));
}

void paintTab(cairo_t *cr, const PlacedView &v, PictureState st, const PaintContext &ctx, int tabIndex) {
  Box b = imageBox(v.x, v.y, v.width, v.height);
  // tabIndex is 0 to 3, so a currentTab of -1 leaves all four tabs in the quiet look.
  bool current = tabIndex == ctx.currentTab;
  Color accent = tabAccent(tabIndex);
  Box body{b.x, b.y - 4, b.w, b.h + 3};  // runs up past the window edge: only the bottom is round
  Color face = current ? ink::kPaper : rgb(0xE0DACE);
  Color text = current ? ink::kText : rgb(0x5E574C);
  if (st == STATE_HOVER) face = current ? rgb(0xFBF9F5) : rgb(0xEDE8DF);
  if (st == STATE_ACTIVE) face = current ? rgb(0xE3DDD2) : rgb(0xD2CBBD);
  cairo_save(cr);
  // Cuts off the part of the body that reaches above the frame, so the tab seems to hang from the
  // window edge.
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  roundedRect4(cr, body, 0, 0, 7, 7);
  setColor(cr, face);
  cairo_fill(cr);
  if (st == STATE_ACTIVE) innerShadow(cr, body, 7, 1.0);
  roundedRect4(cr, inset(body, 0.5), 0, 0, 6.5, 6.5);
  setColor(cr, current ? ink::kBorder : rgb(0xCBC2B2));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The accent bar: full for the current tab, a thin line for the others.
  double barH = current ? 4 : 2;
  if (st == STATE_HOVER) barH = current ? 4 : 3;
  cairo_save(cr);
  // The bar is a plain rectangle; this clip gives it the tab's rounded bottom corners. It has its
  // own save and restore so that the hover outline and caption are not cut by it.
  roundedRect4(cr, inset(body, 1), 0, 0, 6, 6);
  cairo_clip(cr);
  setColor(cr, current || st == STATE_HOVER ? accent : withAlpha(accent, 0.55));
  cairo_rectangle(cr, b.x, b.y + b.h - 1 - barH, b.w, barH + 1);
  cairo_fill(cr);
  cairo_restore(cr);
  if (st == STATE_HOVER) strokeRounded(cr, Box{b.x + 1, b.y - 4, b.w - 2, b.h + 2}, 6, withAlpha(accent, 0.9), 1.6);
  // Indexed by tab, in the same order as byTab in tabAccent and tabs in paintView; a change of
  // order must be made in all three. The label supplies only the caption here.
  static const char *icons[4] = {"camera", "mic", "timelapse", "strip"};
  Label l = parseLabel(v.row->label);
  double dy = st == STATE_ACTIVE ? 1 : 0;
  double size = 16, gap = 6;
  // Measured with the same weight it is drawn in, bold for the current tab only, or the block
  // would sit off centre.
  double tw = textWidth(cr, l.caption, 13, current);
  double x0 = b.x + (b.w - (size + gap + tw)) / 2;
  // Centres on the space above the bar: a tab 28 high with a 4-pixel bar has its content at 12,
  // and the pressed look adds 1.
  double cy = b.y + (b.h - barH) / 2 + dy;
  Color iconInk = current ? mix(accent, rgb(0x000000), 0.15) : mix(accent, rgb(0x555555), 0.35);
  drawIcon(cr, icons[tabIndex], x0 + size / 2, cy, size, iconInk, iconInk);
  drawText(cr, l.caption, std::round(x0 + size + gap), std::round(cy + 13 * 0.36), 13, current, text);
  cairo_restore(cr);
}

// Where a slider's knob runs, measured from the view's left and bottom edges. paintSlider draws
// only the groove from it, not the knob.
struct SliderShape {
  const char *callback;
  bool vertical;
  double line;        // knob centre line (y for horizontal, x for vertical), view units y up
  double from, to;    // knob travel along the slider
};

// Looked up by callback name. These numbers have to follow the knob's real travel, or the knob
// will run beside the painted groove.
const SliderShape kSliderShapes[] = {
    {"OnionskinSliderCallback", false, 7, 0, 100},
    {"FramerateSliderCallback", false, 7, 0, 160},
    {"TimelineScaleSliderCallback", false, 3, 1, 80},
    {"AudioTrackVolumeControlCallback", false, 7, 0, 108},
    {"FrameEditFrameDurationSliderCallback", false, 7, 0, 158},
    {"FrameEditChromaRangeSliderCallback", false, 5, 0, 112},
    {"FrameEditBrushSliderCallback", true, 5, 0, 75},
    {"TimelapseSliderIntervalCallback", false, 12, 10, 330},
    {"TimelapseSliderDurationCallback", false, 4, 10, 333},
};

// The corner radius is half the height, which gives round ends to a bar that lies flat.
void paintScrollBar(cairo_t *cr, const PlacedView &v, PictureState st, const PaintContext &ctx) {
  Box b = inset(imageBox(v.x, v.y, v.width, v.height), 1.5);
  fillRounded(cr, b, b.h / 2, st == STATE_ACTIVE ? rgb(0xC9C1B2) : rgb(0xD6CFC2));
  innerShadow(cr, b, b.h / 2, 0.9);
  strokeRounded(cr, b, b.h / 2, st == STATE_HOVER ? ctx.accent : rgb(0xC2B9A8), st == STATE_HOVER ? 1.5 : 1);
}

void paintSlider(cairo_t *cr, const PlacedView &v, PictureState st, const PaintContext &ctx) {
  if (is(v, "TimelineSliderCallback")) {
    paintScrollBar(cr, v, st, ctx);
    return;
  }
  const SliderShape *shape = nullptr;
  for (const SliderShape &s : kSliderShapes)
    if (is(v, s.callback)) shape = &s;
  // For a slider without an entry: the line runs down the middle and the travel covers the full
  // length. A 100 by 14 view gives a horizontal line at 7 and travel 0 to 100; a square one counts
  // as horizontal.
  SliderShape fallback{"", v.height > v.width, (v.height > v.width ? v.width : v.height) / 2, 0,
                       v.height > v.width ? v.height : v.width};
  if (!shape) shape = &fallback;
  Box frame = imageBox(v.x, v.y, v.width, v.height);
  cairo_save(cr);
  cairo_rectangle(cr, frame.x, frame.y, frame.w, frame.h);
  cairo_clip(cr);
  double thick = 5;
  Box groove;
  if (shape->vertical) {
    double cx = frame.x + shape->line;
    // Shape values count upward and image rows downward, so the far end of the travel becomes the
    // top.
    double top = frame.y + frame.h - shape->to, bottom = frame.y + frame.h - shape->from;
    // The groove reaches 2 past each end of the travel but stops half a pixel inside the frame.
    // For travel 0 to 75 in a frame 80 high, it runs from 3 to 79.5, a height of 76.5.
    groove = Box{cx - thick / 2, std::max(frame.y + 0.5, top - 2), thick,
                 std::min(frame.y + frame.h - 0.5, bottom + 2) - std::max(frame.y + 0.5, top - 2)};
  } else {
    // The same rule sideways: travel 0 to 100 in a frame 110 wide gives a groove from 0.5 to 102.
    double cy = frame.y + frame.h - shape->line;
    double left = frame.x + shape->from, right = frame.x + shape->to;
    groove = Box{std::max(frame.x + 0.5, left - 2), cy - thick / 2,
                 std::min(frame.x + frame.w - 0.5, right + 2) - std::max(frame.x + 0.5, left - 2), thick};
  }
  bool timelapse = is(v, "TimelapseSliderIntervalCallback") || is(v, "TimelapseSliderDurationCallback");
  if (timelapse) {
    // The scale's four stretches (tenths, seconds, minutes, hours) in deepening tints, and the
    // no-end stop after the hours on the duration slider.
    static const double bounds[5] = {10, 48, 128, 208, 330};
    for (int i = 0; i < 4; i++) {
      Box seg{frame.x + bounds[i], groove.y, bounds[i + 1] - bounds[i], groove.h};
      // The accent share climbs 0.18, 0.34, 0.50, 0.66, and the no-end stop continues the series
      // at 0.85.
      fillRect(cr, seg.x, seg.y, seg.w, seg.h, mix(rgb(0xE9E1CC), ctx.accent, 0.18 + 0.16 * i));
    }
    if (is(v, "TimelapseSliderDurationCallback")) {
      fillRect(cr, frame.x + 330, groove.y, 6, groove.h, mix(rgb(0xE9E1CC), ctx.accent, 0.85));
    }
    static const double ticks[7] = {48, 87.5, 128, 167.5, 208, 244.7, 284.7};
    // Interval ticks run from the groove down to the frame's bottom edge, duration ticks from the
    // groove up to the top edge.
    bool up = is(v, "TimelapseSliderIntervalCallback");
    for (double t : ticks) {
      // The half pixel puts a one-pixel line inside a single column; on a whole coordinate it
      // would blur over two.
      double x = std::round(frame.x + t) + 0.5;
      cairo_move_to(cr, x, up ? groove.y + groove.h : groove.y);
      cairo_line_to(cr, x, up ? frame.y + frame.h : frame.y);
      setColor(cr, rgb(0x8C8372));
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
    roundedRect(cr, groove, 2);
    setColor(cr, st == STATE_HOVER ? ctx.accent : rgb(0xB9AF9C));
    cairo_set_line_width(cr, st == STATE_HOVER ? 1.6 : 1);
    cairo_stroke(cr);
    if (st == STATE_ACTIVE) innerShadow(cr, groove, 2, 1.4);
    // This early return needs its own restore to balance the save above, or the frame clip would
    // stay on for the caller.
    cairo_restore(cr);
    return;
  }
  double rad = thick / 2;
  fillRounded(cr, groove, rad, st == STATE_ACTIVE ? rgb(0xBDB4A3) : rgb(0xD3CBBC));
  innerShadow(cr, groove, rad, st == STATE_ACTIVE ? 1.5 : 1.0);
  strokeRounded(cr, groove, rad, st == STATE_HOVER ? ctx.accent : rgb(0xBDB3A2), st == STATE_HOVER ? 1.4 : 0.8);
  cairo_restore(cr);
}

void paintField(cairo_t *cr, const PlacedView &v, PictureState st, const PaintContext &ctx) {
  Box b = inset(imageBox(v.x, v.y, v.width, v.height), 0.5);
  // A std::string must not be built from a null pointer, and a row's label may be null.
  std::string label = v.row->label ? v.row->label : "";
  double r = std::min(4.0, std::min(b.w, b.h) / 4);
  if (label == "list") {
    // Seven rows; the hover picture holds a pale accent version the program cuts the
    // selected row's highlight from.
    fillRounded(cr, b, 5, rgb(0xFFFEFB));
    cairo_save(cr);
    roundedRect(cr, b, 5);
    cairo_clip(cr);
    // A list 210 high gives rows of 30. The height is rounded down first, but the row height
    // itself may be fractional.
    double rowH = std::floor(v.height) / 7.0;
    // The hover picture skips the stripes, because a highlight cut from it must look the same
    // whichever row it came from.
    for (int i = 0; i < 7 && st != STATE_HOVER; i++) {
      Box row{b.x, b.y + i * rowH, b.w, rowH};
      Color c = (i & 1) ? rgb(0xF7F3EC) : rgb(0xFFFEFB);
      fillRect(cr, row.x, row.y, row.w, row.h, c);
    }
    if (st == STATE_HOVER) {
      fillRect(cr, b.x, b.y, b.w, b.h, mix(rgb(0xFFFFFF), ctx.accent, 0.22));
    }
    cairo_restore(cr);
    strokeRounded(cr, b, 5, rgb(0xC9C0AF), 1);
    return;
  }
  Color fill = st == STATE_ACTIVE ? rgb(0xF0ECE3) : rgb(0xFFFEFB);
  fillRounded(cr, b, r, fill);
  innerShadow(cr, b, r, 0.8);
  if (label == "swatches") {
    static const unsigned colours[5] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    double w = v.width / 5.0;
    for (int i = 0; i < 5; i++) {
      Box s = inset(Box{b.x + i * w, b.y, w, b.h}, 2.5);
      // Faint hints of black, white, red, green and blue, each in its own fifth of the field.
      fillRounded(cr, s, 1, withAlpha(rgb(colours[i]), 0.22));
    }
  } else if (label == "corner") {
    drawIcon(cr, "corner", b.x + b.w / 2, b.y + b.h / 2, b.w * 0.9, rgb(0xB3AA98), rgb(0xB3AA98));
  }
  strokeRounded(cr, b, r, st == STATE_HOVER ? ctx.accent : rgb(0xB8AE9C), st == STATE_HOVER ? 1.5 : 1);
}

// Looks the same in each state. An icon appears only when the whole label is an icon's name; other
// text is not drawn. The icon takes 0.34 of the shorter side up to 72, so a side of 200 gives 68.
void paintViewer(cairo_t *cr, const PlacedView &v, PictureState st, const PaintContext &ctx) {
  Box b = imageBox(v.x, v.y, v.width, v.height);
  double r = std::min(6.0, std::min(b.w, b.h) / 8);
  fillRounded(cr, b, r, ink::kViewer);
  strokeRounded(cr, b, r, rgb(0x0C0C0C), 1);
  std::string label = v.row->label ? v.row->label : "";
  if (hasIcon(label)) {
    double size = std::min(std::min(b.w, b.h) * 0.34, 72.0);
    drawIcon(cr, label, b.x + b.w / 2, b.y + b.h / 2, size, rgb(0x3E3E3E), rgb(0x3E3E3E));
  }
}

void paintPanel(cairo_t *cr, const PlacedView &v) {
  Box b = imageBox(v.x, v.y, v.width, v.height);
  fillRounded(cr, b, 6, ink::kPaper);
  strokeRounded(cr, b, 6, ink::kBorder, 1);
}

// Prints the label as it stands, without parseLabel, so icon words and bars would show as text.
// The size is three quarters of the height up to 13: a view 12 high gets 9.
void paintLabel(cairo_t *cr, const PlacedView &v) {
  Box b = imageBox(v.x, v.y, v.width, v.height);
  double size = std::min(13.0, b.h * 0.75);
  drawText(cr, v.row->label ? v.row->label : "", b.x + 2, std::round(b.y + b.h / 2 + size * 0.36), size, true,
           ink::kTextSoft);
}

void paintMeter(cairo_t *cr, Box b, bool lit) {
  fillRounded(cr, b, 5, rgb(0x1B1C1E));
  strokeRounded(cr, b, 5, rgb(0x0B0B0B), 1);
  // Segments from green through yellow to red; the lit picture has them all glowing and
  // the program shows as much of it as the level reaches.
  int n = 34;
  // Shares out what remains after two 6-pixel margins and 33 gaps: a meter 282 wide leaves 204, so
  // each segment is 6 wide.
  double gap = 2, x0 = b.x + 6, w = (b.w - 12 - gap * (n - 1)) / n;
  for (int i = 0; i < n; i++) {
    double t = (double)i / (n - 1);
    // Both ramps meet at the same yellow where t is 0.6, so there is no jump. Segments 0 to 19 use
    // the first and 20 to 33 the second.
    Color c = t < 0.6 ? mix(rgb(0x3FBF4F), rgb(0xE8D23A), t / 0.6) : mix(rgb(0xE8D23A), rgb(0xE0402F), (t - 0.6) / 0.4);
    Box seg{x0 + i * (w + gap), b.y + 7, w, b.h - 14};
    fillRounded(cr, seg, 1.5, lit ? c : mix(c, rgb(0x1B1C1E), 0.8));
    if (lit) fillRounded(cr, Box{seg.x, seg.y, seg.w, seg.h * 0.4}, 1.5, Color{1, 1, 1, 0.18});
  }
}

void paintIndicator(cairo_t *cr, Box b, bool lit) {
  fillRounded(cr, b, 5, lit ? rgb(0x3A1512) : rgb(0x1B1C1E));
  strokeRounded(cr, b, 5, rgb(0x0B0B0B), 1);
  double cx = b.x + 20, cy = b.y + b.h / 2;
  if (lit) {
    // The glow fades to zero alpha at radius 14, the radius of the arc it fills, so no edge shows.
    // It is painted before the lamp, which covers its centre.
    cairo_pattern_t *p = cairo_pattern_create_radial(cx, cy, 2, cx, cy, 14);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.3, 0.25, 0.8);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.2, 0.2, 0);
    cairo_arc(cr, cx, cy, 14, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  cairo_arc(cr, cx, cy, 7, 0, 2 * M_PI);
  setColor(cr, lit ? rgb(0xFF4A3D) : rgb(0x4A2522));
  cairo_fill(cr);
  drawText(cr, lit ? "RECORDING" : "REC", b.x + 38, std::round(cy + 12 * 0.36), 12, true,
           lit ? rgb(0xFFE3DF) : rgb(0x5A5A5A));
}

void paintStrip(cairo_t *cr, const PlacedView &v, PictureState st) {
  Box b = imageBox(v.x, v.y, v.width, v.height);
  std::string label = v.row->label ? v.row->label : "";
  if (label == "meter") {
    paintMeter(cr, b, st == STATE_LIT);
  } else if (label == "indicator") {
    paintIndicator(cr, b, st == STATE_LIT);
  } else if (label == "ruler") {
    // Light, so the program's dark ticks and times read on it.
    fillRect(cr, b.x, b.y, b.w, b.h, rgb(0xFAF8F3));
    fillRect(cr, b.x, b.y + b.h - 1, b.w, 1, rgb(0xCFC6B5));
  } else {
    // Labels other than the three above come here and get a dark track; only "audio" adds the
    // dashed line.
    bool audio = label == "audio";
    fillRect(cr, b.x, b.y, b.w, b.h, audio ? rgb(0x26292D) : rgb(0x2C2F34));
    fillRect(cr, b.x, b.y, b.w, 1, Color{1, 1, 1, 0.06});
    if (audio) {
      // The two lanes of tracks: background tracks sit in the lower one.
      for (double y : {b.y + b.h - 28.5}) {
        // Dashes 3 long every 8 pixels are gathered into one path and stroked together after the
        // loop.
        for (double x = b.x + 2; x < b.x + b.w; x += 8) {
          cairo_move_to(cr, x, y);
          cairo_line_to(cr, x + 3, y);
        }
        setColor(cr, Color{1, 1, 1, 0.07});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
      }
    }
  }
}

}  // namespace

void paintView(cairo_t *cr, const PlacedView &v, PictureState st, const PaintContext &ctx) {
  // The meters picture differs from the normal one only where the program reads it.
  PictureState own = st;
  // From here on the painters see the lit state only for views that hasLitLook names.
  if (st == STATE_LIT && !hasLitLook(v)) own = STATE_NORMAL;
  PixelRect pr = pictureRect(v);
  cairo_save(cr);
  // Holds all painting, shadows and outlines included, to the rectangle that is cut out. A view at
  // x 10, 100 wide with shadow 4, may paint from 9 to 114.
  cairo_rectangle(cr, pr.x0, pr.y0, pr.x1 - pr.x0, pr.y1 - pr.y0);
  cairo_clip(cr);
  switch (v.row->art) {
    case TAV_ART_BUTTON: paintButton(cr, v, own, ctx); break;
    case TAV_ART_TAB: {
      static const char *tabs[4] = {"GotoSnapshotButtonCallback", "GotoAudioButtonCallback",
                                    "GotoTimelapseButtonCallback", "GotoManagerButtonCallback"};
      // A tab with an unknown callback counts as tab 0, which keeps the index valid for the icon
      // table in paintTab.
      int index = 0;
      for (int i = 0; i < 4; i++)
        if (is(v, tabs[i])) index = i;
      paintTab(cr, v, own, ctx, index);
      break;
    }
    case TAV_ART_SLIDER: paintSlider(cr, v, own, ctx); break;
    case TAV_ART_FIELD: paintField(cr, v, own, ctx); break;
    case TAV_ART_VIEWER:
    case TAV_ART_LIVE: paintViewer(cr, v, own, ctx); break;
    case TAV_ART_PANEL: paintPanel(cr, v); break;
    case TAV_ART_LABEL: paintLabel(cr, v); break;
    case TAV_ART_STRIP: paintStrip(cr, v, own); break;
    case TAV_ART_NONE: break;
  }
  cairo_restore(cr);
}

}  // namespace artwork
