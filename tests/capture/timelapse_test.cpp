// The time-lapse tab: the slider scale and its edge positions, the knobs that follow each
// other, the plans (exact in tenths), the read-outs, the stamp controls, and runs on a real
// project with the test-pattern camera: a planned run that ends by itself, a run without
// end, a camera that goes away and comes back, and firings missed while the machine slept.
#include <GL/gl.h>

#include <cstring>
#include <string>

#include "capture/camera_project_fixture.h"
#include "capture/capture_fixture.h"
#include "capture/snapshot.h"
#include "capture/timelapse.h"
#include "document/document_fixture.h"
#include "project/project_ops.h"
#include "support/test_util.h"

using namespace capturetest;
using doctest::countRequests;
using doctest::gClock;
using doctest::gRequests;

namespace {

std::string value_text(int units, int value) {
  char text[16];
  TAVTimelapse_formatValue(units, value, text, sizeof text);
  return text;
}

struct SliderCase {
  float x;
  int use;
  const char *shown;  // the value as the read-out prints it ("" when ignored or beyond)
};

const SliderCase kSliderCases[] = {
    {5.0f, 0, ""},        {9.99f, 0, ""},       {10.0f, 1, "0.1s"},   {47.9f, 1, "0.9s"},
    {48.0f, 1, "01s"},    {87.5f, 1, "30s"},    {127.9f, 1, "59s"},   {128.0f, 1, "01m"},
    {207.9f, 1, "59m"},   {208.0f, 1, "01h"},   {284.7f, 1, "24h"},   {330.0f, 1, "37h"},
    {330.5f, 2, ""},
};

TEST(TimelapseScale, SliderPositions) {
  for (const SliderCase &c : kSliderCases) {
    SCOPED_TRACE("x = " + std::to_string(c.x));
    TAVTimelapseSetting s = TAVTimelapse_settingAt(c.x);
    EXPECT_EQ(s.use, c.use);
    if (c.use == 1) {
      EXPECT_EQ(value_text(s.units, s.value), c.shown);
    }
  }
}

TEST(TimelapseScale, PlansAreCountedInTenths) {
  struct Case {
    int iu, iv, du, dv, shots;
  } cases[] = {
      {TAV_TIMELAPSE_TENTHS, 3, TAV_TIMELAPSE_SECONDS, 3, 10},  // 3 / 0.3 is 9.999... in floating point
      {TAV_TIMELAPSE_SECONDS, 1, TAV_TIMELAPSE_MINUTES, 1, 60},
      {TAV_TIMELAPSE_SECONDS, 1, TAV_TIMELAPSE_HOURS, 24, 86400},
      {TAV_TIMELAPSE_SECONDS, 10, TAV_TIMELAPSE_HOURS, 24, 8640},
      {TAV_TIMELAPSE_TENTHS, 7, TAV_TIMELAPSE_SECONDS, 7, 10},
      {TAV_TIMELAPSE_SECONDS, 59, TAV_TIMELAPSE_MINUTES, 1, 1},
      {TAV_TIMELAPSE_MINUTES, 5, TAV_TIMELAPSE_MINUTES, 5, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(value_text(c.iu, c.iv) + " into " + value_text(c.du, c.dv));
    EXPECT_EQ(TAVTimelapse_planShots(c.iu, c.iv, c.du, c.dv), c.shots);
  }
  EXPECT_DOUBLE_EQ(TAVTimelapse_seconds(TAV_TIMELAPSE_HOURS, 24), 86400.0);
  EXPECT_EQ(value_text(TAV_TIMELAPSE_NO_END, 3), "\u221e");
}

TEST(TimelapseScale, ColourSwatches) {
  const float w = 52;
  struct Case {
    float x;
    int colour;
  } cases[] = {{0, 1}, {10.4f, 1}, {10.5f, 2}, {20.8f, 2}, {31.2f, 3}, {31.3f, 4}, {41.6f, 4}, {41.7f, 5}, {51.9f, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(TAVTimelapse_colorAt(c.x, w), c.colour);
  }
}

class TimelapseTest : public CameraProjectTest {
protected:
  void newFilm(const char *location = "testsrc", int width = 0, int height = 0) {
    newProjectOn("Lapse", TAV_INTERFACE_TIMELAPSE, location, width, height);
  }
  // Press (and release) on a slider at x of its own units, through the document.
  void pressSlider(float left, float bottom, float x) { clickAt(left + x, bottom + 8); }
  void pressInterval(float x) { pressSlider(422, 338, x); }
  void pressDuration(float x) { pressSlider(422, 313, x); }
  std::string shown(int units, int value) { return value_text(units, value); }
  std::string shots() {
    char text[48];
    TAVTimelapse_formatShots(doc, text, sizeof text);
    return text;
  }
  std::string countdown() {
    char text[32];
    TAVTimelapse_formatCountdown(doc, text, sizeof text);
    return text;
  }
  // One firing with a new camera frame ready, as the shell's timer would fire.
  void fire() {
    ASSERT_TRUE(nextFrame(doc->camera));
    TAVDocument_timelapseTick(doc);
  }
  void start() {
    clickAt(494, 218);
    ASSERT_EQ(doc->timelapse.inProgress, 1);
  }
};

TEST_F(TimelapseTest, StartValuesPlanADayAtOneASecond) {
  EXPECT_EQ(shown(doc->timelapse.intervalUnits, doc->timelapse.intervalValue), "01s");
  EXPECT_EQ(shown(doc->timelapse.durationUnits, doc->timelapse.durationValue), "24h");
  EXPECT_DOUBLE_EQ(doc->timelapse.stimePeriodSecs, 86400.0);
  EXPECT_EQ(doc->timelapse.snapsTotal, 86400);
  EXPECT_EQ(shots(), "000 / 86400");
  EXPECT_EQ(countdown(), "--:--:--.-");
}

// Each knob starts where the slider's scale says its start value: a press on a knob that has
// not moved changes nothing.
TEST_F(TimelapseTest, KnobsStartWhereTheScaleShowsTheStartValues) {
  struct Knob {
    const char *what;
    float x;
    const char *value;
  } knobs[] = {{"interval", doc->timelapse.intervalX, "01s"}, {"duration", doc->timelapse.durationX, "24h"}};
  for (const Knob &k : knobs) {
    SCOPED_TRACE(k.what);
    const TAVTimelapseSetting s = TAVTimelapse_settingAt(k.x);
    EXPECT_EQ(s.use, 1);
    EXPECT_EQ(shown(s.units, s.value), k.value);
  }
  pressDuration(doc->timelapse.durationX);
  pressInterval(doc->timelapse.intervalX);
  EXPECT_EQ(shown(doc->timelapse.durationUnits, doc->timelapse.durationValue), "24h");
  EXPECT_EQ(shown(doc->timelapse.intervalUnits, doc->timelapse.intervalValue), "01s");
  EXPECT_EQ(doc->timelapse.snapsTotal, 86400);
  // The hours band's edges: 24 h ends where 25 h begins.
  const struct {
    float x;
    const char *value;
  } edges[] = {{284.6f, "23h"}, {284.7f, "24h"}, {287.9f, "24h"}, {288.0f, "25h"}, {330, "37h"}};
  for (const auto &e : edges) {
    SCOPED_TRACE(e.x);
    const TAVTimelapseSetting s = TAVTimelapse_settingAt(e.x);
    EXPECT_EQ(shown(s.units, s.value), e.value);
  }
}

TEST_F(TimelapseTest, IntervalSliderEdgesAndTheDurationFollowing) {
  newFilm();
  struct Case {
    float x;
    const char *interval;
    double seconds;
  } cases[] = {{48, "01s", 1}, {127.9f, "59s", 59}, {128, "01m", 60}, {20, "0.3s", 0.3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    TAVTimelapse_setIntervalFromSlider(doc, c.x);
    EXPECT_FLOAT_EQ(doc->timelapse.intervalX, c.x);
    EXPECT_EQ(shown(doc->timelapse.intervalUnits, doc->timelapse.intervalValue), c.interval);
    EXPECT_DOUBLE_EQ(doc->timelapse.timePeriodSecs, c.seconds);
    EXPECT_EQ(shown(doc->timelapse.durationUnits, doc->timelapse.durationValue), "24h");  // knob at 286: ahead
  }
  // A press on the slider itself, past the duration knob: the duration comes along and the
  // plan is one shot.
  pressInterval(329.5f);
  EXPECT_EQ(shown(doc->timelapse.intervalUnits, doc->timelapse.intervalValue), "37h");
  EXPECT_EQ(shown(doc->timelapse.durationUnits, doc->timelapse.durationValue), "37h");
  EXPECT_NEAR(doc->timelapse.durationX, 329.5f, 1e-3);
  EXPECT_EQ(doc->timelapse.snapsTotal, 1);
  // Below 10 nothing changes.
  pressInterval(5);
  EXPECT_NEAR(doc->timelapse.intervalX, 329.5f, 1e-3);
}

TEST_F(TimelapseTest, DurationLeftOfTheIntervalDragsTheIntervalAlong) {
  newFilm();
  pressInterval(130);  // 2 min
  pressDuration(100);  // 39 s, left of the interval knob
  EXPECT_EQ(shown(doc->timelapse.durationUnits, doc->timelapse.durationValue), "39s");
  EXPECT_EQ(shown(doc->timelapse.intervalUnits, doc->timelapse.intervalValue), "39s");
  EXPECT_NEAR(doc->timelapse.intervalX, 100, 1e-3);
  EXPECT_DOUBLE_EQ(doc->timelapse.timePeriodSecs, 39);
  EXPECT_EQ(doc->timelapse.snapsTotal, 1);
  EXPECT_EQ(shots(), "000 / 001");
}

TEST_F(TimelapseTest, SlidersAndStartTimeDoNothingWhileRunning) {
  newFilm();
  start();
  const auto before = doc->timelapse;
  pressInterval(200);
  pressDuration(60);
  gRequests.clear();
  clickAt(727, 258);  // the start-time button
  EXPECT_FLOAT_EQ(doc->timelapse.intervalX, before.intervalX);
  EXPECT_FLOAT_EQ(doc->timelapse.durationX, before.durationX);
  EXPECT_DOUBLE_EQ(doc->timelapse.timePeriodSecs, before.timePeriodSecs);
  EXPECT_EQ(countRequests(TAV_REQUEST_DATE_PICKER), 0);
  clickAt(494, 218);  // Stop
  EXPECT_EQ(doc->timelapse.inProgress, 0);
  clickAt(727, 258);
  EXPECT_EQ(countRequests(TAV_REQUEST_DATE_PICKER), 1);
}

TEST_F(TimelapseTest, OneSecondForOneMinuteIsSixtyShotsThenTheRunEnds) {
  newFilm();
  pressDuration(128.5f);  // 1 min; the interval stays at 1 s
  EXPECT_EQ(doc->timelapse.snapsTotal, 60);
  gRequests.clear();
  start();
  ASSERT_EQ(countRequests(TAV_REQUEST_TIMELAPSE_TIMER), 1);
  EXPECT_EQ(shots(), "000 / 060");
  for (int i = 1; i <= 60; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(doc->timelapse.inProgress, 1);
    fire();
    EXPECT_EQ(doc->timelapse.snapsTaken, i);
    EXPECT_EQ(frames(), i);
  }
  EXPECT_EQ(doc->timelapse.inProgress, 0);
  fire();  // the firing that finds the run over takes nothing
  EXPECT_EQ(frames(), 60);
  EXPECT_EQ(shots(), "000 / 060");  // idle again
}

TEST_F(TimelapseTest, WithoutEndTheRunGoesOnUntilStopped) {
  newFilm();
  pressDuration(336);
  EXPECT_EQ(doc->timelapse.durationUnits, TAV_TIMELAPSE_NO_END);
  EXPECT_FLOAT_EQ(doc->timelapse.durationX, 333);
  EXPECT_EQ(shots(), "000 / \u221e");
  // Even with the count past anything the stale plan says, the run does not end by itself.
  doc->timelapse.snapsTotal = 2;
  start();
  for (int i = 0; i < 5; i++) fire();
  EXPECT_EQ(doc->timelapse.inProgress, 1);
  EXPECT_EQ(shots(), "005 / \u221e");
  clickAt(494, 218);
  EXPECT_EQ(doc->timelapse.inProgress, 0);
  EXPECT_EQ(frames(), 5);
}

TEST_F(TimelapseTest, ShotsAreStampedAndTheCountDownRestarts) {
  newFilm();
  clickAt(687, 290);  // stamp on
  ASSERT_TRUE(doc->timelapse.addTimeStamp);
  clickAt(737, 290);  // white
  ASSERT_EQ(doc->timelapse.stampColor, 2);
  start();
  fire();
  ASSERT_EQ(frames(), 1);
  EXPECT_DOUBLE_EQ(doc->timelapse.timeToNext, 1.0);
  Picture p;
  TAVFrame *f = TAVProject_getFrame(doc->project, 0);
  ASSERT_TRUE(p.load(std::string(doc->project->path) + "/Images/" + f->fileName));
  // White glyph pixels in the bottom-left corner of the saved picture, none in the bottom right.
  auto whites = [&](int x0, int x1) {
    int n = 0;
    for (int y = p.height() - 26; y < p.height(); y++)
      for (int x = x0; x < x1; x++) n += near(p.at(x, y), {255, 255, 255}, 30);
    return n;
  };
  EXPECT_GT(whites(0, 220), 150);
  EXPECT_LT(whites(420, 640), 20);
  // The document clock counts down while the run is on.
  TAVDocument_tick(doc);
  gClock += 0.25;
  TAVDocument_tick(doc);
  gClock += 0.5;
  TAVDocument_tick(doc);
  EXPECT_NEAR(doc->timelapse.timeToNext, 0.25, 1e-6);
  EXPECT_EQ(countdown(), "00:00:00.2");
}

TEST_F(TimelapseTest, StartAnHourAheadCountsDownFromAnHour) {
  newFilm();
  start();
  // What the shell's timer sets when the start is an hour ahead.
  doc->timelapse.timeToNext = 3600;
  EXPECT_EQ(countdown(), "01:00:00.0");
  TAVDocument_tick(doc);
  gClock += 1.5;
  TAVDocument_tick(doc);
  EXPECT_EQ(countdown(), "00:59:58.5");
  gClock += 3598.5;
  TAVDocument_tick(doc);
  EXPECT_EQ(countdown(), "00:00:00.0");
  gClock += 10;  // a late first firing never shows a negative wait
  TAVDocument_tick(doc);
  EXPECT_EQ(countdown(), "00:00:00.0");
}

TEST_F(TimelapseTest, TheClockRedrawsTheCountDownByTenthsAndTheStartTimeWhenItPasses) {
  newFilm();
  start();
  QTCamera_Close(doc->camera);  // no live picture: only what the clock moves is drawn
  doc->timelapse.timeToNext = 1.0;
  TAVDocument_tick(doc);
  auto drawn = [&] {
    TAVDocument_draw(doc);
    return !TAVDocument_needsDraw(doc);
  };
  ASSERT_TRUE(drawn());
  gClock += 0.05;  // 0.95 s: the tenths read 9 now
  TAVDocument_tick(doc);
  EXPECT_TRUE(TAVDocument_needsDraw(doc));
  ASSERT_TRUE(drawn());
  gClock += 0.01;  // 0.94 s: still 9
  TAVDocument_tick(doc);
  EXPECT_FALSE(TAVDocument_needsDraw(doc));
  // A start time two seconds ahead: the button changes once it has passed, and not before.
  clickAt(494, 218);  // Stop
  doc->timelapse.startTime = (int)gClock + 2;
  TAVDocument_tick(doc);
  ASSERT_TRUE(drawn());
  gClock += 1;
  TAVDocument_tick(doc);
  EXPECT_FALSE(TAVDocument_needsDraw(doc));
  gClock += 1.5;
  TAVDocument_tick(doc);
  EXPECT_TRUE(TAVDocument_needsDraw(doc));
}

TEST_F(TimelapseTest, StampCornerCyclesFromBottomLeft) {
  newFilm();
  EXPECT_EQ(doc->timelapse.stampPos, 1);
  clickAt(687, 290);
  EXPECT_TRUE(doc->timelapse.addTimeStamp);
  const int expected[] = {2, 3, 4, 1, 2};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(doc->timelapse.stampPos, expected[i]);
    clickAt(708, 290);
  }
  clickAt(687, 290);  // off, and on again: back to bottom left
  EXPECT_FALSE(doc->timelapse.addTimeStamp);
  clickAt(687, 290);
  EXPECT_EQ(doc->timelapse.stampPos, 2);
}

TEST_F(TimelapseTest, StartWithoutACameraDoesNothing) {
  newFilm();
  QTCamera *camera = doc->camera;
  doc->camera = nullptr;
  gRequests.clear();
  clickAt(494, 218);
  EXPECT_EQ(doc->timelapse.inProgress, 0);
  EXPECT_EQ(countRequests(TAV_REQUEST_TIMELAPSE_TIMER), 0);
  doc->camera = camera;
}

// Shots that cannot be written (the file size limit cuts them off, as a full disk would)
// count for nothing, raise no alert that would stop the run's timers, say so in the context
// help and wait a period before the next try; once they can be written the run goes on.
TEST_F(TimelapseTest, ShotsThatCannotBeWrittenAreNotCountedAndSaySo) {
  newFilm();
  start();
  fire();
  ASSERT_EQ(frames(), 1);
  gRequests.clear();
  daxtest::FileSizeLimit limit(512);
  ASSERT_TRUE(limit.ok());
  for (int i = 0; i < 2; i++) {
    doc->timelapse.timeToNext = 0;
    fire();
  }
  limit.lift();
  EXPECT_EQ(frames(), 1);
  EXPECT_EQ(doc->timelapse.snapsTaken, 1);
  EXPECT_EQ(doc->timelapse.inProgress, 1);
  EXPECT_DOUBLE_EQ(doc->timelapse.timeToNext, doc->timelapse.timePeriodSecs);
  EXPECT_STREQ(doc->contexthelp.message, TAVSnapshot_notWrittenText);
  EXPECT_EQ(countRequests(TAV_REQUEST_ALERT_WARNING), 0);
  fire();
  EXPECT_EQ(frames(), 2);
  EXPECT_EQ(doc->timelapse.snapsTaken, 2);
  EXPECT_EQ(doc->contexthelp.message, nullptr);
}

TEST_F(TimelapseTest, CameraGoneSkipsShotsAndSaysSoThenTheRunGoesOn) {
  newFilm("testsrc:frames=3");
  start();
  fire();
  ASSERT_EQ(frames(), 1);
  // The pattern ends after its third frame, as a camera pulled out would.
  ASSERT_TRUE(pumpUntil(doc->camera, [&] { return doc->camera->freshImage == 0; }));
  for (int i = 0; i < 3; i++) TAVDocument_timelapseTick(doc);
  EXPECT_EQ(frames(), 1);
  EXPECT_EQ(doc->timelapse.snapsTaken, 1);
  EXPECT_EQ(doc->timelapse.inProgress, 1);
  EXPECT_STREQ(doc->contexthelp.message, TAVTimelapse_cameraAwayText);
  // Plugged in again.
  QTCamera_reset(doc->camera);
  fire();
  EXPECT_EQ(frames(), 2);
  EXPECT_EQ(doc->timelapse.snapsTaken, 2);
  EXPECT_EQ(doc->contexthelp.message, nullptr);
}

TEST_F(TimelapseTest, AFiringWithoutANewFrameCountsNothing) {
  newFilm("testsrc:rate=1");
  start();
  fire();
  ASSERT_EQ(doc->timelapse.snapsTaken, 1);
  doc->timelapse.timeToNext = 0.4;
  TAVDocument_timelapseTick(doc);  // straight away: the camera has nothing new
  EXPECT_EQ(doc->timelapse.snapsTaken, 1);
  EXPECT_EQ(frames(), 1);
  EXPECT_DOUBLE_EQ(doc->timelapse.timeToNext, 0.4);
  EXPECT_EQ(doc->contexthelp.message, nullptr);  // the camera is there, only slow
}

TEST_F(TimelapseTest, ShotsOfARunSkipTheCamerasPause) {
  newFilm();
  start();
  // A pause far longer than a shot takes: a firing that waited for it would show.
  QTCamera_setSavePause(2.0);
  ASSERT_TRUE(nextFrame(doc->camera));
  auto t0 = std::chrono::steady_clock::now();
  TAVDocument_timelapseTick(doc);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(frames(), 1);
  EXPECT_LT(seconds, 1.0);
  EXPECT_DOUBLE_EQ(QTCamera_savePause(), 2.0);  // the capture tab keeps its pause
  QTCamera_setSavePause(0);
}

TEST_F(TimelapseTest, LeavingTheTabEndsTheRun) {
  newFilm();
  start();
  goTo(TAV_INTERFACE_SNAPSHOT);
  EXPECT_EQ(doc->timelapse.inProgress, 0);
}

TEST_F(TimelapseTest, KnobsTurnGreyWhileRunning) {
  newFilm();
  auto knob = [&](float x, float y) {
    glViewport(0, 0, 800, 600);
    glClear(GL_COLOR_BUFFER_BIT);
    TAVDocument_draw(doc);
    glFinish();
    uint8_t px[3];
    doctest::sharedGL().pixel((int)x, (int)y, px);
    return RGB{px[0], px[1], px[2]};
  };
  // Inside the interval knob (pointing down from 338) and the duration knob (up from 313).
  const float ix = 422 + 48, iy = 338 + 11, dx = 422 + 286, dy = 313 + 4;
  EXPECT_TRUE(near(knob(ix, iy), {0, 0, 255}, 30)) << str(knob(ix, iy));
  EXPECT_TRUE(near(knob(dx, dy), {255, 0, 0}, 30)) << str(knob(dx, dy));
  start();
  EXPECT_TRUE(near(knob(ix, iy), {128, 128, 128}, 30)) << str(knob(ix, iy));
  EXPECT_TRUE(near(knob(dx, dy), {128, 128, 128}, 30)) << str(knob(dx, dy));
}

}  // namespace

// A 16:9 camera in the 239 x 179 time-lapse view: 239 x 134.4 from y 402.3 to 536.7, and the
// stamp's preview sits in the picture's corner, where the shot will carry it, not on a bar.
TEST_F(TimelapseTest, TheStampPreviewSitsOnA16By9Picture) {
  newFilm("testsrc:rate=1", 1280, 720);
  ASSERT_TRUE(nextFrame(doc->camera));
  ASSERT_EQ(QTCamera_deliverFrame(doc->camera, makeFrame(1280, 720, [](int, int) { return RGB{100, 100, 100}; })), 1);
  ASSERT_EQ(QTCamera_service(doc->camera), 1);
  doc->timelapse.addTimeStamp = 1;
  doc->timelapse.stampColor = 2;  // white
  const daxtest::GLContext &gl = doctest::sharedGL();
  auto whites = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 471; x < 471 + 239; x++) {
        uint8_t rgb[3];
        gl.pixel(x, y, rgb);
        n += rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200;
      }
    return n;
  };
  const struct {
    int position;
    int barFrom, barTo, pictureFrom, pictureTo;  // window rows
  } cases[] = {{2, 380, 402, 403, 422}, {4, 537, 559, 517, 536}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.position);
    doc->timelapse.stampPos = c.position;
    TAVDocument_changed(doc);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TAVDocument_draw(doc);
    glFinish();
    if (c.position == 2) gl.writePNG(daxtest::outputDir("capture") + "/timelapse_16x9.png");
    EXPECT_EQ(whites(c.barFrom, c.barTo), 0);
    EXPECT_GT(whites(c.pictureFrom, c.pictureTo), 10);  // the glyphs, whatever the time
    uint8_t rgb[3];
    gl.pixel(471 + 120, (c.barFrom + c.barTo) / 2, rgb);
    EXPECT_EQ(rgb[0], 30);  // the bar
    EXPECT_EQ(rgb[2], 30);
  }
}
