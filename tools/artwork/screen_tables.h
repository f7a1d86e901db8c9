// The screens' layout tables as data, for the artwork generator and its test. Both read the
// very same .def files as the document core, so a picture can never drift from its frames.
#pragma once
#include <cstddef>
#include <vector>

#include "document/layout.h"

namespace artwork {

#define TAV_VIEW(depth, cb, x, y, w, h, shadow, art, label) \
  {depth, #cb, x, y, w, h, shadow, TAV_ART_##art, label},
static const TAVLayoutRow kBootRows[] = {
#include "document/boot_layout.def"
};
static const TAVLayoutRow kSplashRows[] = {
#include "document/splash_layout.def"
};
static const TAVLayoutRow kSnapshotRows[] = {
#include "capture/snapshot_layout.def"
};
static const TAVLayoutRow kTimelapseRows[] = {
#include "capture/timelapse_layout.def"
};
static const TAVLayoutRow kAudioRows[] = {
#include "sound/audio_layout.def"
};
static const TAVLayoutRow kFrameEditRows[] = {
#include "frameedit/frameedit_layout.def"
};
static const TAVLayoutRow kManagerRows[] = {
#include "timeline/manager_layout.def"
};
#undef TAV_VIEW

enum ScreenId { SCREEN_SNAPSHOT, SCREEN_TIMELAPSE, SCREEN_AUDIO, SCREEN_SPLASH, SCREEN_FRAMEEDIT,
                SCREEN_MANAGER, SCREEN_COUNT };

struct ScreenTable {
  ScreenId id;
  const char *prefix;          // picture names are <prefix>_normal.jpg and so on
  const TAVLayoutRow *rows;
  size_t count;
  bool sharedFrame;            // the four tab screens carry the shared frame after their own views
  int currentTab;              // index of this screen's tab in the shared frame, -1 for none
};

static const ScreenTable kScreens[SCREEN_COUNT] = {
    {SCREEN_SNAPSHOT, "snapshot", kSnapshotRows, sizeof kSnapshotRows / sizeof *kSnapshotRows, true, 0},
    {SCREEN_TIMELAPSE, "timelapse", kTimelapseRows, sizeof kTimelapseRows / sizeof *kTimelapseRows, true, 2},
    {SCREEN_AUDIO, "audio", kAudioRows, sizeof kAudioRows / sizeof *kAudioRows, true, 1},
    {SCREEN_SPLASH, "splash", kSplashRows, sizeof kSplashRows / sizeof *kSplashRows, false, -1},
    {SCREEN_FRAMEEDIT, "frameedit", kFrameEditRows, sizeof kFrameEditRows / sizeof *kFrameEditRows, false, -1},
    {SCREEN_MANAGER, "timeline", kManagerRows, sizeof kManagerRows / sizeof *kManagerRows, true, 3},
};
static const size_t kBootCount = sizeof kBootRows / sizeof *kBootRows;

// A view with its frame in screen units (y up), nesting resolved.
struct PlacedView {
  const TAVLayoutRow *row;
  float x, y, width, height;
  bool shared;                 // comes from the shared frame
};

// A screen's views in build order: its own rows, then the shared frame's when it has one.
// Rows of depth n are placed inside the nearest row of depth n - 1 above them.
inline std::vector<PlacedView> placeViews(const ScreenTable &screen) {
  std::vector<PlacedView> out;
  auto add = [&out](const TAVLayoutRow *rows, size_t count, bool shared) {
    std::vector<PlacedView> parents;  // parents[d - 1] is the last placed row of depth d
    for (size_t i = 0; i < count; i++) {
      const TAVLayoutRow &r = rows[i];
      PlacedView v{&r, r.x, r.y, r.width, r.height, shared};
      int depth = r.depth < 1 ? 1 : r.depth;
      if (depth > 1 && (size_t)(depth - 1) <= parents.size()) {
        v.x += parents[depth - 2].x;
        v.y += parents[depth - 2].y;
      }
      parents.resize(depth - 1);
      parents.push_back(v);
      out.push_back(v);
    }
  };
  add(screen.rows, screen.count, false);
  if (screen.sharedFrame) add(kBootRows, kBootCount, true);
  return out;
}

// The picture rectangle a view is drawn from, in image pixels (row 0 at the top): the frame,
// grown by 1 unit left and top and by `shadow` units right and bottom when it has a shadow.
struct PixelRect {
  int x0, y0, x1, y1;  // half-open
};
inline PixelRect pictureRect(const PlacedView &v) {
  int m = v.row->shadow;
  float left = v.x, right = v.x + v.width, top = 600.0f - (v.y + v.height), bottom = 600.0f - v.y;
  if (m > 0) {
    left -= 1;
    top -= 1;
    right += m;
    bottom += m;
  }
  return PixelRect{(int)left, (int)top, (int)right, (int)bottom};
}

}  // namespace artwork
