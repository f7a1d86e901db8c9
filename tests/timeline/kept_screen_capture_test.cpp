// The capture screen's own views and the screen's frame (tabs, project buttons, the name, the
// help line) kept whole; the strip's and the transport's views have their own tables.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <chrono>
#include <thread>

#include "capture/QTCamera.h"
#include "capture/snapshot.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "kept_screen_fixture.h"

namespace tltest {
namespace {

TEST_F(KeptScreenTest, TheCaptureScreensOwnViewsFollowWhatTheyShow) {
  TAVPreferences *prefs = &doc->preferences;
  const auto colours = prefs->primaryColors;
  const auto tabs = prefs->enabledTabs;
  checkScenes({
      {"pointer over Snap",
       [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(500 / 800.0f, 220 / 600.0f), 0); }},
      {"pointer over a tab, with its help line",
       [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(550 / 800.0f, 580 / 600.0f), 0); }},
      {"pointer over the close button",
       [](KeptScreenTest *, TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(18 / 800.0f, 585 / 600.0f), 0); }},
      {"Snap pressed",
       [](KeptScreenTest *, TAVDocument *d) {
         TAVDocument_mouseMoveM(d, TAVPoint_create(500 / 800.0f, 220 / 600.0f), 0);
         d->rootView->mouseView = d->rootView->hoverView;
       }},
      {"pointer gone", [](KeptScreenTest *, TAVDocument *d) {
         d->rootView->mouseView = nullptr;
         TAVDocument_mouseMoveM(d, TAVPoint_create(0.5f, 0.02f), 0);
       }},
      {"onion skin stronger", [](KeptScreenTest *, TAVDocument *d) { d->onionSkinning.opacity = 0.8f; TAVDocument_changed(d); }},
      {"onion skin off", [](KeptScreenTest *, TAVDocument *d) { toggleOnionSkin(d); TAVDocument_changed(d); }},
      {"onion skin on again", [](KeptScreenTest *, TAVDocument *d) { toggleOnionSkin(d); TAVDocument_changed(d); }},
      {"the project changed since it was saved", [](KeptScreenTest *, TAVDocument *d) { d->project->modified = 1; TAVDocument_changed(d); }},
      {"tinted tabs",
       [](KeptScreenTest *, TAVDocument *d) {
         d->preferences.primaryColors = !d->preferences.primaryColors;
         TAVDocument_changed(d);
       }},
      {"a tab switched off",
       [](KeptScreenTest *, TAVDocument *d) {
         d->preferences.enabledTabs &= ~TAV_TAB_TIMELAPSE;
         TAVDocument_changed(d);
       }},
  });
  prefs->primaryColors = colours;
  prefs->enabledTabs = tabs;
}

// What changes while another screen is shown is there on coming back, and a transition's
// drawings, moved across the window, keep nothing that the screen at rest would take.
TEST_F(KeptScreenTest, WhatChangedOnAnotherScreenShowsOnComingBack) {
  checkScenes({
      {"another selection made on the audio screen",
       [](KeptScreenTest *t, TAVDocument *) {
         t->goTo(TAV_INTERFACE_AUDIO);
         t->drawScreen();
         t->select(140, 2);
         t->drawScreen();
         t->goTo(TAV_INTERFACE_SNAPSHOT);
       }},
      {"the onion skin switched off during a slide to the audio screen and back",
       [](KeptScreenTest *t, TAVDocument *d) {
         BeginTransition(TAV_INTERFACE_AUDIO, d, TAV_TRANSITION_SLIDE_UP);
         for (int i = 0; i < 3; ++i) t->drawScreen();
         toggleOnionSkin(d);
         t->goTo(TAV_INTERFACE_SNAPSHOT);
       }},
  });
}

// An open camera's view is drawn at every drawing, over the rest of the screen put back.
// The test-pattern camera at one picture a second, open, with its first picture shown.
struct TestCamera {
  TestCamera() : camera(QTCamera_init("testsrc:rate=1")) {
    if (!camera) return;
    QTCamera_Open(camera);
    newPicture();
  }
  ~TestCamera() { QTCamera_Destroy(camera); }
  void newPicture() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!QTCamera_service(camera) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  QTCamera *camera;
};

TEST_F(KeptScreenTest, ALiveCameraIsDrawnAfreshOverTheKeptScreen) {
  TestCamera test;
  ASSERT_NE(test.camera, nullptr);
  ASSERT_EQ(test.camera->gltex_enabled, 1);
  doc->camera = test.camera;
  checkScenes({
      {"the camera's next picture", [&](KeptScreenTest *, TAVDocument *) { test.newPicture(); }},
      {"no onion skin over it", [](KeptScreenTest *, TAVDocument *d) { toggleOnionSkin(d); TAVDocument_changed(d); }},
      {"the grid over it", [](KeptScreenTest *, TAVDocument *d) { d->playback.gridEnabled = 1; TAVDocument_changed(d); }},
      {"mirrored", [](KeptScreenTest *, TAVDocument *d) { d->playback.reflectFlag = 1; TAVDocument_changed(d); }},
  });
  doc->camera = nullptr;
}

// A drawing area that keeps its pixels between frames (the shell's) gets only the live view
// drawn for a new camera picture, the tool-tip over it included, and still shows what drawing
// everything afresh shows; a new size draws everything again.
TEST_F(KeptScreenTest, ARetainedAreaGetsOnlyItsLiveViewDrawnAgain) {
  TestCamera test;
  ASSERT_NE(test.camera, nullptr);
  ASSERT_EQ(test.camera->gltex_enabled, 1);
  doc->camera = test.camera;
  doc->window.retained = 1;
  // Nothing clears the framebuffer between these drawings, as in the shell's GL area.
  auto drawRetained = [this] {
    TAVDocument_draw(doc);
    glFinish();
    return doctest::sharedGL().readRGB();
  };
  struct Scene {
    const char *name;
    void (*set)(TAVDocument *);
  };
  static const Scene kScenes[] = {
      {"plain", [](TAVDocument *) {}},
      {"a tool-tip over the camera view",
       [](TAVDocument *d) {
         static char tip[] = "a tool-tip reaching over the camera's picture";
         d->contexthelp.message = tip;
         d->contexthelp.toolTipOn = 1;
         d->contexthelp.position = TAVPoint_create(380, 400);
         TAVDocument_changed(d);
       }},
      {"the window resized", [](TAVDocument *d) { TAVDocument_resize(d, 800, 600); }},
  };
  for (const Scene &scene : kScenes) {
    SCOPED_TRACE(scene.name);
    scene.set(doc);
    for (int i = 0; i < 3; ++i) drawRetained();
    ASSERT_EQ(doc->redraw.onScreen, 1);
    const int hits = doc->redraw.screenHits;
    std::vector<uint8_t> kept;
    for (int i = 0; i < 3; ++i) {
      test.newPicture();
      kept = drawRetained();
    }
    EXPECT_EQ(doc->redraw.screenHits, hits + 3) << "a new camera picture drew the whole screen";
    TAV_setKeptPicturesEnabled(0);
    const std::vector<uint8_t> fresh = drawScreen();
    TAV_setKeptPicturesEnabled(1);
    const int at = firstDifference(kept, fresh);
    EXPECT_EQ(at, -1) << "first differing pixel at " << at % 800 << "," << at / 800;
  }
  doc->contexthelp.message = nullptr;
  doc->contexthelp.toolTipOn = 0;
  doc->camera = nullptr;
}

}  // namespace
}  // namespace tltest
