// The viewer, the transport buttons, the info area and the frame-rate controls kept whole with
// the rest of the capture screen: each scene changes one thing they show.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "document/document_fixture.h"
#include "gui/gui.h"
#include "image/image.h"
#include "kept_screen_fixture.h"
#include "media/player.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

namespace tltest {
namespace {

// The movie decodes into a visual context, so the viewer shows real pictures once taken.
class KeptTransportTest : public KeptScreenTest {
protected:
  // The document drops its pointer first, and the context is destroyed only after the base
  // teardown, so that the movie it was set on does not outlive it there.
  void TearDown() override {
    if (doc) doc->playback.textureContext = nullptr;
    KeptScreenTest::TearDown();
    TAVVisualContext_destroy(context);
  }
  // The movie decodes into the context and the document takes the viewer's pictures from it, so
  // both must be given the same one.
  void attachContext() {
    context = TAVVisualContext_create();
    TAVMovie_setVisualContext(proj->movie->movie, context);
    doc->playback.textureContext = context;
  }
  // Null until a scene calls attachContext; owned by this fixture.
  TAVVisualContext *context = nullptr;
};

// The current frame's picture, decoded and taken into the viewer's texture.
void take_picture(TAVDocument *d) {
  // The time is set to its present value: the playhead stays where it is, but its picture is
  // decoded for the next call to take.
  TAVDocument_setCurrentTime(d, d->timeline.currentTime);
  TAV_takeViewerImage(d);
}

// The viewer's texture rewritten with a left-to-right ramp, so that mirroring shows.
void rewrite_with_ramp(TAVDocument *d) {
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_RECTANGLE, d->playback.playTexture);
  glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &h);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  ASSERT_GT(w, 0);
  // All four bytes of a pixel get the same value, so their order does not matter. It rises from 0
  // at the left edge to just under 255 at the right: with w = 640, x = 320 gives 127.
  std::vector<uint8_t> ramp((size_t)w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) ramp[((size_t)y * w + x) * 4 + c] = (uint8_t)(x * 255 / w);
  // The texture keeps its name and size and only its contents change. The scene using this does
  // not call TAVDocument_changed, so the upload itself must lead to a drawing.
  TAV_glUpdateTextureFromPixmap(d->playback.playTexture, ramp.data(), GL_UNSIGNED_INT_8_8_8_8, w * 4, 0, 0, w, h);
}

// Screen units, y up, as the pointer goes in.
void point_at(TAVDocument *d, float x, float y) { TAVDocument_mouseMoveM(d, TAVPoint_create(x / 800, y / 600), 0); }
// Kept apart from the release, so a scene can leave a button held while the screen is drawn.
void press_at(TAVDocument *d, float x, float y) {
  TAVDocument_mouseDownM(d, TAVPoint_create(x / 800, y / 600), 0);
}
void release_at(TAVDocument *d, float x, float y) { TAVDocument_mouseUpM(d, TAVPoint_create(x / 800, y / 600), 0); }

const float kPlayX = 199, kPlayY = 240;  // the play button's middle
const float kRateX = 35, kRateY = 177;   // the frame-rate field's middle

// The order of the scenes matters. The first creates the texture that the ramp is later written
// into, the ramp must be there before mirroring can be seen, and the pressed play button stays
// held until the pointer is gone.
TEST_F(KeptTransportTest, TheViewerAndTransportFollowWhatTheyShow) {
  TAVPreferences *prefs = &doc->preferences;
  const auto tabs = prefs->enabledTabs;
  checkScenes({
      {"the viewer's first picture instead of white",
       [this](KeptScreenTest *, TAVDocument *d) {
         // Attached here and not in SetUp, so the drawings made before this scene still show the
         // viewer without a picture.
         attachContext();
         take_picture(d);
         ASSERT_NE(d->playback.playTexture, 0u);
       }},
      {"another frame shown",
       [](KeptScreenTest *t, TAVDocument *d) {
         // The playhead has to move first, since take_picture decodes whatever lies at the current
         // time.
         t->showFrame(140);
         take_picture(d);
       }},
      {"the shown picture rewritten in place", [](KeptScreenTest *, TAVDocument *d) { rewrite_with_ramp(d); }},
      {"the viewer mirrored", [](KeptScreenTest *, TAVDocument *d) { d->playback.reflectFlag = 1; TAVDocument_changed(d); }},
      {"the playhead later within its frame", [](KeptScreenTest *, TAVDocument *d) { d->timeline.currentTime += 50; TAVDocument_changed(d); }},
      {"fewer frames", [](KeptScreenTest *, TAVDocument *d) { TAVDocument_deleteFrames(d, 290, 10); TAVDocument_changed(d); }},
      {"nothing selected to delete", [](KeptScreenTest *t, TAVDocument *d) { t->select(125, 0); TAVDocument_changed(d); }},
      {"the frame editor switched off",
       [](KeptScreenTest *, TAVDocument *d) { d->preferences.enabledTabs &= ~TAV_TAB_FRAME_EDIT; TAVDocument_changed(d); }},
      {"the frame-rate knob moved", [](KeptScreenTest *, TAVDocument *d) { d->framerateControl.position = 0.8f; TAVDocument_changed(d); }},
      {"another frame rate in the field",
       [](KeptScreenTest *, TAVDocument *d) { d->project->currentClip->framerate = 24; TAVDocument_changed(d); }},
      {"the pause picture while playing", [](KeptScreenTest *, TAVDocument *d) { d->playback.playing = 1; TAVDocument_changed(d); }},
      {"playing stopped", [](KeptScreenTest *, TAVDocument *d) { d->playback.playing = 0; TAVDocument_changed(d); }},
      {"pointer over the play button", [](KeptScreenTest *, TAVDocument *d) { point_at(d, kPlayX, kPlayY); }},
      {"the play button pressed", [](KeptScreenTest *, TAVDocument *d) { press_at(d, kPlayX, kPlayY); }},
      {"pointer gone",
       [](KeptScreenTest *, TAVDocument *d) {
         // Drops the press without sending a mouse-up; the pointer then moves away, so neither the
         // pressed nor the hover look remains.
         d->rootView->mouseView = nullptr;
         point_at(d, 400, 12);
       }},
      {"the frame-rate field clicked for typing",
       [](KeptScreenTest *, TAVDocument *d) {
         press_at(d, kRateX, kRateY);
         release_at(d, kRateX, kRateY);
         // The pointer leaves the field, but typing must still reach it: the keys follow the
         // click, not the pointer.
         point_at(d, 400, 12);
         TAVDocument_keyDownM(d, '1', 0);
         TAVDocument_keyDownM(d, '2', 0);
         // An earlier scene set the rate to 24, so exactly "12" shows that the typed digits
         // replace the old value and are not added to it.
         ASSERT_STREQ(d->framerateControl.rateString, "12");
       }},
      {"its caret blinking on", [](KeptScreenTest *, TAVDocument *d) { doctest::gClock += 1; TAVDocument_tick(d); }},
      {"one more digit typed", [](KeptScreenTest *, TAVDocument *d) { TAVDocument_keyDownM(d, '5', 0); }},
  });
  // Gives back the frame editor's tab, which one of the scenes switched off.
  prefs->enabledTabs = tabs;
}

}  // namespace
}  // namespace tltest
