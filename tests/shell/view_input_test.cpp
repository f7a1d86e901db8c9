// The host view's conversions of pointer, wheel and keys into the document's form.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include "shell/view_input.h"

namespace {

struct KeyCase {
  unsigned keyval;
  int types;     // 1 when the key reaches the document
  uint8_t byte;
};

static const KeyCase kKeys[] = {
    {GDK_KEY_Up, 1, 0},         {GDK_KEY_Down, 1, 1},       {GDK_KEY_Left, 1, 2},
    {GDK_KEY_Right, 1, 3},      {GDK_KEY_Return, 1, 13},    {GDK_KEY_KP_Enter, 1, 13},
    {GDK_KEY_Escape, 1, 27},    {GDK_KEY_BackSpace, 1, 127}, {GDK_KEY_Delete, 1, 127},
    {GDK_KEY_KP_Delete, 1, 127}, {GDK_KEY_space, 1, 32},    {GDK_KEY_a, 1, 'a'},
    {GDK_KEY_S, 1, 'S'},        {GDK_KEY_5, 1, '5'},        {GDK_KEY_KP_5, 1, '5'},
    {GDK_KEY_eacute, 1, 0xE9},  {GDK_KEY_EuroSign, 0, 0},  // U+20AC: beyond Latin-1, not typed
    {GDK_KEY_Shift_L, 0, 0},    {GDK_KEY_Control_R, 0, 0},  {GDK_KEY_F5, 0, 0},
};

TEST(ViewInput, KeyBytes) {
  for (const KeyCase &c : kKeys) {
    SCOPED_TRACE(gdk_keyval_name(c.keyval));
    uint8_t key = 200;
    EXPECT_EQ(TAVView_keyByte(c.keyval, &key), c.types);
    EXPECT_EQ(key, c.types ? c.byte : 200);
  }
}

TEST(ViewInput, ModifierBits) {
  struct { unsigned state; uint8_t bits; } cases[] = {
      {0, 0},
      {GDK_SHIFT_MASK, 1},
      {GDK_CONTROL_MASK, 2},
      {GDK_MOD1_MASK, 4},
      {GDK_SUPER_MASK, 8},
      {GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK, 15},
      // Caps Lock, Num Lock (Mod2) and the buttons are dropped.
      {GDK_LOCK_MASK | GDK_MOD2_MASK | GDK_BUTTON1_MASK, 0},
      {GDK_LOCK_MASK | GDK_CONTROL_MASK, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(TAVView_modifierBits(c.state), c.bits);
  }
}

TEST(ViewInput, PointsAreNormalisedWithYUp) {
  TAVPoint p = TAVView_normalisedPoint(0, 0, 800, 600);
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.y, 1);  // top-left of the widget is the top of the document
  p = TAVView_normalisedPoint(800, 600, 800, 600);
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 0);
  // A window enlarged to twice its size still maps its centre to (400, 300).
  p = TAVView_normalisedPoint(800, 600, 1600, 1200);
  EXPECT_FLOAT_EQ(p.x * 800, 400);
  EXPECT_FLOAT_EQ(p.y * 600, 300);
  p = TAVView_normalisedPoint(200, 150, 800, 600);
  EXPECT_FLOAT_EQ(p.x * 800, 200);
  EXPECT_FLOAT_EQ(p.y * 600, 450);
}

TEST(ViewInput, ScrollWheelRule) {
  struct { double dx, dy, horizontal, vertical; } cases[] = {
      {3.7, 0.2, 14.8, 0},      // sideways: dx * 4
      {0.9, 0.3, 0, 0.012},     // small deltas count as vertical: dy / 25
      {0, 1, 0, 0.04},          // one notch away from the user
      {0, -1, 0, -0.04},
      {-2.5, 1.9, -10, 0},      // |trunc| 2 > 1
      {1.9, 1.2, 0, 0.048},     // equal truncated magnitudes stay vertical
      {0.99, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    TAVScroll s = TAVView_scrollAmounts(c.dx, c.dy);
    EXPECT_NEAR(s.horizontal, c.horizontal, 1e-9);
    EXPECT_NEAR(s.vertical, c.vertical, 1e-9);
  }
}

TEST(ViewInput, GdkDeltasAreTurnedRound) {
  // GDK: one notch towards the user is dy = +1; the document's rule wants -1 for that.
  double dx, dy;
  TAVView_fromGdkDeltas(0, 1, &dx, &dy);
  EXPECT_EQ(dy, -1);
  TAVView_fromGdkDeltas(1, 0, &dx, &dy);
  EXPECT_EQ(dx, -1);
  TAVScroll s = TAVView_scrollAmounts(dx, dy);
  EXPECT_EQ(s.horizontal, -4);
}

}  // namespace
