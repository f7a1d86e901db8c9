// The screens through the real drawing path: each of the six screens and two frames in
// the middle of a transition are rendered headless and written as PNG files, and a
// pressed button shows its pressed picture inside its own frame and nothing changes
// outside it.
#include <GL/gl.h>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

#include "document/document_fixture.h"
#include "document/screens.h"
#include "project/project.h"

using namespace doctest;

namespace {

struct Picture {
  std::vector<uint8_t> rgb;  // rows bottom-up, as GL reads them
  int width = 800, height = 600;
  const uint8_t *at(int x, int y) const { return &rgb[(size_t)(y * width + x) * 3]; }
};

class DrawTest : public DocumentTest {
protected:
  // A screen is not blank when it has many colours and no colour covers nearly all of it.
  static void expectNotBlank(const Picture &p) {
    std::vector<int> histogram(4096, 0);
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
      histogram[(p.rgb[i] >> 4) << 8 | (p.rgb[i + 1] >> 4) << 4 | (p.rgb[i + 2] >> 4)]++;
    int colours = 0, largest = 0;
    for (int n : histogram) {
      colours += n > 0;
      if (n > largest) largest = n;
    }
    EXPECT_GT(colours, 20);
    EXPECT_LT(largest, 800 * 600 * 9 / 10);
  }

  Picture render(const std::string &name) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TAVDocument_draw(doc);
    glFinish();
    Picture p;
    p.rgb = sharedGL().readRGB();
    expectNotBlank(p);
    if (!name.empty()) {
      std::string path = daxtest::outputDir("document") + "/" + name + ".png";
      EXPECT_TRUE(sharedGL().writePNG(path)) << path;
    }
    return p;
  }

  TAVView *findChild(TAVView *root, TAVViewCallback callback) {
    for (TAVView *v = root->subviews; v; v = v->next)
      if (v->callback == callback) return v;
    return nullptr;
  }

  // Renders the screen normally and with the button pressed, and compares the two.
  void checkPressed(const std::string &name, TAVViewCallback callback) {
    SCOPED_TRACE(name);
    TAVView *root = doc->rootView;
    TAVView *button = findChild(root, callback);
    ASSERT_NE(button, nullptr);
    Picture normal = render(name);
    expectNotBlank(normal);

    TAVRect f = button->frame;
    TAVDocument_mouseDownM(doc, TAVPoint_create((f.x + f.width / 2) / 800, (f.y + f.height / 2) / 600), 0);
    ASSERT_EQ(root->mouseView, button);
    Picture pressed = render(name + "_pressed");
    root->mouseView = nullptr;  // let go without a click, so nothing is started

    int inside = 0, insideDiffer = 0, outsideDiffer = 0;
    const int margin = 2;  // texture filtering may touch the pixel next to the edge
    for (int y = 0; y < 600; y++) {
      for (int x = 0; x < 800; x++) {
        const uint8_t *a = normal.at(x, y), *b = pressed.at(x, y);
        int diff = abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
        bool inFrame = x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height;
        bool nearFrame = x >= f.x - 1 - margin && x < f.x + f.width + button->shadow + margin &&
                         y >= f.y - button->shadow - margin && y < f.y + f.height + 1 + margin;
        if (inFrame) {
          inside++;
          insideDiffer += diff > 12;
        } else if (!nearFrame) {
          outsideDiffer += diff != 0;
        }
      }
    }
    EXPECT_GT(insideDiffer, inside / 10) << "the pressed picture looks like the normal one";
    EXPECT_EQ(outsideDiffer, 0) << "pixels changed outside the pressed button";
  }
};

TEST_F(DrawTest, EveryScreenDrawsAndItsButtonsPress) {
  TAVDocument_draw(doc);  // the first draw loads the start screen's pictures
  ASSERT_NE(TAVGlobal.splashNormal, 0u) << "screen artwork missing from the resource folder";
  checkPressed("splash", SplashNewButtonCallback);

  goTo(TAV_INTERFACE_SNAPSHOT);
  checkPressed("snapshot", SnapCallback);
  checkPressed("snapshot_shared", ImportButtonCallback);
  goTo(TAV_INTERFACE_AUDIO);
  checkPressed("audio", AudioRecordCallback);
  goTo(TAV_INTERFACE_TIMELAPSE);
  checkPressed("timelapse", TimelapseStartButtonCallback);
  goTo(TAV_INTERFACE_MANAGER);
  // Without frames the tab's own buttons are greyed, and greyed looks pressed already.
  checkPressed("manager", GotoAudioButtonCallback);
  goTo(TAV_INTERFACE_FRAME_EDIT, TAV_TRANSITION_SLIDE_DOWN);
  checkPressed("frameedit", FrameEditDoneButtonCallback);
}

TEST_F(DrawTest, MidTransitionFramesShowBothScreens) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  Picture capture = render("");
  goTo(TAV_INTERFACE_MANAGER);
  Picture manager = render("");
  goTo(TAV_INTERFACE_SNAPSHOT);

  BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_FLIP);
  doc->transition.value = 0.3f;
  Picture flip = render("transition_flip_0.3");
  expectNotBlank(flip);
  // Turned by about 37 degrees, the receding edge of the card leaves the right-hand
  // corners to the cleared background.
  for (int y : {2, 597}) {
    const uint8_t *corner = flip.at(797, y);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "corner at y=" << y;
  }
  EXPECT_NE(flip.rgb, capture.rgb);
  finishTransition();

  BeginTransition(TAV_INTERFACE_FRAME_EDIT, doc, TAV_TRANSITION_SLIDE_DOWN);
  doc->transition.value = 0.5f;
  Picture slide = render("transition_slide_0.5");
  expectNotBlank(slide);
  // Half way down: the lower half is still the manager tab, the upper half the editor.
  int same = 0;
  for (int y = 0; y < 280; y++)
    for (int x = 0; x < 800; x++) same += memcmp(slide.at(x, y), manager.at(x, y), 3) == 0;
  EXPECT_GT(same, 800 * 280 * 95 / 100);
  int sameTop = 0;
  for (int y = 320; y < 600; y++)
    for (int x = 0; x < 800; x++) sameTop += memcmp(slide.at(x, y), manager.at(x, y), 3) == 0;
  EXPECT_LT(sameTop, 800 * 280 / 2);
}

TEST_F(DrawTest, DisabledTabIsGreyedOut) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  Picture enabled = render("");
  TAVPreferences prefs = doc->preferences;
  prefs.enabledTabs &= ~TAV_TAB_AUDIO;
  TAVDocument_changeINIFile(doc, prefs);
  Picture disabled = render("snapshot_audio_disabled");
  // Inside the audio tab every pixel moves half way towards mid grey.
  int checked = 0, greyed = 0;
  for (int y = 570; y < 597; y++)
    for (int x = 505; x < 596; x++) {
      const uint8_t *a = enabled.at(x, y), *b = disabled.at(x, y);
      for (int c = 0; c < 3; c++) {
        checked++;
        greyed += abs((int)b[c] - (a[c] + 128) / 2) <= 3;
      }
    }
  EXPECT_GT(greyed, checked * 95 / 100);
  EXPECT_EQ(memcmp(enabled.at(451, 583), disabled.at(451, 583), 3), 0);  // capture tab untouched
}

static int differingPixels(const Picture &a, const Picture &b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += memcmp(a.at(x, y), b.at(x, y), 3) != 0;
  return n;
}

TEST_F(DrawTest, ProjectNameIsPrintedWithItsModifiedMark) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  Picture empty = render("");
  TAVProject *film = TAVProject_create("Film", workspace.file("Film").c_str(), 640, 480);
  ASSERT_NE(film, nullptr);
  doc->project = film;
  film->modified = 0;
  Picture saved = render("snapshot_project");
  film->modified = 1;
  Picture modified = render("snapshot_project_modified");
  // The name sits in the name display (125, 568, 260 x 30), 8 units above its bottom.
  EXPECT_GT(differingPixels(empty, saved, 125, 568, 385, 598), 30);
  EXPECT_EQ(differingPixels(empty, saved, 0, 0, 800, 560), 0);
  // The asterisk comes after the name: only pixels right of where the name starts change.
  EXPECT_GT(differingPixels(saved, modified, 130, 570, 385, 598), 5);
  EXPECT_EQ(differingPixels(saved, modified, 0, 0, 126, 600), 0);
}

// Summed colour difference of two renders over a rectangle (y up).
static long colourDistance(const Picture &a, const Picture &b, int x0, int y0, int x1, int y1) {
  long d = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      for (int c = 0; c < 3; c++) d += abs((int)a.at(x, y)[c] - (int)b.at(x, y)[c]);
  return d;
}

// The pause picture means "playing": a project with nothing to play greys its play look.
TEST_F(DrawTest, DisabledPlayButtonShowsPlayNotPause) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  attachProject(0, 0);
  Picture disabled = render("snapshot_play_disabled");
  TAVFrame frame = {};
  clip->firstFrame = &frame;  // something to play; nothing is current, so no picture
  TAVDocument_changed(doc);
  Picture ready = render("");
  doc->playback.playing = 1;
  TAVDocument_changed(doc);
  Picture playing = render("");
  doc->playback.playing = 0;
  clip->firstFrame = nullptr;
  // The play button's frame: 174, 215, 50 x 51.
  const long toPlay = colourDistance(disabled, ready, 174, 215, 224, 266);
  const long toPause = colourDistance(disabled, playing, 174, 215, 224, 266);
  EXPECT_GT(colourDistance(ready, playing, 174, 215, 224, 266), 0) << "the two looks differ";
  EXPECT_LT(toPlay, toPause) << "greyed play " << toPlay << ", pause " << toPause;
  EXPECT_GT(toPlay, 0) << "the greyed look differs from the usable one";
}

TEST_F(DrawTest, PrimaryColoursTintTheFirstThreeTabs) {
  goTo(TAV_INTERFACE_SNAPSHOT);
  Picture plain = render("");
  doc->preferences.primaryColors = 1;
  Picture tinted = render("snapshot_primary_colours");
  doc->preferences.primaryColors = 0;
  const int tabX[4] = {401, 501, 601, 701};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    int changed = differingPixels(plain, tinted, tabX[i] + 3, 570, tabX[i] + 96, 597);
    if (i < 3)
      EXPECT_GT(changed, 1000);
    else
      EXPECT_EQ(changed, 0);  // the manager tab has no colour of its own
  }
  // Blue on the current capture tab, green on audio.
  const uint8_t *capture = tinted.at(450, 590), *captureBefore = plain.at(450, 590);
  EXPECT_GT(capture[2] - captureBefore[2], capture[1] - captureBefore[1]);
  const uint8_t *audio = tinted.at(520, 575), *audioBefore = plain.at(520, 575);
  EXPECT_GT(audio[1] - audioBefore[1], audio[0] - audioBefore[0]);
}

}  // namespace

// The start screen, like the others: at rest, and after input that shows nothing new, no
// drawing is asked for; a change the user sees asks for one, and drawing it settles it.
TEST_F(DrawTest, TheStartScreenAsksForADrawingOnlyWhenItChanged) {
  ASSERT_EQ(doc->currentInterface, TAV_INTERFACE_SPLASH);
  struct Step {
    const char *name;
    void (*act)(TAVDocument *);
    bool shows;
  };
  static const Step kSteps[] = {
      {"a tick at rest", [](TAVDocument *d) { TAVDocument_tick(d); }, false},
      {"the pointer over no button", [](TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(0.02f, 0.5f), 0); }, false},
      {"the pointer moving over no button", [](TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(0.03f, 0.5f), 0); }, false},
      {"the pointer coming over New", [](TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(206 / 800.0f, 341 / 600.0f), 0); }, true},
      {"the pointer moving within New", [](TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(210 / 800.0f, 341 / 600.0f), 0); }, false},
      {"the pointer leaving New", [](TAVDocument *d) { TAVDocument_mouseMoveM(d, TAVPoint_create(0.02f, 0.5f), 0); }, true},
      {"a key typed", [](TAVDocument *d) { TAVDocument_keyDownM(d, 'x', 0); }, true},
      {"the window resized", [](TAVDocument *d) { TAVDocument_resize(d, 800, 600); }, true},
  };
  TAVDocument_tick(doc);
  render("");
  for (const Step &step : kSteps) {
    SCOPED_TRACE(step.name);
    ASSERT_FALSE(TAVDocument_needsDraw(doc)) << "drawn, yet another drawing is asked for";
    step.act(doc);
    EXPECT_EQ(TAVDocument_needsDraw(doc), step.shows);
    render("");
  }
}
