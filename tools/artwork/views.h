// How each kind of view is painted in the normal, pressed, hover and lit pictures.
#pragma once
#include "draw.h"
#include "screen_tables.h"

namespace artwork {

enum PictureState { STATE_NORMAL, STATE_ACTIVE, STATE_HOVER, STATE_LIT };

// The look's fixed colours.
namespace ink {
const Color kPaper = rgb(0xF4F1EA);      // panels
const Color kGround = rgb(0xE9E4DA);     // behind the panels
const Color kBorder = rgb(0xD6CDBD);     // soft panel borders
const Color kText = rgb(0x333333);       // icons and captions
const Color kTextSoft = rgb(0x6E675C);   // secondary captions
const Color kViewer = rgb(0x1E1E1E);     // picture panels
const Color kRed = rgb(0xD8392F);        // snap and record only
}  // namespace ink

// Accent of a screen or a tab: capture blue, audio green, time-lapse yellow, then the
// timeline manager, frame editor and start screen.
Color screenAccent(ScreenId id);
Color tabAccent(int tab);

struct PaintContext {
  ScreenId screen;
  int currentTab;  // the tab shown as current, -1 for none
  Color accent;
};

// Paints one view for one picture. Everything painted stays inside the view's picture
// rectangle (its frame plus its shadow margin), which is all the program ever cuts out.
void paintView(cairo_t *cr, const PlacedView &view, PictureState state, const PaintContext &ctx);

}  // namespace artwork
