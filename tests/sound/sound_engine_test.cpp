// The sound engine's microphone half: recordings through SDL's "disk" input fed with speech
// (the recorded file has the input's length and shape), and, on a scripted input whose
// samples the test writes itself, the level's definition and special values, the file
// names, the leftover temporary file and the failures.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "media/audio_device.h"
#include "media/capture_ring.h"
#include "media/reader.h"
#include "sound/Sound.h"
#include "support/test_util.h"

namespace {

std::set<std::string> list_dir(const std::string &path) {
  std::set<std::string> names;
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

bool is_recording_name(const std::string &name) {
  if (name.size() != 9 || name.substr(5) != ".mov") return false;
  for (int i = 0; i < 5; i++)
    if (!((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '9'))) return false;
  return true;
}

// A microphone the test plays itself: the engine reads it exactly as it reads SDL's.
struct ScriptedInput {
  MEDIA_AudioDevice table = {};
  MEDIA_CaptureRing ring;
  int channels = 2;        // what captureChannels reports (0: an input without channels)
  int opens = 1;           // 0: no microphone can be opened
  bool open = false;
};

ScriptedInput *input_of(void *impl) { return (ScriptedInput *)impl; }

void make_scripted(ScriptedInput &in, int ringChannels, int rate) {
  in.ring.reset(ringChannels, rate);
  in.table.impl = &in;
  in.table.openCapture = [](void *impl) {
    input_of(impl)->open = input_of(impl)->opens != 0;
    return input_of(impl)->opens;
  };
  in.table.closeCapture = [](void *impl) { input_of(impl)->open = false; };
  in.table.captureRate = [](void *impl) { return input_of(impl)->ring.rate(); };
  in.table.captureChannels = [](void *impl) { return input_of(impl)->open ? input_of(impl)->channels : 0; };
  in.table.captureRing = [](void *impl) { return input_of(impl)->open ? &input_of(impl)->ring : nullptr; };
  MEDIA_fillAudioDevice(&in.table);
}

void write_constant(MEDIA_CaptureRing &ring, const std::vector<float> &perChannel, int64_t frames) {
  const int c = ring.channels();
  std::vector<float> block((size_t)(frames * c));
  for (int64_t f = 0; f < frames; f++)
    for (int k = 0; k < c; k++) block[(size_t)(f * c + k)] = (f % 2 ? -1.0f : 1.0f) * perChannel[(size_t)k];
  ring.write(block.data(), frames);
}

// A document with the engine on a scripted input and a project folder with its Audio folder.
class ScriptedSound : public ::testing::Test {
protected:
  void SetUp() override {
    make_scripted(input, 2, 48000);
    doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    sound = Sound_installWithDevice(doc, &input.table);
    api = &doc->sound_api;
    audio = project.path() + "/Audio";
    ASSERT_EQ(daxtest::run("mkdir -p '" + audio + "'"), 0);
  }
  void TearDown() override {
    Sound_destroy(sound);
    free(doc);
  }
  void *ref() { return api->soundreference; }
  // Records frames of a tone through the scripted input and stops.
  int record(int64_t frames) {
    if (!api->startRecording(ref())) return -1;
    for (int64_t done = 0; done < frames; done += 480)
      write_constant(input.ring, {0.5f, 0.25f}, std::min<int64_t>(480, frames - done));
    return api->stopRecording(ref());
  }

  ScriptedInput input;
  daxtest::TempDir project;
  std::string audio;
  TAVDocument *doc = nullptr;
  Sound *sound = nullptr;
  TAVSoundAPI *api = nullptr;
};

struct LevelCase {
  const char *name;
  std::vector<float> amplitude;  // per channel, of a full-swing square wave
  float level;
};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << c.name; }

const LevelCase kLevels[] = {
    {"FullScaleIs0dB", {1.0f, 1.0f}, 120.0f},
    {"Minus20dB", {0.1f, 0.1f}, 12.0f},
    {"Minus40dB", {0.01f, 0.01f}, 1.2f},
    {"ChannelsAveragedInDecibels", {1.0f, 0.01f}, 12.0f},  // 0 and -40 give -20
    {"SilenceReadsAsNothing", {0.0f, 0.0f}, 0.0f},
};

class Level : public ScriptedSound, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(Level, FollowsTheFormula) {
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  write_constant(input.ring, GetParam().amplitude, 4800);
  EXPECT_NEAR(api->getSoundLevel(ref()), GetParam().level, GetParam().level * 1e-4 + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Readings, Level, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase> &i) { return std::string(i.param.name); });

TEST_F(ScriptedSound, LevelSpecialValues) {
  EXPECT_EQ(api->getSoundLevel(ref()), 0.0f) << "microphone closed";
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  input.channels = 0;
  EXPECT_EQ(api->getSoundLevel(ref()), -1000000.0f) << "an input without channels";
  input.channels = 2;
  api->end_mic(ref());
  EXPECT_EQ(api->getSoundLevel(ref()), 0.0f) << "closed again";
}

TEST_F(ScriptedSound, LevelCoversWhatCameSinceTheLastReadingAtMost100ms) {
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  write_constant(input.ring, {1.0f, 1.0f}, 48000);  // a loud second...
  write_constant(input.ring, {0.1f, 0.1f}, 4800);   // ...then 100 ms at -20 dB
  EXPECT_NEAR(api->getSoundLevel(ref()), 12.0f, 1e-3);
  // Nothing new: the reading stands.
  EXPECT_NEAR(api->getSoundLevel(ref()), 12.0f, 1e-3);
  // 10 ms of full scale since the last reading, nothing of the quiet part before it.
  write_constant(input.ring, {1.0f, 1.0f}, 480);
  EXPECT_NEAR(api->getSoundLevel(ref()), 120.0f, 1e-2);
}

TEST_F(ScriptedSound, StopWithNothingRunningTouchesNothing) {
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  ASSERT_EQ(record(48000), 1);
  const int before = api->getDuration(ref());
  const std::set<std::string> files = list_dir(audio);
  EXPECT_EQ(api->stopRecording(ref()), 1);
  EXPECT_EQ(api->getDuration(ref()), before);
  EXPECT_EQ(list_dir(audio), files);
}

TEST_F(ScriptedSound, ARecordingGetsADrawnNameAndItsDuration) {
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  ASSERT_EQ(record(48000 * 3 / 2), 1);  // 1.5 s
  const std::string name = api->getAudioPath(ref());
  EXPECT_TRUE(is_recording_name(name)) << name;
  EXPECT_EQ(list_dir(audio), std::set<std::string>{name});
  EXPECT_EQ(api->getDuration(ref()), 1500);
  MEDIA_Audio got = {};
  ASSERT_EQ(MEDIA_readAudio((audio + "/" + name).c_str(), 0, 0, &got), 1);
  EXPECT_EQ(got.channels, 2);
  EXPECT_EQ(got.rate, 48000);
  MEDIA_freeAudio(&got);
}

TEST_F(ScriptedSound, ADrawnNameThatExistsIsDrawnAgain) {
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  char first[6];
  Sound_seedNames(sound, 7);
  Sound_genRandStringLength(sound, 5, first);
  Sound_seedNames(sound, 7);
  const std::string taken = audio + "/" + first + ".mov";
  ASSERT_TRUE(daxtest::writeFile(taken, "a track's sound"));
  ASSERT_EQ(record(24000), 1);
  const std::string name = api->getAudioPath(ref());
  EXPECT_TRUE(is_recording_name(name)) << name;
  EXPECT_NE(name, std::string(first) + ".mov");
  std::string kept;
  ASSERT_TRUE(daxtest::readFile(taken, kept));
  EXPECT_EQ(kept, "a track's sound");
  EXPECT_EQ(list_dir(audio).size(), 2u);
}

TEST_F(ScriptedSound, ALeftoverTemporaryFileIsKeptNotDeleted) {
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  ASSERT_TRUE(daxtest::writeFile(audio + "/record_temp.mov", "sound from before a crash"));
  ASSERT_EQ(record(24000), 1);
  const std::string name = api->getAudioPath(ref());
  std::set<std::string> files = list_dir(audio);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("record_temp.mov"), 0u);
  files.erase(name);
  const std::string leftover = *files.begin();
  EXPECT_TRUE(is_recording_name(leftover)) << leftover;
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(audio + "/" + leftover, bytes));
  EXPECT_EQ(bytes, "sound from before a crash");
}

TEST_F(ScriptedSound, ALinkNamedLikeTheTemporaryFileIsNotWrittenThrough) {
  ASSERT_EQ(api->init_mic(ref(), project.path().c_str()), 1);
  daxtest::TempDir outside;
  const std::string target = outside.path() + "/planted.mov";
  ASSERT_EQ(symlink(target.c_str(), (audio + "/record_temp.mov").c_str()), 0);
  ASSERT_EQ(record(24000), 1);
  EXPECT_NE(access(target.c_str(), F_OK), 0) << "the recording went out of the project";
  EXPECT_TRUE(is_recording_name(api->getAudioPath(ref())));
  struct stat st;
  ASSERT_EQ(lstat((audio + "/" + api->getAudioPath(ref())).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(ScriptedSound, NoMicrophoneMeansNoRecording) {
  input.opens = 0;
  EXPECT_EQ(api->init_mic(ref(), project.path().c_str()), 0);
  EXPECT_EQ(api->getSoundLevel(ref()), 0.0f);
  EXPECT_EQ(api->startRecording(ref()), 0);
  EXPECT_TRUE(list_dir(audio).empty());
  // Nothing runs, so a stop has nothing to do.
  EXPECT_EQ(api->stopRecording(ref()), 1);
  EXPECT_STREQ(api->getAudioPath(ref()), "");
  // Plugged in later: the next start opens it.
  input.opens = 1;
  EXPECT_EQ(record(9600), 1);
  EXPECT_TRUE(is_recording_name(api->getAudioPath(ref())));
}

TEST_F(ScriptedSound, AnUnwritableAudioFolderFailsTheStart) {
  ASSERT_EQ(api->init_mic(ref(), (project.path() + "/missing").c_str()), 1);
  EXPECT_EQ(api->startRecording(ref()), 0);
  EXPECT_EQ(api->stopRecording(ref()), 1);
}

// A recording killed midway leaves a temporary file that reads up to its last fragment.
TEST_F(ScriptedSound, AKilledRecordingLeavesReadableSound) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TAVDocument *d = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    ScriptedInput in;
    make_scripted(in, 2, 48000);
    Sound_installWithDevice(d, &in.table);
    if (!d->sound_api.init_mic(d->sound_api.soundreference, project.path().c_str()) ||
        !d->sound_api.startRecording(d->sound_api.soundreference))
      _exit(2);
    for (int i = 0; i < 150; i++) {  // 3 s of sound at 10x real time
      write_constant(in.ring, {0.5f, 0.5f}, 960);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writer catches up
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  const std::string temp = audio + "/record_temp.mov";
  const int32_t ms = MEDIA_audioFileDuration(temp.c_str());
  EXPECT_GE(ms, 2400);
  EXPECT_LE(ms, 3050);
}

// ---- SDL's disk input, fed with speech ----

// Envelope: RMS of each 10 ms of a mono signal.
std::vector<double> envelope(const std::vector<float> &mono, int rate) {
  const size_t step = (size_t)rate / 100;
  std::vector<double> e;
  for (size_t i = 0; i + step <= mono.size(); i += step) {
    double sq = 0;
    for (size_t k = i; k < i + step; k++) sq += (double)mono[k] * mono[k];
    e.push_back(std::sqrt(sq / step));
  }
  return e;
}

// The best Pearson correlation of b against a at any shift of b's start into a.
double best_correlation(const std::vector<double> &a, const std::vector<double> &b, size_t *shift) {
  double best = -1;
  for (size_t s = 0; s + b.size() <= a.size(); s++) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < b.size(); i++) ma += a[s + i], mb += b[i];
    ma /= b.size(), mb /= b.size();
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < b.size(); i++) {
      sab += (a[s + i] - ma) * (b[i] - mb);
      saa += (a[s + i] - ma) * (a[s + i] - ma);
      sbb += (b[i] - mb) * (b[i] - mb);
    }
    const double r = saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
    if (r > best) best = r, *shift = s;
  }
  return best;
}

TEST(SpeechInput, TheRecordingHasTheInputsLengthAndShape) {
  daxtest::TempDir dir;
  const std::string wav = dir.file("speech.wav"), raw = dir.file("speech.raw");
  ASSERT_EQ(daxtest::run("espeak-ng -w '" + wav +
                         "' 'Once upon a time a little clay fox walked across the table, "
                         "one frame at a time, until the movie was done. Then the fox took a bow, "
                         "and everybody in the classroom clapped and laughed and asked for more.'"),
            0);
  ASSERT_EQ(daxtest::run("ffmpeg -loglevel error -y -i '" + wav + "' -f f32le -ac 2 -ar 48000 '" + raw + "'"), 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
  const std::string audio = dir.path() + "/Audio";
  ASSERT_EQ(daxtest::run("mkdir -p '" + audio + "'"), 0);

  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  Sound *sound = Sound_install(doc);
  TAVSoundAPI &api = doc->sound_api;
  ASSERT_EQ(api.init_mic(api.soundreference, dir.path().c_str()), 1);
  MEDIA_AudioDevice *device = MEDIA_sdlAudioDevice();
  ASSERT_STREQ(device->driverName(device->impl), "disk");
  MEDIA_CaptureRing *ring = device->captureRing(device->impl);
  ASSERT_NE(ring, nullptr);
  const int rate = ring->rate();
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(ring->channels(), 2);

  // Speech makes the level move before anything is recorded.
  float loudest = 0;
  for (int i = 0; i < 250 && loudest < 1.0f; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loudest = std::max(loudest, api.getSoundLevel(api.soundreference));
  }
  EXPECT_GT(loudest, 1.0f);

  const int64_t from = ring->written();
  ASSERT_EQ(api.startRecording(api.soundreference), 1);
  const int64_t started = ring->written();
  // The disk driver paces itself loosely, slower on a busy machine: wait for 2 s of input.
  for (int i = 0; i < 2000 && ring->written() - from < 2 * rate; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int64_t stopping = ring->written();
  ASSERT_EQ(api.stopRecording(api.soundreference), 1);
  const int64_t to = ring->written();
  const std::string name = api.getAudioPath(api.soundreference);
  EXPECT_TRUE(is_recording_name(name)) << name;
  // The recording holds what arrived between the start and the stop: no less than what
  // came between their returns, no more than what came from before the one to after the other.
  const auto ms = [&](int64_t frames) { return (double)frames * 1000 / rate; };
  EXPECT_LE(api.getDuration(api.soundreference), ms(to - from) + 1);
  EXPECT_GE(api.getDuration(api.soundreference), ms(stopping - started) - 1);
  EXPECT_GE(api.getDuration(api.soundreference), 1950);

  // Its shape is the speech's: the envelopes line up somewhere in the input.
  MEDIA_Audio in = {}, rec = {};
  ASSERT_EQ(MEDIA_readAudio(wav.c_str(), rate, 1, &in), 1);
  ASSERT_EQ(MEDIA_readAudio((audio + "/" + name).c_str(), rate, 1, &rec), 1);
  std::vector<float> inMono(in.samples, in.samples + in.frames), recMono(rec.samples, rec.samples + rec.frames);
  const std::vector<double> a = envelope(inMono, rate), b = envelope(recMono, rate);
  ASSERT_LT(b.size(), a.size());
  size_t shift = 0;
  EXPECT_GT(best_correlation(a, b, &shift), 0.95);
  EXPECT_LT(shift * 10, 3000u) << "recording started " << shift * 10 << " ms into the speech";
  MEDIA_freeAudio(&in);
  MEDIA_freeAudio(&rec);
  api.end_mic(api.soundreference);
  Sound_destroy(sound);
  free(doc);
}

}  // namespace
