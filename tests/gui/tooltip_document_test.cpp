// The screens' tool-tip takes its delay from the document's clock, in whole seconds; the
// tick latches it and the drawing shows what was latched.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "support/gl_context.h"
#include "screen_fixture.h"

namespace {

double gNow = 0;
double fake_clock() { return gNow; }

TEST(DocumentToolTip, DelayCountsWholeSecondsOfTheDocumentClock) {
  daxtest::GLContext gl(800, 600);
  ASSERT_TRUE(gl.ok()) << gl.why();
  guitest::screen_projection();
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  doc->font = TAV_InitFTGL();
  char message[] = "Play the project";
  doc->contexthelp.message = message;
  doc->contexthelp.stillTime = 1000;
  doc->mouse = TAVPoint_create(300, 200);
  TAVDocument_setClock(fake_clock);
  const struct {
    double now;
    int on;
  } cases[] = {{1000.0, 0}, {1001.0, 0}, {1001.99, 0}, {1002.0, 1}, {1030.5, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.now);
    gNow = c.now;
    doc->contexthelp.toolTipOn = 0;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TAVDocument_tick(doc);
    EXPECT_EQ(doc->contexthelp.toolTipOn, c.on);
    DrawToolTip(doc);
    EXPECT_EQ(doc->contexthelp.toolTipOn, c.on) << "drawing changed the latch";
    uint8_t p[3];
    gl.pixel(300, 210, p);
    EXPECT_EQ(p[2], c.on ? 0 : 255);  // yellow box or untouched white
  }
  EXPECT_FLOAT_EQ(doc->contexthelp.position.x, 300);
  EXPECT_FLOAT_EQ(doc->contexthelp.position.y, 200);
  doc->mouse = TAVPoint_create(700, 598);  // moving on keeps the tip where it was
  TAVDocument_tick(doc);
  EXPECT_FLOAT_EQ(doc->contexthelp.position.x, 300);
  doc->contexthelp.message = nullptr;
  TAVDocument_tick(doc);
  EXPECT_EQ(doc->contexthelp.toolTipOn, 0);
  TAVDocument_setClock(nullptr);
  TAV_DoneFTGL(doc->font);
  free(doc);
}

}  // namespace
