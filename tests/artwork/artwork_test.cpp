// The generated screen pictures: all of them exist at the screen's size, and each view's
// looks lie exactly under its frame: the pressed, hover and normal pictures differ inside a
// button and agree everywhere outside the views.
#include <cairo.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "screen_tables.h"
#include "support/test_util.h"

using namespace artwork;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

bool loadJpeg(const std::string &path, Picture &out) {
  std::string bytes;
  if (!daxtest::readFile(path, bytes) || bytes.empty()) return false;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, space = 0;
  bool ok = tjDecompressHeader3(tj, (const unsigned char *)bytes.data(), bytes.size(), &w, &h, &sub, &space) == 0;
  if (ok) {
    out.width = w;
    out.height = h;
    out.rgb.resize((size_t)w * h * 3);
    ok = tjDecompress2(tj, (const unsigned char *)bytes.data(), bytes.size(), out.rgb.data(), w, w * 3, h,
                       TJPF_RGB, TJFLAG_ACCURATEDCT) == 0;
  }
  tjDestroy(tj);
  return ok;
}

std::string picturePath(const std::string &name) { return std::string(TAV_ARTWORK_DIR) + "/" + name; }

// Decoded once per test program; std::map keeps earlier references valid as it grows.
const Picture &picture(const std::string &name) {
  static std::map<std::string, Picture> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Picture &pic = cache[name];
  loadJpeg(picturePath(name), pic);
  return pic;
}

int channelDiff(const Picture &a, const Picture &b, int x, int y) {
  const unsigned char *p = a.at(x, y), *q = b.at(x, y);
  int d = 0;
  for (int c = 0; c < 3; c++) d = std::max(d, std::abs(p[c] - q[c]));
  return d;
}

// Mean of the largest channel difference over a rectangle of pixels.
double meanDiff(const Picture &a, const Picture &b, PixelRect r) {
  double sum = 0;
  int n = 0;
  for (int y = std::max(0, r.y0); y < std::min(600, r.y1); y++)
    for (int x = std::max(0, r.x0); x < std::min(800, r.x1); x++, n++) sum += channelDiff(a, b, x, y);
  return n ? sum / n : 0;
}

PixelRect frameRect(const PlacedView &v) {
  return PixelRect{(int)v.x, (int)(600 - (v.y + v.height)), (int)(v.x + v.width), (int)(600 - v.y)};
}

double meanLuma(const Picture &p, PixelRect r) {
  double sum = 0;
  int n = 0;
  for (int y = r.y0; y < r.y1; y++)
    for (int x = r.x0; x < r.x1; x++, n++) {
      const unsigned char *c = p.at(x, y);
      sum += 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    }
  return n ? sum / n : 0;
}

bool pressable(const PlacedView &v) { return v.row->art == TAV_ART_BUTTON || v.row->art == TAV_ART_TAB; }

// A state counts as a different look when it moves the pixels of its frame by this much on
// average (JPEG noise alone stays well below 2).
const double kDistinct = 5.0;
// The pictures are coded in independent 8 x 8 blocks without chroma subsampling, so a block
// whose pixels agree before coding decodes the same in both pictures; only blocks that a
// view's picture rectangle touches may differ. One step of rounding is allowed.
const int kBlock = 8;
const int kOutsideTolerance = 1;

std::vector<bool> viewMask(const std::vector<PlacedView> &views) {
  std::vector<bool> inside(800 * 600, false);
  for (const PlacedView &v : views) {
    PixelRect r = pictureRect(v);
    int bx0 = std::max(0, r.x0) / kBlock * kBlock, by0 = std::max(0, r.y0) / kBlock * kBlock;
    int bx1 = std::min(800, (std::min(800, r.x1) + kBlock - 1) / kBlock * kBlock);
    int by1 = std::min(600, (std::min(600, r.y1) + kBlock - 1) / kBlock * kBlock);
    for (int y = by0; y < by1; y++)
      for (int x = bx0; x < bx1; x++) inside[y * 800 + x] = true;
  }
  return inside;
}

class ScreenArtwork : public ::testing::TestWithParam<int> {
protected:
  const ScreenTable &screen() const { return kScreens[GetParam()]; }
  const Picture &state(const char *suffix) const { return picture(std::string(screen().prefix) + "_" + suffix + ".jpg"); }
};

}  // namespace

TEST(Artwork, AllNineteenPicturesExistAtScreenSize) {
  std::vector<std::string> names;
  for (const ScreenTable &s : kScreens)
    for (const char *st : {"normal", "active", "hover"}) names.push_back(std::string(s.prefix) + "_" + st + ".jpg");
  names.push_back("audio_meters.jpg");
  ASSERT_EQ(names.size(), 19u);
  for (const std::string &n : names) {
    SCOPED_TRACE(n);
    Picture p;
    ASSERT_TRUE(loadJpeg(picturePath(n), p));
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 600);
  }
}

TEST_P(ScreenArtwork, PressedAndHoverLooksDifferInsideEveryButton) {
  const Picture &normal = state("normal"), &active = state("active"), &hover = state("hover");
  ASSERT_EQ(normal.width, 800);
  ASSERT_EQ(active.width, 800);
  ASSERT_EQ(hover.width, 800);
  int buttons = 0;
  for (const PlacedView &v : placeViews(screen())) {
    if (!pressable(v)) continue;
    buttons++;
    SCOPED_TRACE(v.row->callbackName);
    PixelRect f = frameRect(v);
    EXPECT_GT(meanDiff(active, normal, f), kDistinct);
    EXPECT_GT(meanDiff(hover, normal, f), kDistinct);
    EXPECT_GT(meanDiff(hover, active, f), kDistinct);
  }
  EXPECT_GT(buttons, 0);
}

TEST_P(ScreenArtwork, StatesAgreeOutsideTheViews) {
  const Picture &normal = state("normal");
  std::vector<bool> inside = viewMask(placeViews(screen()));
  for (const char *other : {"active", "hover"}) {
    SCOPED_TRACE(other);
    const Picture &p = state(other);
    ASSERT_EQ(p.width, 800);
    int worst = 0, wx = 0, wy = 0, outside = 0;
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        if (inside[y * 800 + x]) continue;
        outside++;
        int d = channelDiff(normal, p, x, y);
        if (d > worst) worst = d, wx = x, wy = y;
      }
    EXPECT_GT(outside, 20000);  // the check has ground to stand on
    EXPECT_LE(worst, kOutsideTolerance) << "at pixel " << wx << ", " << wy;
  }
}

// Viewers are the dark panels: a picture flipped upside down or shifted would put paper
// where the program shows its frames.
TEST_P(ScreenArtwork, ViewersAreDarkPanelsUnderTheirFrames) {
  const Picture &normal = state("normal");
  for (const PlacedView &v : placeViews(screen())) {
    if (v.row->art != TAV_ART_VIEWER && v.row->art != TAV_ART_LIVE) continue;
    SCOPED_TRACE(v.row->callbackName);
    PixelRect f = frameRect(v);
    PixelRect core{f.x0 + 3, f.y0 + 3, f.x1 - 3, f.y1 - 3};
    EXPECT_LT(meanLuma(normal, core), 60);
    // A strip just outside the left and the top edge is light panel.
    PixelRect left{std::max(0, f.x0 - 4), f.y0 + 4, std::max(1, f.x0 - 1), f.y1 - 4};
    PixelRect above{f.x0 + 4, std::max(0, f.y0 - 4), f.x1 - 4, std::max(1, f.y0 - 1)};
    if (f.x0 >= 4) {
      EXPECT_GT(meanLuma(normal, left), 150);
    }
    if (f.y0 >= 4) {
      EXPECT_GT(meanLuma(normal, above), 150);
    }
  }
}

// Each screen's normal picture with the frames drawn over it (red) and the shadow margins
// (blue), for checking the alignment by eye.
TEST_P(ScreenArtwork, WritesFrameOverlay) {
  const Picture &normal = state("normal");
  ASSERT_EQ(normal.width, 800);
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
  unsigned char *data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      const unsigned char *c = normal.at(x, y);
      ((uint32_t *)(data + y * stride))[x] = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
    }
  cairo_surface_mark_dirty(s);
  cairo_t *cr = cairo_create(s);
  cairo_set_line_width(cr, 1);
  for (const PlacedView &v : placeViews(screen())) {
    PixelRect m = pictureRect(v), f = frameRect(v);
    if (v.row->shadow > 0) {
      cairo_set_source_rgba(cr, 0, 0.6, 1, 0.8);
      cairo_rectangle(cr, m.x0 + 0.5, m.y0 + 0.5, m.x1 - m.x0 - 1, m.y1 - m.y0 - 1);
      cairo_stroke(cr);
    }
    cairo_set_source_rgba(cr, 1, 0, 0, 0.9);
    cairo_rectangle(cr, f.x0 + 0.5, f.y0 + 0.5, f.x1 - f.x0 - 1, f.y1 - f.y0 - 1);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  std::string path = daxtest::outputDir("artwork") + "/" + screen().prefix + "_frames.png";
  EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

INSTANTIATE_TEST_SUITE_P(AllScreens, ScreenArtwork, ::testing::Range(0, (int)SCREEN_COUNT),
                         [](const ::testing::TestParamInfo<int> &info) {
                           std::string n = kScreens[info.param].prefix;
                           n[0] = (char)toupper(n[0]);
                           return n;
                         });

// The audio screen's lit picture: the program cuts the level bar, the recording light and the
// recording look of the record button out of it, and nothing else.
TEST(Artwork, MetersPictureIsLitOnlyWhereTheProgramReadsIt) {
  const Picture &normal = picture("audio_normal.jpg"), &lit = picture("audio_meters.jpg");
  ASSERT_EQ(lit.width, 800);
  ASSERT_EQ(normal.width, 800);
  std::vector<PlacedView> litViews;
  for (const PlacedView &v : placeViews(kScreens[SCREEN_AUDIO])) {
    std::string name = v.row->callbackName;
    if (name == "AudioLevelMeterCallback" || name == "AudioRecordIndicatorCallback" || name == "AudioRecordCallback") {
      SCOPED_TRACE(name);
      EXPECT_GT(meanDiff(lit, normal, frameRect(v)), kDistinct);
      litViews.push_back(v);
    }
  }
  ASSERT_EQ(litViews.size(), 3u);
  std::vector<bool> inside = viewMask(litViews);
  int worst = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++)
      if (!inside[y * 800 + x]) worst = std::max(worst, channelDiff(normal, lit, x, y));
  EXPECT_LE(worst, kOutsideTolerance);
}
