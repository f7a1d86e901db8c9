// Camera controls without hardware: the V4L2 control table over a stand-in device (with and
// without the extended query), the values kept per camera in the user settings, and the
// test pattern's eq path changing its pixels.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/videodev2.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "capture/QTCamera.h"
#include "capture/camera_controls.h"
#include "media/v4l2_controls.h"
#include "media/video_input.h"
#include "settings/Settings.h"
#include "support/test_util.h"

namespace {

// A camera as the driver describes it: its controls, their menus, and what it refuses.
struct FakeControl {
  // One of the V4L2_CTRL_TYPE_ values; both query calls hand it over unchanged, and the list under
  // test has to turn it into a range, a switch or a choice.
  uint32_t type;
  // Kept at 64 bits because the extended query reports them that wide; the old query narrows them
  // to int, so the numbers in these tests have to fit 32 bits.
  int64_t minimum, maximum, step, defaultValue;
  // Only reported to the caller, not enforced: S_CTRL here would store a value even for a disabled
  // or read-only control, so the code under test has to hold such a request back itself.
  uint32_t flags;
  // What G_CTRL reads; S_CTRL replaces it only when the camera does not refuse.
  int value;
  // Gaps are allowed. With {1, 3} in a range of 0 to 3, VIDIOC_QUERYMENU succeeds for 1 and 3 and
  // fails for 0 and 2.
  std::vector<int> menu;  // listed menu indices
};

// Answers the handful of ioctl requests below from a table in memory and records each attempted
// write, so a test can check both the resulting value and whether the driver was asked at all.
struct FakeCamera {
  std::map<uint32_t, FakeControl> controls;
  bool extended = true;             // answers VIDIOC_QUERY_EXT_CTRL
  int refuseWith = 0;               // errno of S_CTRL (0: takes values)
  std::vector<std::pair<uint32_t, int>> sets;  // S_CTRL calls seen
  // The device carries a pointer to this object, so the camera must outlive it and must not be
  // replaced by a copy. The tests therefore call this only once the camera sits in its own local
  // variable.
  MEDIA_V4L2Device device() { return MEDIA_V4L2Device{call, this}; }

  // Follows the ioctl convention of returning -1 with the reason in errno.
  static int fail(int e) {
    errno = e;
    return -1;
  }
  // Static so that it can serve as a plain function pointer; the camera comes back through the
  // context that device() stored.
  static int call(void *context, unsigned long request, void *arg) {
    FakeCamera *cam = (FakeCamera *)context;
    switch (request) {
      case VIDIOC_QUERY_EXT_CTRL: {
        // ENOTTY is how a driver says it does not know a request at all, unlike EINVAL, which
        // means the control is missing. That difference lets a caller tell an old driver from an
        // absent control.
        if (!cam->extended) return fail(ENOTTY);
        v4l2_query_ext_ctrl *q = (v4l2_query_ext_ctrl *)arg;
        // Looks for the exact id, so walking the controls with V4L2_CTRL_FLAG_NEXT_CTRL would find
        // nothing here; each control has to be asked for by its own id.
        auto it = cam->controls.find(q->id);
        if (it == cam->controls.end()) return fail(EINVAL);
        const FakeControl &c = it->second;
        q->type = c.type, q->minimum = c.minimum, q->maximum = c.maximum, q->step = (uint64_t)c.step;
        q->default_value = c.defaultValue, q->flags = c.flags;
        return 0;
      }
      case VIDIOC_QUERYCTRL: {
        v4l2_queryctrl *q = (v4l2_queryctrl *)arg;
        auto it = cam->controls.find(q->id);
        if (it == cam->controls.end()) return fail(EINVAL);
        const FakeControl &c = it->second;
        q->type = c.type, q->minimum = (int)c.minimum, q->maximum = (int)c.maximum, q->step = (int)c.step;
        q->default_value = (int)c.defaultValue, q->flags = c.flags;
        return 0;
      }
      case VIDIOC_QUERYMENU: {
        v4l2_querymenu *m = (v4l2_querymenu *)arg;
        auto it = cam->controls.find(m->id);
        if (it == cam->controls.end()) return fail(EINVAL);
        for (int i : it->second.menu)
          if (i == (int)m->index) return 0;
        return fail(EINVAL);
      }
      case VIDIOC_G_CTRL: {
        v4l2_control *c = (v4l2_control *)arg;
        auto it = cam->controls.find(c->id);
        if (it == cam->controls.end()) return fail(EINVAL);
        c->value = it->second.value;
        return 0;
      }
      case VIDIOC_S_CTRL: {
        v4l2_control *c = (v4l2_control *)arg;
        // Recorded before any refusal, so an entry without a changed value means the driver said
        // no, and an empty list means the request was stopped earlier.
        cam->sets.push_back({c->id, c->value});
        if (cam->refuseWith) return fail(cam->refuseWith);
        auto it = cam->controls.find(c->id);
        if (it == cam->controls.end()) return fail(EINVAL);
        // Stored without a range check, so an out-of-range value that slipped through would show
        // up in the tests instead of being caught here.
        it->second.value = c->value;
        return 0;
      }
      case VIDIOC_QUERYCAP: {
        v4l2_capability *cap = (v4l2_capability *)arg;
        snprintf((char *)cap->card, sizeof cap->card, "%s", "Desk Cam");
        snprintf((char *)cap->bus_info, sizeof cap->bus_info, "%s", "usb-0000:00:14.0-2");
        return 0;
      }
      default: return fail(ENOTTY);
    }
  }
};

// A typical UVC webcam: auto exposure as a menu of manual and aperture priority, an
// absolute exposure that is inactive while auto is on, white balance, power line, and a
// few picture controls; one disabled and one read-only control that must not show.
FakeCamera webcam() {
  // The entries below give type, minimum, maximum, step, default, flags, current value and menu,
  // in the order of FakeControl's fields.
  FakeCamera cam;
  // The current value 3 is aperture priority and 1 is manual. The full automatic mode, 0, is
  // inside the range but not in the menu, so the range alone does not tell which modes can be set.
  cam.controls[V4L2_CID_EXPOSURE_AUTO] = {V4L2_CTRL_TYPE_MENU, 0, 3, 1, 3, 0, 3, {1, 3}};
  cam.controls[V4L2_CID_EXPOSURE_ABSOLUTE] = {V4L2_CTRL_TYPE_INTEGER, 3, 2047, 1, 250, V4L2_CTRL_FLAG_INACTIVE, 250, {}};
  cam.controls[V4L2_CID_AUTO_WHITE_BALANCE] = {V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 0, 1, {}};
  cam.controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE] = {V4L2_CTRL_TYPE_INTEGER, 2000, 6500, 10, 4600, V4L2_CTRL_FLAG_INACTIVE, 4600, {}};
  // The current value 5 differs from the default 0 on purpose of the comparison: a list that mixed
  // the two up would fail on this control.
  cam.controls[V4L2_CID_BRIGHTNESS] = {V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 0, 5, {}};
  cam.controls[V4L2_CID_CONTRAST] = {V4L2_CTRL_TYPE_INTEGER, 0, 95, 1, 32, 0, 32, {}};
  cam.controls[V4L2_CID_SATURATION] = {V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 64, V4L2_CTRL_FLAG_DISABLED, 64, {}};
  cam.controls[V4L2_CID_SHARPNESS] = {V4L2_CTRL_TYPE_INTEGER, 0, 7, 1, 2, V4L2_CTRL_FLAG_READ_ONLY, 2, {}};
  cam.controls[V4L2_CID_POWER_LINE_FREQUENCY] = {V4L2_CTRL_TYPE_MENU, 0, 2, 1, 1, 0, 1, {0, 1, 2}};
  return cam;
}

// The fields compared for each listed control. Step is not among them.
struct Listed {
  int id, type, minimum, maximum, defaultValue, value, inactive;
  // One bit for each menu index the camera lists: {0, 1, 2} gives 1 + 2 + 4 = 7. Ranges and
  // switches have 0.
  unsigned choices;
};

// Compared by position, so the order counts as well as the content. Raw auto exposure 3 appears as
// a switch with value 1, and the disabled saturation and read-only sharpness are absent.
const Listed kWebcam[] = {
    {MEDIA_CONTROL_EXPOSURE_AUTO, MEDIA_CONTROL_SWITCH, 0, 1, 1, 1, 0, 0},
    {MEDIA_CONTROL_EXPOSURE, MEDIA_CONTROL_RANGE, 3, 2047, 250, 250, 1, 0},
    {MEDIA_CONTROL_WHITE_BALANCE_AUTO, MEDIA_CONTROL_SWITCH, 0, 1, 1, 1, 0, 0},
    {MEDIA_CONTROL_WHITE_BALANCE, MEDIA_CONTROL_RANGE, 2000, 6500, 4600, 4600, 1, 0},
    {MEDIA_CONTROL_BRIGHTNESS, MEDIA_CONTROL_RANGE, -64, 64, 0, 5, 0, 0},
    {MEDIA_CONTROL_CONTRAST, MEDIA_CONTROL_RANGE, 0, 95, 32, 32, 0, 0},
    {MEDIA_CONTROL_POWER_LINE, MEDIA_CONTROL_CHOICE, 0, 2, 1, 1, 0, 7},
};

// The parameter says whether the camera answers the extended query; both runs must produce the
// same list, so the old query has to be a full substitute.
class V4L2ControlsTest : public ::testing::TestWithParam<bool> {};

TEST_P(V4L2ControlsTest, ListsWhatTheCameraHasAndCanSet) {
  FakeCamera cam = webcam();
  cam.extended = GetParam();
  const MEDIA_V4L2Device d = cam.device();
  MEDIA_VideoControl got[MEDIA_CONTROL_COUNT];
  const int n = MEDIA_v4l2ListControls(&d, got, MEDIA_CONTROL_COUNT);
  // Stops the test on a wrong count, because the loop uses n to index kWebcam and would otherwise
  // run past its end.
  ASSERT_EQ(n, (int)(sizeof kWebcam / sizeof kWebcam[0]));
  for (int i = 0; i < n; ++i) {
    const Listed &want = kWebcam[i];
    SCOPED_TRACE(TAVCamera_controlKey(want.id));
    EXPECT_EQ(got[i].id, want.id);
    EXPECT_EQ(got[i].type, want.type);
    EXPECT_EQ(got[i].minimum, want.minimum);
    EXPECT_EQ(got[i].maximum, want.maximum);
    EXPECT_EQ(got[i].defaultValue, want.defaultValue);
    EXPECT_EQ(got[i].value, want.value);
    EXPECT_EQ(got[i].inactive, want.inactive);
    EXPECT_EQ(got[i].choices, want.choices);
  }
}

INSTANTIATE_TEST_SUITE_P(Queries, V4L2ControlsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Extended" : "OldQueryOnly");
                         });

// A request in the program's own terms next to the raw write it must become, or the absence of
// one.
struct SetCase {
  const char *name;
  int id, value;
  int taken;          // what MEDIA_v4l2SetControl returns
  uint32_t cid;       // the S_CTRL expected (0: none reaches the driver)
  int raw;            // its value
};

// The exposure rows show the translation: switch value 0 becomes V4L2_EXPOSURE_MANUAL (1) and 1
// becomes V4L2_EXPOSURE_APERTURE_PRIORITY (3). Brightness 65 is one above the maximum of 64, so it
// must not reach the driver.
const SetCase kSets[] = {
    {"brightness in range", MEDIA_CONTROL_BRIGHTNESS, -20, 1, V4L2_CID_BRIGHTNESS, -20},
    {"brightness above its range", MEDIA_CONTROL_BRIGHTNESS, 65, 0, 0, 0},
    {"contrast below its range", MEDIA_CONTROL_CONTRAST, -1, 0, 0, 0},
    {"manual exposure", MEDIA_CONTROL_EXPOSURE_AUTO, 0, 1, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
    {"automatic exposure is aperture priority", MEDIA_CONTROL_EXPOSURE_AUTO, 1, 1, V4L2_CID_EXPOSURE_AUTO,
     V4L2_EXPOSURE_APERTURE_PRIORITY},
    {"60 Hz", MEDIA_CONTROL_POWER_LINE, MEDIA_POWER_LINE_60HZ, 1, V4L2_CID_POWER_LINE_FREQUENCY, 2},
    {"a power-line value not listed", MEDIA_CONTROL_POWER_LINE, MEDIA_POWER_LINE_AUTO, 0, 0, 0},
    {"a disabled control", MEDIA_CONTROL_SATURATION, 10, 0, 0, 0},
    {"a read-only control", MEDIA_CONTROL_SHARPNESS, 3, 0, 0, 0},
    {"a control the camera lacks", MEDIA_CONTROL_FOCUS, 10, 0, 0, 0},
    {"white balance off", MEDIA_CONTROL_WHITE_BALANCE_AUTO, 0, 1, V4L2_CID_AUTO_WHITE_BALANCE, 0},
};

TEST(V4L2Controls, SettingChecksTheRangeAndSpeaksTheDriversTerms) {
  for (const SetCase &c : kSets) {
    SCOPED_TRACE(c.name);
    // A fresh camera for each row keeps earlier writes out of the record, so exactly one entry is
    // expected after a taken value.
    FakeCamera cam = webcam();
    const MEDIA_V4L2Device d = cam.device();
    EXPECT_EQ(MEDIA_v4l2SetControl(&d, c.id, c.value), c.taken);
    if (c.cid) {
      ASSERT_EQ(cam.sets.size(), 1u);
      EXPECT_EQ(cam.sets[0].first, c.cid);
      EXPECT_EQ(cam.sets[0].second, c.raw);
      EXPECT_EQ(cam.controls[c.cid].value, c.raw);
    } else {
      EXPECT_TRUE(cam.sets.empty());
    }
  }
}

TEST(V4L2Controls, ADriverThatRefusesKeepsTheOldValue) {
  for (int e : {EBUSY, ERANGE, EACCES, EIO}) {
    SCOPED_TRACE(e);
    FakeCamera cam = webcam();
    cam.refuseWith = e;
    const MEDIA_V4L2Device d = cam.device();
    EXPECT_EQ(MEDIA_v4l2SetControl(&d, MEDIA_CONTROL_BRIGHTNESS, 10), 0);
    // Exactly one attempt: the value passed the range check and reached the driver, and a refusal,
    // even EBUSY, is not followed by a second try.
    EXPECT_EQ(cam.sets.size(), 1u);
    EXPECT_EQ(cam.controls[V4L2_CID_BRIGHTNESS].value, 5);
  }
}

TEST(V4L2Controls, PlainExposureStandsInForTheAbsoluteOne) {
  FakeCamera cam;
  cam.controls[V4L2_CID_EXPOSURE] = {V4L2_CTRL_TYPE_INTEGER, 1, 500, 1, 100, 0, 120, {}};
  cam.controls[V4L2_CID_GAIN] = {V4L2_CTRL_TYPE_INTEGER, 0, 255, 1, 0, 0, 16, {}};
  // An exposure menu without a manual mode cannot be switched, so it is not shown.
  cam.controls[V4L2_CID_EXPOSURE_AUTO] = {V4L2_CTRL_TYPE_MENU, 0, 3, 1, 0, 0, 0, {0}};
  const MEDIA_V4L2Device d = cam.device();
  MEDIA_VideoControl got[MEDIA_CONTROL_COUNT];
  // Three controls exist but two are listed, since the exposure menu offers only index 0.
  ASSERT_EQ(MEDIA_v4l2ListControls(&d, got, MEDIA_CONTROL_COUNT), 2);
  EXPECT_EQ(got[0].id, MEDIA_CONTROL_EXPOSURE);
  EXPECT_EQ(got[0].value, 120);
  EXPECT_EQ(got[1].id, MEDIA_CONTROL_GAIN);
  EXPECT_EQ(MEDIA_v4l2SetControl(&d, MEDIA_CONTROL_EXPOSURE, 300), 1);
  EXPECT_EQ(cam.controls[V4L2_CID_EXPOSURE].value, 300);
  char card[64], bus[64];
  ASSERT_EQ(MEDIA_v4l2Identify(&d, card, sizeof card, bus, sizeof bus), 1);
  EXPECT_STREQ(card, "Desk Cam");
  EXPECT_STREQ(bus, "usb-0000:00:14.0-2");
}

// ---- kept per camera ----

MEDIA_VideoControl control(int id, int value, int inactive = 0) {
  // Clears the fields that are not set below. The range stays 0 to 0, yet values such as 300 must
  // still be kept, so keeping a value cannot depend on the range.
  MEDIA_VideoControl c;
  memset(&c, 0, sizeof c);
  c.id = id, c.value = value, c.inactive = inactive;
  return c;
}

TEST(CameraSettings, EachCameraKeepsItsOwnValuesAcrossLaunches) {
  daxtest::TempDir dir;
  const std::string file = dir.file("daxanimation-app.config");
  const std::string desk = TAVCamera_settingsKey("Desk Cam", "usb-0000:00:14.0-2");
  const std::string twin = TAVCamera_settingsKey("Desk Cam", "usb-0000:00:14.0-3");  // same model, other port
  const std::string pattern = TAVCamera_settingsKey("Test pattern", "lavfi");
  EXPECT_NE(desk, twin);
  // A camera without a card name gets no key, even though its bus is known.
  EXPECT_EQ(TAVCamera_settingsKey("", "usb-1"), "");
  {
    // This object ends with the block, before a second one opens the same file, so the values
    // checked afterwards have to come from what was written there.
    Settings settings(file);
    settings.init();
    const MEDIA_VideoControl a[] = {control(MEDIA_CONTROL_EXPOSURE_AUTO, 0), control(MEDIA_CONTROL_EXPOSURE, 300),
                                    control(MEDIA_CONTROL_BRIGHTNESS, -12), control(MEDIA_CONTROL_POWER_LINE, 1)};
    // The exposure of 90 is marked inactive because automatic exposure is on; the expected values
    // for this camera leave it out.
    const MEDIA_VideoControl b[] = {control(MEDIA_CONTROL_EXPOSURE_AUTO, 1), control(MEDIA_CONTROL_EXPOSURE, 90, 1),
                                    control(MEDIA_CONTROL_BRIGHTNESS, 30)};
    const MEDIA_VideoControl c[] = {control(MEDIA_CONTROL_SATURATION, 250)};
    // The count is passed by hand and must match the length of the array.
    TAVCamera_keepControls(settings, desk, a, 4);
    TAVCamera_keepControls(settings, twin, b, 3);
    TAVCamera_keepControls(settings, pattern, c, 1);
  }
  Settings again(file);  // the next launch
  again.init();
  struct Want {
    // Points at the key strings above, which outlive this table.
    const std::string *key;
    std::map<int, int> values;
  } wants[] = {
      {&desk, {{MEDIA_CONTROL_EXPOSURE_AUTO, 0}, {MEDIA_CONTROL_EXPOSURE, 300}, {MEDIA_CONTROL_BRIGHTNESS, -12},
               {MEDIA_CONTROL_POWER_LINE, 1}}},
      // The exposure its automatic mode overrides is not kept.
      {&twin, {{MEDIA_CONTROL_EXPOSURE_AUTO, 1}, {MEDIA_CONTROL_BRIGHTNESS, 30}}},
      {&pattern, {{MEDIA_CONTROL_SATURATION, 250}}},
  };
  for (const Want &w : wants) {
    SCOPED_TRACE(*w.key);
    int values[MEDIA_CONTROL_COUNT];
    bool present[MEDIA_CONTROL_COUNT];
    TAVCamera_keptControls(again, *w.key, values, present);
    for (int id = 0; id < MEDIA_CONTROL_COUNT; ++id) {
      // Goes through all ids, not just the expected ones, so a value that leaked in from another
      // camera's entry fails too. The number itself is compared only where one is expected.
      auto it = w.values.find(id);
      EXPECT_EQ(present[id], it != w.values.end()) << TAVCamera_controlKey(id);
      if (it != w.values.end()) EXPECT_EQ(values[id], it->second) << TAVCamera_controlKey(id);
    }
  }
  // A camera never seen has nothing kept.
  int values[MEDIA_CONTROL_COUNT];
  bool present[MEDIA_CONTROL_COUNT];
  TAVCamera_keptControls(again, TAVCamera_settingsKey("Other", "usb-9"), values, present);
  for (int id = 0; id < MEDIA_CONTROL_COUNT; ++id) EXPECT_FALSE(present[id]);
}

TEST(CameraSettings, AHandEditedEntrySkipsWhatItCannotRead) {
  int values[MEDIA_CONTROL_COUNT];
  bool present[MEDIA_CONTROL_COUNT];
  // Only brightness=7 and focus=-5 are readable. The empty part, the unknown name, the missing
  // number, the trailing x in 12x and the name without an equals sign are each skipped without
  // spoiling the entries after them.
  TAVCamera_decodeControls("brightness=7;;nonsense=3;contrast=;gain=12x;focus=-5;sharpness", values, present);
  for (int id = 0; id < MEDIA_CONTROL_COUNT; ++id)
    EXPECT_EQ(present[id], id == MEDIA_CONTROL_BRIGHTNESS || id == MEDIA_CONTROL_FOCUS) << TAVCamera_controlKey(id);
  EXPECT_EQ(values[MEDIA_CONTROL_BRIGHTNESS], 7);
  EXPECT_EQ(values[MEDIA_CONTROL_FOCUS], -5);
}

// ---- the test pattern's eq path ----

struct Picture {
  // Four bytes a pixel, with red, green and blue at offsets 1, 2 and 3; the measurements below
  // leave out the byte at offset 0.
  std::vector<uint8_t> pixels;
  MEDIA_VideoFrame f;
  // The frame points into this object's own pixel buffer with rows of w * 4 bytes, 640 for a width
  // of 160. A copied Picture would still point at the first one's buffer, so the tests use each
  // where it was made.
  Picture(int w, int h) : pixels((size_t)w * h * 4), f{nullptr, (long)w * 4, w, h} { f.pixels = pixels.data(); }
  // Mean of the red, green and blue bytes, and the mean spread between a pixel's channels.
  double mean() const {
    double sum = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) sum += pixels[i + 1] + pixels[i + 2] + pixels[i + 3];
    // Three samples a pixel: a 160 x 120 picture has 19200 pixels and so 57600 samples.
    return sum / (pixels.size() / 4 * 3);
  }
  // Standard deviation of the pixels' luma.
  double lumaSpread() const {
    double sum = 0, squares = 0;
    const double n = (double)(pixels.size() / 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      const double y = 0.299 * pixels[i + 1] + 0.587 * pixels[i + 2] + 0.114 * pixels[i + 3];
      sum += y, squares += y * y;
    }
    // The variance is the mean of the squares less the square of the mean. On a flat picture
    // rounding can push that slightly below zero, and the clamp keeps the square root from giving
    // NaN.
    return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
  }
  double colourfulness() const {
    double sum = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      const int r = pixels[i + 1], g = pixels[i + 2], b = pixels[i + 3];
      // The gap between the strongest and weakest channel: 0 for any grey, and 150 for a pixel of
      // 200, 50, 50.
      sum += std::max({r, g, b}) - std::min({r, g, b});
    }
    return sum / (pixels.size() / 4);
  }
};

TEST(TestPatternControls, BrightnessContrastAndSaturationChangeThePixels) {
  const MEDIA_VideoSource *s = MEDIA_testVideoSource();
  void *h = s->open("rate=60", 160, 120);
  ASSERT_NE(h, nullptr);
  MEDIA_VideoControl listed[MEDIA_CONTROL_COUNT];
  ASSERT_EQ(s->listControls(h, listed, MEDIA_CONTROL_COUNT), 3);
  EXPECT_EQ(listed[0].id, MEDIA_CONTROL_BRIGHTNESS);
  EXPECT_EQ(listed[1].id, MEDIA_CONTROL_CONTRAST);
  EXPECT_EQ(listed[2].id, MEDIA_CONTROL_SATURATION);
  char card[64], bus[64];
  ASSERT_EQ(s->identify(h, card, sizeof card, bus, sizeof bus), 1);
  EXPECT_STREQ(card, "Test pattern");
  Picture plain(160, 120), p(160, 120);
  // Read before any control is changed, so this frame is the baseline for the comparisons below.
  ASSERT_EQ(s->read(h, &plain.f), 1);
  // The values take effect from the next frame on.
  auto read_with = [&](int id, int value) {
    // Both steps are needed: p holds the older picture until another frame is read.
    EXPECT_EQ(s->setControl(h, id, value), 1);
    EXPECT_EQ(s->read(h, &p.f), 1);
  };
  read_with(MEDIA_CONTROL_BRIGHTNESS, 50);
  EXPECT_GT(p.mean(), plain.mean() + 40) << "brighter";
  read_with(MEDIA_CONTROL_BRIGHTNESS, 0);
  // This is a later frame than the baseline, so the means are compared with a tolerance instead of
  // for equality.
  EXPECT_NEAR(p.mean(), plain.mean(), 6);
  read_with(MEDIA_CONTROL_SATURATION, 0);
  EXPECT_LT(p.colourfulness(), 8) << "grey";
  EXPECT_GT(plain.colourfulness(), 60);
  // Puts the colour back before contrast is tried, so the flat picture that follows is down to
  // contrast alone.
  read_with(MEDIA_CONTROL_SATURATION, 100);
  read_with(MEDIA_CONTROL_CONTRAST, 0);
  EXPECT_LT(p.lumaSpread(), 12) << "flat";
  EXPECT_GT(plain.lumaSpread(), 40);
  // Out of range: refused, and the old value stays.
  EXPECT_EQ(s->setControl(h, MEDIA_CONTROL_CONTRAST, 201), 0);
  EXPECT_EQ(s->setControl(h, MEDIA_CONTROL_BRIGHTNESS, -101), 0);
  // In no list this source gives, so it is refused whatever the value.
  EXPECT_EQ(s->setControl(h, MEDIA_CONTROL_GAIN, 1), 0);
  ASSERT_EQ(s->listControls(h, listed, MEDIA_CONTROL_COUNT), 3);
  // The 0 set above, not a default: the refused 201 has left it alone.
  EXPECT_EQ(listed[1].value, 0);
  EXPECT_EQ(listed[0].value, 0);
  s->close(h);
  // A movie file has no controls and no camera to keep them for.
  const MEDIA_VideoSource *file = MEDIA_fileVideoSource();
  EXPECT_EQ(file->listControls(nullptr, listed, MEDIA_CONTROL_COUNT), 0);
  EXPECT_EQ(file->identify(nullptr, card, sizeof card, bus, sizeof bus), 0);
}

// A value the camera will not take: one line for the user, and the camera as it was.
TEST(CameraControls, ARefusedValueGivesOneLineAndKeepsTheOldValue) {
  QTCamera *camera = QTCamera_init("testsrc:rate=60");
  ASSERT_NE(camera, nullptr);
  char message[256] = "";
  MEDIA_VideoControl listed[MEDIA_CONTROL_COUNT];
  // The camera has been created but not opened yet; listing and setting must both give 0 without
  // failing in any other way.
  EXPECT_EQ(TAVCamera_controls(camera, listed, MEDIA_CONTROL_COUNT), 0) << "a stopped camera lists nothing";
  EXPECT_EQ(TAVCamera_setControl(camera, MEDIA_CONTROL_BRIGHTNESS, 10, message, sizeof message), 0);
  QTCamera_Open(camera);
  ASSERT_EQ(TAVCamera_controls(camera, listed, MEDIA_CONTROL_COUNT), 3);
  const int before = listed[0].value;
  // The first two are controls the pattern has, with values outside their range; the third is one
  // it lacks. The user gets the same form of sentence for both.
  struct { int id, value; const char *line; } cases[] = {
      {MEDIA_CONTROL_BRIGHTNESS, 500, "The camera did not accept that brightness."},
      {MEDIA_CONTROL_SATURATION, -1, "The camera did not accept that saturation."},
      {MEDIA_CONTROL_FOCUS, 3, "The camera did not accept that focus."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Emptied each time so that a line left from the previous case cannot pass for this one.
    message[0] = 0;
    EXPECT_EQ(TAVCamera_setControl(camera, c.id, c.value, message, sizeof message), 0);
    EXPECT_STREQ(message, c.line);
    EXPECT_EQ(strchr(message, '\n'), nullptr);
  }
  ASSERT_EQ(TAVCamera_controls(camera, listed, MEDIA_CONTROL_COUNT), 3);
  EXPECT_EQ(listed[0].value, before);
  // The saturation from before the refused -1; nothing in this test has set it.
  EXPECT_EQ(listed[2].value, 100);
  QTCamera_Destroy(camera);
}

}  // namespace
