// The generated sound effects: readable by the media layer, the right length, and audible
// where each sound should be loud (the shutter's two clicks, the tear's middle).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "media/reader.h"

namespace {

double rms(const MEDIA_Audio &a, double from, double to) {
  int64_t b = (int64_t)(from * a.rate), e = std::min<int64_t>((int64_t)(to * a.rate), a.frames);
  double sum = 0;
  for (int64_t i = b; i < e; i++) sum += (double)a.samples[i] * a.samples[i];
  return e > b ? std::sqrt(sum / (double)(e - b)) : 0;
}

struct Effect {
  const char *file;
  int minMs, maxMs;
  double loudFrom, loudTo;    // a window that must carry sound
  double quietFrom, quietTo;  // a window that must be near silence (or equal bounds: none)
};

const Effect kEffects[] = {
  {"cameraShutter.wav", 150, 300, 0.000, 0.010, 0.060, 0.080},
  {"ripPaper.wav", 500, 1000, 0.250, 0.450, 0.0, 0.0},
};

TEST(SoundEffects, AreReadableAndShapedLikeTheirSound) {
  for (const Effect &fx : kEffects) {
    SCOPED_TRACE(fx.file);
    std::string path = std::string(TAV_TEST_BUILD_DIR) + "/share/dax-animation/" + fx.file;
    MEDIA_Audio a = {};
    ASSERT_EQ(MEDIA_readAudio(path.c_str(), 0, 1, &a), 1);
    EXPECT_GE(a.durationMs, fx.minMs);
    EXPECT_LE(a.durationMs, fx.maxMs);
    double loud = rms(a, fx.loudFrom, fx.loudTo);
    EXPECT_GT(loud, 0.02);
    if (fx.quietTo > fx.quietFrom) {
      EXPECT_LT(rms(a, fx.quietFrom, fx.quietTo), loud / 20);
    }
    MEDIA_freeAudio(&a);
  }
}

}  // namespace
