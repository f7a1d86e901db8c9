// Chroma keying: colour to HSV, which pixels are keyed, the automedian clean-up, the
// morphology filters against a direct reading of their definitions, compositing, and the
// mirror and flip of padded buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "document/document.h"
#include "image/binary_morphology.h"
#include "image/chromakey.h"
#include "project/project.h"

namespace {

// Checks the chroma key from single colours up to whole buffers. Colours are converted to HSV and
// back, then small solid images are keyed and the alpha byte of their pixels is read: 255 is
// opaque, 1 is keyed and 0 is revealed. The morphology filters are compared with a slow
// neighbour-by-neighbour reference on random masks. The last tests composite three layers into the
// frame buffer, then mirror and flip buffers whose rows are longer than their visible pixels.
struct HsvCase {
  int r, g, b;
  float h, s, v;
};

// Hue is in degrees, saturation in percent, and value stays on the 0 to 255 scale. For 10,240,20
// the spread is 240 - 10 = 230, so s = 230 / 240 * 100 = 95.83 and h = 120 + 60 * (20 - 10) / 230
// = 122.61. For 255,0,21 the hue comes out as -4.94 and is raised by 360 to 355.06.
const HsvCase kHsv[] = {
    {0, 255, 0, 120, 100, 255},          // pure green
    {10, 240, 20, 122.6087f, 95.8333f, 240},
    {128, 128, 128, 0, 0, 128},          // grey: no hue, no saturation
    {0, 0, 0, 0, 0, 0},
    {255, 0, 0, 0, 100, 255},
    {0, 0, 255, 240, 100, 255},
    {255, 0, 21, 355.0588f, 100, 255},   // just below 360, not wrapped
    {255, 21, 0, 4.9412f, 100, 255},
    {200, 200, 100, 60, 50, 200},        // red and green tie: red is taken
};

TEST(ChromaHsv, TableOfColours) {
  for (const HsvCase &c : kHsv) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    float h, s, v;
    TAVChroma_rgbToHsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_NEAR(h, c.h, 1e-3);
    EXPECT_NEAR(s, c.s, 1e-3);
    // Value is simply the largest channel, so it needs no tolerance beyond float rounding.
    EXPECT_FLOAT_EQ(v, c.v);
  }
}

// The key colour is given as RGB but kept in the frame as HSV, the form TAVChroma_keyBuffer takes.
TEST(ChromaHsv, SetKeyColorStoresHsv) {
  TAVFrame frame;
  std::memset(&frame, 0, sizeof frame);
  setKeyColor(&frame, 0, 255, 0);
  EXPECT_FLOAT_EQ(frame.chromaColor[0], 120);
  EXPECT_FLOAT_EQ(frame.chromaColor[1], 100);
  EXPECT_FLOAT_EQ(frame.chromaColor[2], 255);
}

// The way back: HSV on the same scales as above, RGB as fractions from 0 to 1.
struct RgbCase {
  float h, s, v;
  float r, g, b;
};

// The hue is split into sectors of 60 degrees, numbered 0 to 5. A hue of 360 gives sector 6, which
// has no formula and yields the dark grey 0.1. A value of 102 gives 102 / 255 = 0.4.
const RgbCase kRgb[] = {
    {120, 100, 255, 0, 1, 0},
    {0, 100, 255, 1, 0, 0},
    {240, 100, 255, 0, 0, 1},
    {300, 100, 255, 1, 0, 1},
    {90, 0, 102, 0.4f, 0.4f, 0.4f},  // no saturation: grey
    {90, 100, 0, 0, 0, 0},           // no value: black
    {360, 100, 255, 0.1f, 0.1f, 0.1f},  // sector 6 is out of range
};

TEST(ChromaHsv, BackToRgbForTheKeyColourButton) {
  for (const RgbCase &c : kRgb) {
    SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.v);
    float hsv[3] = {c.h, c.s, c.v}, rgb[3];
    TAVChroma_hsvToRgb(hsv, rgb);
    EXPECT_NEAR(rgb[0], c.r, 1e-4);
    EXPECT_NEAR(rgb[1], c.g, 1e-4);
    EXPECT_NEAR(rgb[2], c.b, 1e-4);
  }
}

TEST(ChromaHsv, OutOfRangeSectorPrintsItsMessage) {
  // 400 / 60 is 6.67, which truncates to the sector 6 named in the message.
  float hsv[3] = {400, 100, 255}, rgb[3];
  // Capture must begin before the call. Fetching the text also ends the capture and restores
  // stderr.
  testing::internal::CaptureStderr();
  TAVChroma_hsvToRgb(hsv, rgb);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "i Value error in Pixel conversion, Value is 6\n");
}

// A buffer filled with one colour, alpha 255.
GWorldPtr solid(int w, int h, int r, int g, int b) {
  // The caller owns the buffer and must free it with TAV_deleteGWorld.
  GWorldPtr world = nullptr;
  TAV_createGWorldWithSize(&world, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels are four bytes in the order alpha, red, green, blue. Rows are rowBytes apart, which
      // can be more than 4 * w.
      unsigned char *p = world->baseAddr + y * world->rowBytes + 4 * x;
      p[0] = 255, p[1] = (unsigned char)r, p[2] = (unsigned char)g, p[3] = (unsigned char)b;
    }
  return world;
}

int alphaAt(GWorldPtr world, int x, int y) { return world->baseAddr[y * world->rowBytes + 4 * x]; }

// Tolerances in pairs for hue, saturation and value. With value at 255, a pixel needs more than
// 255 - 50 = 205.
const float kDefaultRange[6] = {15, 15, 20, 20, 50, 50};

// The key is in HSV while the tested pixel colour is in RGB.
struct KeyCase {
  const char *what;
  float key[3];
  int r, g, b;
  bool keyed;
};

// Hues are compared as plain numbers: 355 and 5 are ten degrees apart on the colour circle but 350
// apart here, so they do not match. The last row is exactly 15 away from its key (120 - 105), and
// the limit itself is excluded.
const KeyCase kKeys[] = {
    {"bright green against green", {120, 100, 255}, 10, 240, 20, true},
    {"dark green: value below 205", {120, 100, 255}, 10, 180, 20, false},
    {"no wrap at 355 against 5", {5, 100, 255}, 255, 0, 21, false},
    {"5 against 5", {5, 100, 255}, 255, 21, 0, true},
    {"grey against green", {120, 100, 255}, 128, 128, 128, false},
    {"green at the strict hue limit", {105, 100, 255}, 0, 255, 0, false},
};

TEST(ChromaKey, WhichColoursAreKeyed) {
  for (const KeyCase &c : kKeys) {
    SCOPED_TRACE(c.what);
    // In a buffer of one colour the clean-up has nothing to remove or fill, so the result shows
    // the colour decision alone, right up to the borders.
    GWorldPtr world = solid(9, 7, c.r, c.g, c.b);
    TAVChroma_keyBuffer(world, c.key, kDefaultRange);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(alphaAt(world, x, y), c.keyed ? 1 : 255) << x << "," << y;
    TAV_deleteGWorld(&world);
  }
}

// Leaves the alpha byte as it was, so a painted pixel remains opaque until keying.
void paint(GWorldPtr world, int x, int y, int r, int g, int b) {
  unsigned char *p = world->baseAddr + y * world->rowBytes + 4 * x;
  p[1] = (unsigned char)r, p[2] = (unsigned char)g, p[3] = (unsigned char)b;
}

const float kGreen[3] = {120, 100, 255};

// Both pixels end up with the state of their surroundings and not that of their own colour,
// because the mask is cleaned before alpha is written.
TEST(ChromaKey, SpeckRemovedAndPinholeFilled) {
  GWorldPtr grey = solid(20, 20, 128, 128, 128);
  paint(grey, 10, 10, 0, 255, 0);  // one green speck
  TAVChroma_keyBuffer(grey, kGreen, kDefaultRange);
  EXPECT_EQ(alphaAt(grey, 10, 10), 255);
  TAV_deleteGWorld(&grey);

  GWorldPtr green = solid(20, 20, 0, 255, 0);
  paint(green, 10, 10, 128, 128, 128);  // one grey pinhole
  TAVChroma_keyBuffer(green, kGreen, kDefaultRange);
  EXPECT_EQ(alphaAt(green, 10, 10), 1);
  // The corner has fewer neighbours than an inner pixel, and must be keyed all the same.
  EXPECT_EQ(alphaAt(green, 0, 0), 1);
  TAV_deleteGWorld(&green);
}

TEST(ChromaKey, RevealedPixelsStayTransparentThroughReKeying) {
  GWorldPtr world = solid(12, 12, 128, 128, 128);
  // Sets the alpha of the pixel at x = 4, y = 3 to zero. Grey does not match the green key, so
  // that zero can only survive if keying preserves it.
  world->baseAddr[3 * world->rowBytes + 4 * 4] = 0;
  // The second pass reads the alpha written by the first, so a zero that was turned into 1 or 255
  // on the way would show.
  for (int pass = 0; pass < 2; ++pass) {
    TAVChroma_keyBuffer(world, kGreen, kDefaultRange);
    EXPECT_EQ(alphaAt(world, 4, 3), 0);
    EXPECT_EQ(alphaAt(world, 5, 3), 255);
  }
  TAV_deleteGWorld(&world);
}

TEST(ChromaKey, OnlyTheAlphaByteChanges) {
  GWorldPtr world = solid(16, 16, 0, 255, 0);
  TAVChroma_keyBuffer(world, kGreen, kDefaultRange);
  // Any pixel would do; this one is at 5,5. Its colour must still be pure green, since a later
  // keying with other settings needs the original colours.
  const unsigned char *p = world->baseAddr + 5 * world->rowBytes + 4 * 5;
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 0);
  TAV_deleteGWorld(&world);
}

// ---- morphology, checked against the definitions read directly ----

std::vector<int32_t> reference(const std::vector<int32_t> &src, int w, int h, int conn, bool dilate) {
  std::vector<int32_t> out(src.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Start values for OR and AND. The pixel itself is among its neighbours, so at least one
      // value is always read.
      int any = 0, all = 1;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          // With connectivity 4 the diagonal neighbours do not count.
          if (conn == 4 && dx && dy) continue;
          int nx = x + dx, ny = y + dy;
          // Neighbours outside the image are skipped, not read as 0. An all-ones mask therefore
          // keeps its border when eroded.
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          int v = src[ny * w + nx];
          any |= v;
          all &= v;
        }
      out[y * w + x] = dilate ? any : all;
    }
  return out;
}

std::vector<int32_t> refOpen(std::vector<int32_t> x, int w, int h, int c) {
  // Erosion first, which removes small specks, then dilation to restore the size of what is left.
  return reference(reference(x, w, h, c, false), w, h, c, true);
}
std::vector<int32_t> refClose(std::vector<int32_t> x, int w, int h, int c) {
  // The reverse order: dilation fills small holes, then erosion takes back the growth.
  return reference(reference(x, w, h, c, true), w, h, c, false);
}

std::vector<int32_t> randomMask(int w, int h, unsigned seed, int percent) {
  std::mt19937 rng(seed);
  std::vector<int32_t> m((size_t)w * h);
  // Takes the generator's raw output, whose sequence the C++ standard fixes, so a seed gives the
  // same mask on every platform. The elements are 0 or 1.
  for (auto &v : m) v = (int)(rng() % 100) < percent;
  return m;
}

struct Size {
  int w, h;
};
// Includes single pixels, rows and columns, and widths just below, at and just above 64.
const Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {63, 5}, {64, 4}, {65, 7}, {130, 33}, {200, 3}};

TEST(Morphology, DilationAndErosionMatchTheirDefinition) {
  for (const Size &s : kSizes)
    for (int conn : {4, 8})
      for (int percent : {10, 50, 90}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " conn " << conn << " " << percent << "%");
        std::vector<int32_t> src = randomMask(s.w, s.h, s.w * 131 + s.h + percent, percent);
        // The scratch array starts at 7, which no mask contains, so an element the filter fails to
        // write is noticed.
        std::vector<int32_t> a = src, ra(src.size(), 7);
        binDilation(a.data(), ra.data(), conn, s.w, s.h);
        EXPECT_EQ(ra, reference(src, s.w, s.h, conn, true));
        EXPECT_EQ(a, ra);  // both arrays hold the result
        std::vector<int32_t> b = src, rb(src.size(), 7);
        binErosion(b.data(), rb.data(), conn, s.w, s.h);
        EXPECT_EQ(rb, reference(src, s.w, s.h, conn, false));
        EXPECT_EQ(b, rb);
      }
}

TEST(Morphology, AutomedianMatchesItsDefinition) {
  for (const Size &s : kSizes)
    for (int conn : {4, 8}) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " conn " << conn);
      std::vector<int32_t> x = randomMask(s.w, s.h, s.w * 7 + s.h * 3 + conn, 50);
      int w = s.w, h = s.h;
      // Two chains of three filters, close-open-close and open-close-open, both starting from the
      // untouched input.
      std::vector<int32_t> coc = refClose(refOpen(refClose(x, w, h, conn), w, h, conn), w, h, conn);
      std::vector<int32_t> oco = refOpen(refClose(refOpen(x, w, h, conn), w, h, conn), w, h, conn);
      std::vector<int32_t> want(x.size()), wantScratch(x.size());
      for (size_t i = 0; i < x.size(); ++i) {
        // The result is max(min(x, coc), oco). A lone speck has x = 1 but coc = 0 and oco = 0, so
        // it becomes 0. A lone hole has x = 0 but oco = 1, so it becomes 1.
        wantScratch[i] = std::min(x[i], coc[i]);
        want[i] = std::max(wantScratch[i], oco[i]);
      }
      std::vector<int32_t> got = x, scratch(x.size(), 5);
      binAutomedian(got.data(), scratch.data(), conn, w, h);
      EXPECT_EQ(got, want);
      // Unlike the other filters, this one leaves the intermediate minimum in the second array and
      // not the final result.
      EXPECT_EQ(scratch, wantScratch);
    }
}

TEST(Morphology, OpenAndCloseLeaveTheResultInBothArrays) {
  std::vector<int32_t> x = randomMask(70, 20, 3, 50);
  std::vector<int32_t> a = x, sa(x.size());
  binOpen(a.data(), sa.data(), 8, 70, 20);
  EXPECT_EQ(a, refOpen(x, 70, 20, 8));
  EXPECT_EQ(sa, a);
  std::vector<int32_t> b = x, sb(x.size());
  binClose(b.data(), sb.data(), 4, 70, 20);
  EXPECT_EQ(b, refClose(x, 70, 20, 4));
  EXPECT_EQ(sb, b);
}

// ---- compositing ----

TEST(ChromaComposite, DrawingThenBackgroundOrRed) {
  // Static storage outlives a run of the test, so the document is cleared explicitly each time.
  static TAVDocument doc;
  std::memset(&doc, 0, sizeof doc);
  TAVFrame frame;
  std::memset(&frame, 0, sizeof frame);
  doc.playback.currentFrame = &frame;
  doc.frameEdit.frameWorld = solid(4, 1, 10, 20, 30);
  doc.frameEdit.drawingWorld = solid(4, 1, 200, 100, 50);
  doc.chroma.background = solid(4, 1, 7, 8, 9);
  unsigned char *f = doc.frameEdit.frameWorld->baseAddr, *d = doc.frameEdit.drawingWorld->baseAddr;
  // pixel 0 drawn over; 1 keyed; 2 revealed; 3 plain
  d[0] = 255, d[4] = 1, d[8] = 0, d[12] = 0;
  // The drawing wins only over pixel 0, where its alpha is 255. In pixel 1 its alpha is 1, which
  // counts as not drawn, so the frame's own alpha decides. Frame alpha 1 and 0 both let the fill
  // show through.
  f[0] = 1, f[4] = 1, f[8] = 0, f[12] = 255;

  for (int named = 0; named < 2; ++named) {
    SCOPED_TRACE(named ? "with a background" : "without a background");
    std::vector<unsigned char> before(f, f + 16);
    // The background buffer is present on both passes, so the name stored in the frame is what
    // selects between picture and red.
    std::strcpy(frame.chromaImgName, named ? "bk.jpg" : "");
    compositeGworlds(&doc);
    const unsigned char want[16] = {
        255, 200, 100, 50,
        255, (unsigned char)(named ? 7 : 255), (unsigned char)(named ? 8 : 0), (unsigned char)(named ? 9 : 0),
        255, (unsigned char)(named ? 7 : 255), (unsigned char)(named ? 8 : 0), (unsigned char)(named ? 9 : 0),
        255, 10, 20, 30};
    // The 16 bytes are the four visible pixels of the single row. Every output pixel must be
    // opaque again, whatever alpha went in.
    EXPECT_EQ(0, std::memcmp(f, want, 16));
    // Compositing writes into the frame buffer itself, so the input has to be put back for the
    // second pass.
    std::memcpy(f, before.data(), 16);
  }
  TAV_deleteGWorld(&doc.frameEdit.frameWorld);
  TAV_deleteGWorld(&doc.frameEdit.drawingWorld);
  TAV_deleteGWorld(&doc.chroma.background);
}

// ---- pixel helpers, mirror and flip ----

TEST(ChromaPixels, HelpersUseRowBytes) {
  GWorldPtr world = solid(5, 4, 0, 0, 0);
  setPixel(world->baseAddr, world->rowBytes, 3, 2, 11, 22, 33);
  int r, g, b;
  getPixel(world->baseAddr, world->rowBytes, 3, 2, &r, &g, &b);
  EXPECT_EQ(r, 11);
  EXPECT_EQ(g, 22);
  EXPECT_EQ(b, 33);
  // Reads the raw byte, 4 * 3 for the column plus 1 for red. Without it, a setter and getter that
  // shared the same wrong offset would still agree.
  EXPECT_EQ(world->baseAddr[2 * world->rowBytes + 12 + 1], 11);
  setPixelAlpha(world->baseAddr, world->rowBytes, 1, 3, 9);
  EXPECT_EQ(getPixelAlpha(world->baseAddr, world->rowBytes, 1, 3), 9);
  // Starts at column 1 with width 10 in a buffer 5 wide, so it must stop after column 4. Rows 1
  // and 2 are affected, and the 9 in row 3 has to survive.
  setRectOpacity(world, 1, 1, 10, 2, 0);  // clipped at the right edge
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(alphaAt(world, x, y), (y >= 1 && y <= 2 && x >= 1) ? 0 : (x == 1 && y == 3 ? 9 : 255))
          << x << "," << y;
  TAV_deleteGWorld(&world);
}

TEST(ChromaPixels, MirrorReversesTheVisibleRowAndKeepsThePadding) {
  // Odd widths have a middle pixel that stays in place, even ones do not, and width 1 has nothing
  // to swap.
  for (int w : {1, 2, 5, 8}) {
    SCOPED_TRACE(w);
    GWorldPtr world = solid(w, 3, 0, 0, 0);
    // Without padding the marker loops would check nothing, so the test stops here if a row has
    // none.
    ASSERT_GT(world->rowBytes, 4L * w);
    for (int y = 0; y < 3; ++y) {
      // Red holds the column and green the row, so a pixel's colour tells where it came from. At
      // width 5, column 0 must end up with red 4.
      for (int x = 0; x < w; ++x) paint(world, x, y, x, y, 0);
      for (long i = 4L * w; i < world->rowBytes; ++i) world->baseAddr[y * world->rowBytes + i] = 0xEE;
    }
    TAVChroma_mirror(world);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char *p = world->baseAddr + y * world->rowBytes + 4 * x;
        EXPECT_EQ(p[1], w - 1 - x);
        EXPECT_EQ(p[2], y);
      }
      // A mirror that reversed all of rowBytes would move the marker bytes into the picture.
      for (long i = 4L * w; i < world->rowBytes; ++i) EXPECT_EQ(world->baseAddr[y * world->rowBytes + i], 0xEE);
    }
    TAV_deleteGWorld(&world);
  }
}

TEST(ChromaPixels, FlipReversesTheRows) {
  for (int h : {1, 2, 5}) {
    SCOPED_TRACE(h);
    GWorldPtr world = solid(3, h, 0, 0, 0);
    for (int y = 0; y < h; ++y) paint(world, 1, y, y, 0, 0);
    TAVChroma_flip(world);
    // Byte 5 is the red of column 1 (4 * 1 + 1), where the row number was painted. With five rows,
    // row 0 must hold 4 and the middle row keeps its 2.
    for (int y = 0; y < h; ++y) EXPECT_EQ(world->baseAddr[y * world->rowBytes + 5], h - 1 - y);
    TAV_deleteGWorld(&world);
  }
}

}  // namespace
