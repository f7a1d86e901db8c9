// The interface sound effects through the real SDL output, written to a file by SDL's "disk"
// driver: each start plays only its own effect, a start stops the effect before it, and a
// number with no effect plays silence.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "media/audio_device.h"
#include "media/movie.h"
#include "sound/Sound.h"
#include "support/test_util.h"

namespace {

struct SoundRun {
  size_t start, length;  // stereo frames
  double hz;             // from the zero crossings of the left channel
};

// Stretches of sound in the interleaved stereo recording, split at 20 ms of silence.
std::vector<SoundRun> sound_runs(const std::vector<float> &pcm) {
  std::vector<SoundRun> runs;
  const size_t frames = pcm.size() / 2, gap = MEDIA_MIX_RATE / 50;
  size_t i = 0;
  while (i < frames) {
    while (i < frames && std::fabs(pcm[2 * i]) < 1e-3f) i++;
    if (i >= frames) break;
    size_t start = i, quiet = 0, crossings = 0, end = i;
    for (; i < frames && quiet < gap; i++) {
      if (std::fabs(pcm[2 * i]) < 1e-3f) {
        quiet++;
      } else {
        quiet = 0;
        end = i;
      }
      if (i > start && (pcm[2 * i] >= 0) != (pcm[2 * i - 2] >= 0)) crossings++;
    }
    size_t length = end - start + 1;
    runs.push_back({start, length, crossings / 2.0 / ((double)length / MEDIA_MIX_RATE)});
  }
  return runs;
}

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(SoundEffects, EachStartPlaysOnlyItsOwnEffect) {
  daxtest::TempDir dir;
  const std::string low = dir.path() + "/low.wav", high = dir.path() + "/high.wav";
  const std::string raw = dir.path() + "/out.raw";
  for (const auto &[path, hz] : {std::pair<std::string, int>{low, 440}, {high, 1500}}) {
    std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=" + std::to_string(hz) +
                      ":duration=0.4:sample_rate=44100 " + path;
    ASSERT_EQ(daxtest::run(cmd), 0) << cmd;
  }
  // SDL opens its device on first use: the disk driver writes everything played to raw.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  Sound *sound = Sound_install(doc);
  ASSERT_NE(sound, nullptr);
  MEDIA_AudioDevice *device = MEDIA_sdlAudioDevice();
  ASSERT_STREQ(device->driverName(device->impl), "disk");
  TAVSoundAPI &api = doc->sound_api;
  api.addFX(api.soundreference, low.c_str());
  api.addFX(api.soundreference, high.c_str());
  api.addFX(api.soundreference, (dir.path() + "/missing.wav").c_str());  // keeps number 3
  EXPECT_EQ(Sound_effectCount(sound), 3);

  wait_ms(200);
  api.startFX(api.soundreference, 1);
  wait_ms(600);
  api.startFX(api.soundreference, 2);
  wait_ms(600);
  api.startFX(api.soundreference, 1);
  wait_ms(100);
  api.startFX(api.soundreference, 3);  // no picture of sound behind it: silence from here
  wait_ms(300);
  api.startFX(api.soundreference, 4);  // no such effect at all
  api.taskFX(api.soundreference);
  wait_ms(300);
  Sound_destroy(sound);
  device->closeOutput(device->impl);

  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(raw, bytes));
  std::vector<float> pcm(bytes.size() / sizeof(float));
  memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(float));
  std::vector<SoundRun> runs = sound_runs(pcm);
  ASSERT_EQ(runs.size(), 3u);
  const double rate = MEDIA_MIX_RATE;
  struct Expect {
    double hz, minSeconds, maxSeconds;
  } expect[] = {{440, 0.35, 0.45}, {1500, 0.35, 0.45}, {440, 0.03, 0.25}};
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(runs[k].hz, expect[k].hz, expect[k].hz * 0.05);
    EXPECT_GE(runs[k].length / rate, expect[k].minSeconds);
    EXPECT_LE(runs[k].length / rate, expect[k].maxSeconds);
  }
  free(doc);
}
