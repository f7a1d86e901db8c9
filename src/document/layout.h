// Screen layout tables.
//
// Each screen's views are listed once, as rows in a "<screen>_layout.def" file kept beside
// that screen's callbacks. The same file is read twice:
//   - by the document core, which defines TAV_VIEW to build the view tree (callback, frame,
//     shadow), and
//   - by the artwork generator in tools/artwork, which defines TAV_VIEW to draw each view's
//     picture, so a button's artwork always sits exactly under its frame.
//
// Row format (the .def files contain only rows and comments, no includes):
//
//   TAV_VIEW(depth, Callback, x, y, width, height, shadow, ART, "label")
//
//   depth     1 for a child of the screen's root, 2 for a child of the nearest row of depth 1
//             above it, and so on. Rows are in build order (the first row is built first).
//   Callback  the view's callback function name (an identifier).
//   x .. h    the frame in the parent's coordinates, 800 x 600 screen units, origin bottom-left.
//   shadow    the artwork margin (0..8): 1 unit beyond the frame left and top, `shadow` units
//             beyond it right and bottom.
//   ART       how the generator draws the view (one of the TAV_ART_ tokens below, without the
//             prefix): NONE draws nothing (the view draws itself at run time); LIVE marks
//             the screen's live view (see TAV_ART_LIVE).
//   "label"   the artwork's icon or caption: an icon name such as "play" or "snap", or a text
//             caption such as "Capture". Empty for none.
//
// The screen's root (0, 0, 800, 600) is not a row: each table belongs to one root.
#pragma once

enum TAVArtKind {
  TAV_ART_NONE = 0,   // nothing painted; drawn at run time
  TAV_ART_BUTTON,     // rounded button with an icon or caption
  TAV_ART_TAB,        // tab of the tab bar with its caption
  TAV_ART_SLIDER,     // slider track
  TAV_ART_FIELD,      // text field well
  TAV_ART_VIEWER,     // dark panel for pictures (viewer, live camera)
  TAV_ART_PANEL,      // light raised panel grouping other views
  TAV_ART_LABEL,      // static caption painted into the artwork
  TAV_ART_STRIP,      // timeline lanes, ruler and other dark strips
  TAV_ART_LIVE,       // a viewer panel whose picture changes on its own (a camera): the view
                      // is drawn alone over the kept rest of the screen when its picture is
                      // new. Only for a child of the root that paints all of its frame
                      // opaquely, with no sibling drawing within 8 units of it.
};

// One row as data, for code that walks a table instead of expanding it.
struct TAVLayoutRow {
  int depth;
  const char *callbackName;
  float x, y, width, height;
  unsigned char shadow;
  TAVArtKind art;
  const char *label;
};
