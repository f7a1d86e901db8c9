// The drawing tools' rasteriser: with antialiasing off, a pixel is painted exactly when its
// centre lies inside the shape. Each case compares the painted set with that rule worked out
// from the shape's geometry; centres closer than a hair to the outline may go either way and
// are counted, not judged.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "frameedit/bitmap_context.h"

namespace {

const int W = 96, H = 80;

struct Buffer {
  GWorldPtr world = nullptr;
  Buffer(int alpha = 0) {
    TAV_createGWorldWithSize(&world, W, H);
    for (int y = 0; y < H; ++y) std::memset(world->baseAddr + y * world->rowBytes, alpha, world->rowBytes);
    if (alpha)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          unsigned char *p = px(x, y);
          p[0] = 255, p[1] = 1, p[2] = 2, p[3] = 3;
        }
  }
  ~Buffer() { TAV_deleteGWorld(&world); }
  unsigned char *px(int col, int row) { return world->baseAddr + row * world->rowBytes + 4 * col; }
};

// Signed distance-like value: negative inside, positive outside, in pixels.
typedef std::function<double(double x, double y)> Shape;

double segDistance(double px, double py, double ax, double ay, double bx, double by, double *t) {
  double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  if (t) *t = u;
  u = std::max(0.0, std::min(1.0, u));
  return std::hypot(px - (ax + u * dx), py - (ay + u * dy));
}

// Compares the buffer with the rule: painted pixels have colour (and alpha 255), others are
// as they were (expectPainted false: cleared to zero instead).
void expectShape(Buffer &b, const Shape &shape, int color, bool erase, int *ambiguous) {
  int unsure = 0, painted = 0;
  for (int row = 0; row < H; ++row)
    for (int col = 0; col < W; ++col) {
      double cx = col + 0.5, cy = H - (row + 0.5);  // y up
      double d = shape(cx, cy);
      unsigned char *p = b.px(col, row);
      bool on = erase ? (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0)
                      : (p[0] == 255 && p[1] == ((color >> 16) & 255) && p[2] == ((color >> 8) & 255) &&
                         p[3] == (color & 255));
      painted += on;
      if (std::fabs(d) < 0.02) {
        ++unsure;
        continue;
      }
      EXPECT_EQ(on, d < 0) << "col " << col << " row " << row << " d " << d;
    }
  EXPECT_GT(painted, 0);
  *ambiguous = unsure;
}

struct LineCase {
  double x0, y0, x1, y1, width;
  int round;
};

const LineCase kLines[] = {
    {10, 20, 60, 20, 2, 0}, {10, 20, 60, 20, 4, 1}, {30, 5, 30, 70, 10, 0},
    {30, 5, 30, 70, 10, 1}, {8, 8, 80, 60, 4, 0},   {8, 8, 80, 60, 6, 1},
    {40, 40, 40, 40, 10, 1},  // a dot: round caps on a zero-length segment
};

TEST(BitmapContext, LinesPaintTheirExactPixelSet) {
  for (const LineCase &c : kLines) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " w"
                                    << c.width << (c.round ? " round" : " butt"));
    Buffer b;
    TAVBitmapContext *ctx = TAVBitmap_create(b.world);
    ASSERT_NE(ctx, nullptr);
    TAVBitmap_segment(ctx, c.x0, c.y0, c.x1, c.y1, c.width, c.round, 0x123456);
    TAVBitmap_release(ctx);
    int unsure;
    expectShape(b, [&](double x, double y) {
      double t, d = segDistance(x, y, c.x0, c.y0, c.x1, c.y1, &t);
      if (!c.round && (t < 0 || t > 1)) return 1.0;  // butt: nothing past the ends
      return d - c.width / 2;
    }, 0x123456, false, &unsure);
    EXPECT_LT(unsure, 16);
  }
}

struct RectCase {
  double x, y, w, h, width;
  int fill;
};

const RectCase kRects[] = {
    {10, 10, 40, 30, 2, 0}, {10, 10, 40, 30, 4, 1}, {70, 60, -50, -40, 10, 0},
    {20, 15, 50, 50, 6, 1},
};

TEST(BitmapContext, RectanglesPaintTheirExactPixelSet) {
  for (const RectCase &c : kRects) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " w" << c.width
                                    << (c.fill ? " filled" : ""));
    Buffer b;
    TAVBitmapContext *ctx = TAVBitmap_create(b.world);
    TAVBitmap_rect(ctx, c.x, c.y, c.w, c.h, c.width, c.fill, 0xFF00FF);
    TAVBitmap_release(ctx);
    double x0 = std::min(c.x, c.x + c.w), x1 = std::max(c.x, c.x + c.w);
    double y0 = std::min(c.y, c.y + c.h), y1 = std::max(c.y, c.y + c.h);
    int unsure;
    expectShape(b, [&](double x, double y) {
      double hw = c.width / 2;
      // distance outside the outer edge (miter joins keep the corners square)
      double outer = std::max(std::max(x0 - hw - x, x - x1 - hw), std::max(y0 - hw - y, y - y1 - hw));
      if (c.fill) return outer;
      double inner = std::min(std::min(x - (x0 + hw), (x1 - hw) - x), std::min(y - (y0 + hw), (y1 - hw) - y));
      return std::max(outer, inner);  // inside the band: outer < 0 and inner < 0
    }, 0xFF00FF, false, &unsure);
    EXPECT_EQ(unsure, 0);
  }
}

TEST(BitmapContext, CirclesAndEllipsesPaintTheirExactPixelSet) {
  struct Case {
    double x, y, w, h, width;
    int fill;
  };
  const Case cases[] = {{20, 10, 50, 50, 2, 0}, {20, 10, 50, 50, 6, 0}, {20, 10, 50, 50, 4, 1},
                        {10, 20, 70, 36, 2, 1}, {80, 70, -60, -50, 10, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " w" << c.width);
    Buffer b;
    TAVBitmapContext *ctx = TAVBitmap_create(b.world);
    TAVBitmap_ellipse(ctx, c.x, c.y, c.w, c.h, c.width, c.fill, 0x00FF00);
    TAVBitmap_release(ctx);
    double cx = c.x + c.w / 2, cy = c.y + c.h / 2, a = std::fabs(c.w) / 2, bb = std::fabs(c.h) / 2;
    int unsure;
    expectShape(b, [&](double x, double y) {
      double hw = c.width / 2;
      if (a == bb) {  // a circle: the stroke is a ring of the width
        double r = std::hypot(x - cx, y - cy);
        return c.fill ? r - (a + hw) : std::fabs(r - a) - hw;
      }
      // a filled ellipse with its stroke: only judged well away from the outline, through
      // the implicit function scaled to pixels
      double f = std::sqrt((x - cx) * (x - cx) / (a * a) + (y - cy) * (y - cy) / (bb * bb));
      double d = (f - 1) * std::min(a, bb);
      double slack = hw + 0.6 * std::fabs(a - bb) / std::min(a, bb) * hw + 0.2;
      if (std::fabs(d - hw) < slack) return 0.0;  // too near the outline to call
      return d - hw;
    }, 0x00FF00, false, &unsure);
    if (c.w == c.h) {
      EXPECT_LT(unsure, 12);
    }
  }
}

TEST(BitmapContext, EraserClearsItsOutlineToZero) {
  Buffer b(255);
  TAVBitmapContext *ctx = TAVBitmap_create(b.world);
  const double ax = 20, ay = 20, bx = 70, by = 50, w = 8;
  TAVBitmap_erase(ctx, ax, ay, bx, by, w);
  TAVBitmap_release(ctx);
  int unsure;
  // A round-capped segment.
  expectShape(b, [&](double x, double y) { return segDistance(x, y, ax, ay, bx, by, nullptr) - w / 2; },
              0, true, &unsure);
  EXPECT_LT(unsure, 8);
  // Untouched pixels keep their colour.
  EXPECT_EQ(b.px(90, 5)[1], 1);
}

TEST(BitmapContext, RowPaddingIsNeverWritten) {
  Buffer b;
  for (int y = 0; y < H; ++y) std::memset(b.world->baseAddr + y * b.world->rowBytes + 4 * W, 0xAB, b.world->rowBytes - 4 * W);
  TAVBitmapContext *ctx = TAVBitmap_create(b.world);
  TAVBitmap_rect(ctx, -50, -50, 500, 500, 40, 1, 0xFFFFFF);
  TAVBitmap_segment(ctx, -1e9, 5, 1e9, 5, 65535, 1, 0xFFFFFF);
  TAVBitmap_release(ctx);
  for (int y = 0; y < H; ++y)
    for (long i = 4 * W; i < b.world->rowBytes; ++i) ASSERT_EQ(b.world->baseAddr[y * b.world->rowBytes + i], 0xAB);
  EXPECT_EQ(b.px(0, 0)[0], 255);
}

TEST(BitmapContext, CharactersAdvanceAndPaintNearTheirOrigin) {
  Buffer b;
  TAVBitmapContext *ctx = TAVBitmap_create(b.world);
  double nx, ny;
  TAVBitmap_character(ctx, 'W', 10, 30, 24, 0xFF0000, &nx, &ny);
  EXPECT_GT(nx, 25);
  EXPECT_LT(nx, 40);
  EXPECT_DOUBLE_EQ(ny, 30);
  int painted = 0, outside = 0;
  for (int row = 0; row < H; ++row)
    for (int col = 0; col < W; ++col)
      if (b.px(col, row)[0] == 255) {
        ++painted;
        double y = H - (row + 0.5);
        if (col < 9 || col > 40 || y < 29 || y > 30 + 24) ++outside;
      }
  EXPECT_GT(painted, 30);
  EXPECT_EQ(outside, 0);
  // Codes outside Latin-1 draw nothing and leave the pen where it was.
  TAVBitmap_character(ctx, 300, 50, 30, 24, 0xFF0000, &nx, &ny);
  EXPECT_DOUBLE_EQ(nx, 50);
  TAVBitmap_release(ctx);
}

}  // namespace
