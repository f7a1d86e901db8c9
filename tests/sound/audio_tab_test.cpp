// The audio tab on a real project with a scripted sound table: where a recording's track
// lands and where it leaves the playhead, the record-audio timer, muting, a microphone that
// cannot be opened, the import button, the property displays, the volume slider, and the
// level meter's and record button's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/screens.h"
#include "media/movie.h"
#include "media/writer.h"
#include "project/project.h"
#include "sound/audio.h"
#include "timeline/timeline.h"
#include "timeline/timeline_fixture.h"

namespace {

// The sound table as a test scripts it.
struct Scripted {
  int startResult = 1;
  int stopResult = 1;
  int duration = 2000;
  float level = 0;
  int starts = 0, stops = 0;
  char name[256] = "REC01.mov";
};
Scripted gRec;

int s_start(void *) { return gRec.starts++, gRec.startResult; }
int s_stop(void *) { return gRec.stops++, gRec.stopResult; }
int s_duration(void *) { return gRec.duration; }
char *s_path(void *) { return gRec.name; }
float s_level(void *) { return gRec.level; }

class AudioTab : public tltest::TimelineTest {
protected:
  void SetUp() override {
    tltest::TimelineTest::SetUp();
    gRec = Scripted();
    set_sound_startRecording(doc, s_start, nullptr);
    set_sound_stopRecording(doc, s_stop, nullptr);
    set_sound_getDuation(doc, s_duration, nullptr);
    set_sound_getAudioPath(doc, s_path, nullptr);
    set_sound_getSoundLevel(doc, s_level, nullptr);
    doc->preferences.muteWhileRecord = 0;
  }
  void TearDown() override {
    doc->preferences.muteWhileRecord = 0;
    tltest::TimelineTest::TearDown();
  }
  // A project of count frames of 100 ms with a 3 s sound file, REC01.mov, in its Audio.
  void makeProjectWithSound(int count) {
    makeProject(count, 100);
    const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=330:duration=3:sample_rate=48000 "
                            "-c:a pcm_s16le '" + folder + "/Audio/REC01.mov'";
    ASSERT_EQ(daxtest::run(cmd), 0);
    goTo(TAV_INTERFACE_AUDIO);
  }
  TAVView *audioView(TAVViewCallback callback) {
    for (TAVView *v = doc->audioView->subviews; v; v = v->next)
      if (v->callback == callback) return v;
    return nullptr;
  }
  void clickRecord() { clickAt(430 + 80, 195 + 28); }
  TAVMovie *movie() { return proj->movie->movie; }
  int trackCount() {
    int n = 0;
    for (TAVTrack *t = proj->movie->firstTrack; t; t = t->next) n++;
    return n;
  }
  // A mouse event straight to a view, x in its own units.
  void sendMouse(TAVView *view, int code, float x) {
    TAVEvent e = {};
    e.code = code;
    e.document = doc;
    e.x = x;
    e.y = 5;
    view->callback(view, &e);
  }
};

TEST_F(AudioTab, RecordingFrom1500For2000LeavesThePlayheadAt3500) {
  makeProjectWithSound(30);  // 3 s of pictures
  TAVDocument_setCurrentTime(doc, 1500);
  const int audioCount = proj->audioCount;
  clickRecord();
  ASSERT_TRUE(doc->sound_api.isRecording);
  EXPECT_EQ(doc->playback.playing, 1);
  EXPECT_EQ(proj->audioCount, audioCount + 1);
  EXPECT_EQ(doc->sound_api.startTime, 1500);
  ASSERT_EQ(doctest::countRequests(TAV_REQUEST_RECORD_AUDIO_TIMER), 1);
  clickRecord();
  EXPECT_FALSE(doc->sound_api.isRecording);
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_TRUE(doc->sound_api.recordedSound);
  ASSERT_EQ(trackCount(), 1);
  const TAVTrack *t = proj->movie->firstTrack;
  EXPECT_STREQ(t->fileName, "REC01.mov");
  EXPECT_EQ(t->startTime, 1500);
  EXPECT_EQ(t->duration, 2000);
  EXPECT_EQ(t->volume, 256);
  EXPECT_EQ(doc->timeline.currentTime, 3500);
  EXPECT_EQ(proj->modified, 1);
}

TEST_F(AudioTab, OnTheLastFrameTheRecordingStartsAt0) {
  makeProjectWithSound(10);
  TAVDocument_setCurrentTime(doc, 950);  // inside the last frame (900..1000)
  clickRecord();
  EXPECT_EQ(doc->sound_api.startTime, 0);
  clickRecord();
  ASSERT_EQ(trackCount(), 1);
  EXPECT_EQ(proj->movie->firstTrack->startTime, 0);
  EXPECT_EQ(doc->timeline.currentTime, 2000);
}

TEST_F(AudioTab, AFailedStopAddsNoTrackButMarksTheProject) {
  makeProjectWithSound(10);
  clickRecord();
  gRec.stopResult = 0;
  proj->modified = 0;
  clickRecord();
  EXPECT_FALSE(doc->sound_api.isRecording);
  EXPECT_EQ(trackCount(), 0);
  EXPECT_EQ(proj->modified, 1);
}

TEST_F(AudioTab, NoMicrophoneGivesAnAlertAndNoRecordingState) {
  makeProjectWithSound(10);
  gRec.startResult = 0;
  clickRecord();
  EXPECT_FALSE(doc->sound_api.isRecording);
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_RECORD_AUDIO_TIMER), 0);
  ASSERT_EQ(doctest::countRequests(TAV_REQUEST_ALERT_WARNING), 1);
  for (const doctest::Request &r : doctest::gRequests)
    if (r.code == TAV_REQUEST_ALERT_WARNING) EXPECT_NE(r.text.find("microphone"), std::string::npos) << r.text;
  // The next click tries to start again rather than stop.
  gRec.startResult = 1;
  clickRecord();
  EXPECT_TRUE(doc->sound_api.isRecording);
}

TEST_F(AudioTab, TheTimerTickMovesThePlayheadReadsTheLevelAndBlinksAtOneHertz) {
  makeProjectWithSound(30);
  clickRecord();
  gRec.level = 77.0f;
  std::vector<int> looks;  // 1 while the record button shows its pressed look
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(TAVDocument_recordAudio_tick(doc), 1);
    looks.push_back(doc->sound_api.flasher % 50 > 24);
  }
  EXPECT_EQ(doc->sound_api.soundLevel, 77.0f);
  EXPECT_EQ(doc->sound_api.flasher, 100u);
  // 50 ticks a second: two full blinks, half a second each way.
  int changes = 0;
  for (size_t i = 1; i < looks.size(); i++) changes += looks[i] != looks[i - 1];
  EXPECT_EQ(changes, 4);
  clickRecord();
  EXPECT_EQ(TAVDocument_recordAudio_tick(doc), 0);
}

TEST_F(AudioTab, MuteWhileRecordGivesTheVolumeBackAfterwards) {
  makeProjectWithSound(10);
  TAVMovie_setVolume(movie(), 200);
  doc->preferences.muteWhileRecord = 1;
  clickRecord();
  EXPECT_EQ(TAVMovie_volume(movie()), 0);
  clickRecord();
  EXPECT_EQ(TAVMovie_volume(movie()), 200);
  // Ended by another control: the timer's last tick gives it back.
  clickRecord();
  EXPECT_EQ(TAVMovie_volume(movie()), 0);
  doc->sound_api.isRecording = false;
  EXPECT_EQ(TAVDocument_recordAudio_tick(doc), 0);
  EXPECT_EQ(TAVMovie_volume(movie()), 200);
  // Off: the movie keeps its sound.
  doc->preferences.muteWhileRecord = 0;
  TAVDocument_stopPlayback(doc);
  clickRecord();
  EXPECT_EQ(TAVMovie_volume(movie()), 200);
}

TEST_F(AudioTab, ImportEndsTheRecordingWithoutATrack) {
  makeProjectWithSound(10);
  clickRecord();
  ASSERT_TRUE(doc->sound_api.isRecording);
  clickAt(650 + 55, 195 + 27);
  EXPECT_FALSE(doc->sound_api.isRecording);
  EXPECT_EQ(doc->playback.playing, 0);
  EXPECT_EQ(gRec.stops, 1);
  EXPECT_EQ(trackCount(), 0);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_IMPORT_AUDIO), 1);
}

TEST_F(AudioTab, DisplaysShowTheFirstSelectedTrackOrADash) {
  makeProjectWithSound(10);
  char text[64];
  for (int which = 0; which < 3; which++) {
    TAV_audioTrackProperty(doc, which, text, sizeof text);
    EXPECT_STREQ(text, "-");
  }
  TAVProject_appendAudioTrack(proj, "REC01.mov", 0, 1250.0f, 2500.0f, 256, 0, 0);
  TAVTrack *t = proj->movie->firstTrack;
  ASSERT_NE(t, nullptr);
  t->selected = 1;
  TAV_audioTrackProperty(doc, 0, text, sizeof text);
  EXPECT_EQ(std::string(text), std::to_string(t->trackID));
  EXPECT_NE(t->trackID, 0);
  TAV_audioTrackProperty(doc, 1, text, sizeof text);
  EXPECT_STREQ(text, "1.250");
  TAV_audioTrackProperty(doc, 2, text, sizeof text);
  EXPECT_STREQ(text, "2.500");
}

struct VolumeCase {
  const char *name;
  int code;
  float x;
  int volume;
};
void PrintTo(const VolumeCase &c, std::ostream *os) { *os << c.name; }

const VolumeCase kVolumes[] = {
    {"PressAt54IsHalf", TAV_EVENT_MOUSE_DOWN, 54, 128},
    {"PressAtTheEndIsFull", TAV_EVENT_MOUSE_DOWN, 108, 256},
    {"PressBeyondTheEndIsFull", TAV_EVENT_MOUSE_DOWN, 110, 256},
    {"PressAt0IsSilent", TAV_EVENT_MOUSE_DOWN, 0, 0},
    {"DragLeftOf0IsSilent", TAV_EVENT_MOUSE_DRAG, -20, 0},
    {"DragTo27IsAQuarter", TAV_EVENT_MOUSE_DRAG, 27, 64},
};

class VolumeSlider : public AudioTab, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeSlider, SetsOnlyTheFirstSelectedTrack) {
  makeProjectWithSound(10);
  TAVProject_appendAudioTrack(proj, "REC01.mov", 0, 0.0f, 3000.0f, 200, 0, 0);
  TAVProject_appendAudioTrack(proj, "REC01.mov", 0, 0.0f, 3000.0f, 200, 0, 0);
  TAVTrack *first = proj->movie->firstTrack, *second = first->next;
  ASSERT_NE(second, nullptr);
  first->selected = second->selected = 1;
  TAVView *slider = audioView(AudioTrackVolumeControlCallback);
  ASSERT_NE(slider, nullptr);
  doc->rootView->mouseView = slider;  // the press began on the slider
  proj->modified = 0;
  sendMouse(slider, GetParam().code, GetParam().x);
  doc->rootView->mouseView = nullptr;
  EXPECT_EQ(first->volume, GetParam().volume);
  EXPECT_EQ(second->volume, 200);
  EXPECT_EQ(proj->modified, 1);
  TAVMovieTrack *mt = TAVMovie_findTrack(movie(), (uint32_t)first->trackID);
  ASSERT_NE(mt, nullptr);
  EXPECT_EQ(TAVMovieTrack_volume(mt), GetParam().volume);
}

INSTANTIATE_TEST_SUITE_P(Presses, VolumeSlider, ::testing::ValuesIn(kVolumes),
                         [](const ::testing::TestParamInfo<VolumeCase> &i) { return std::string(i.param.name); });

TEST_F(AudioTab, TheSliderDoesNothingWithoutASelectedTrack) {
  makeProjectWithSound(10);
  TAVProject_appendAudioTrack(proj, "REC01.mov", 0, 0.0f, 3000.0f, 200, 0, 0);
  proj->modified = 0;
  sendMouse(audioView(AudioTrackVolumeControlCallback), TAV_EVENT_MOUSE_DOWN, 54);
  EXPECT_EQ(proj->movie->firstTrack->volume, 200);
  EXPECT_EQ(proj->modified, 0);
}

// Columns of the meter's middle row (the meter is 430, 459, 340 x 50) that show the lit
// picture: left of the lit end they match the full bar, right of it the dark one. Returns
// the columns that match neither as their side says, for a lit width of width.
int misplacedColumns(const std::vector<uint8_t> &shot, const std::vector<uint8_t> &dark,
                     const std::vector<uint8_t> &full, float width) {
  int wrong = 0;
  for (int x = 430; x < 770; x++) {
    if (std::fabs(x - 430 - width) < 1.0f) continue;  // the end itself may fall either way
    const std::vector<uint8_t> &want = x - 430 < width ? full : dark;
    const size_t i = ((size_t)484 * 800 + x) * 3;
    wrong += shot[i] != want[i] || shot[i + 1] != want[i + 1] || shot[i + 2] != want[i + 2];
  }
  return wrong;
}

TEST_F(AudioTab, TheMeterLightsInProportionToTheStoredLevel) {
  makeProjectWithSound(10);
  // The level is set here as the tick would set it, and the tick says so (TAVDocument_changed).
  doc->sound_api.soundLevel = 0;
  TAVDocument_changed(doc);
  const std::vector<uint8_t> dark = drawScreen();
  doc->sound_api.soundLevel = 255;
  TAVDocument_changed(doc);
  const std::vector<uint8_t> full = drawScreen();
  ASSERT_GT(misplacedColumns(full, dark, dark, 0), 200) << "the lit bar looks like the dark one";
  // 0 dB (120) fills 120/255 of the bar; more than full scale stays inside it; no channels
  // leaves it dark.
  struct { float level, width; } cases[] = {{120, 160}, {63.75f, 85}, {1000, 340}, {-1000000, 0}, {12, 16}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.level);
    doc->sound_api.soundLevel = c.level;
    TAVDocument_changed(doc);
    EXPECT_EQ(misplacedColumns(drawScreen(), dark, full, c.width), 0);
  }
  // Drawing reads nothing: the level is what the tick stored.
  gRec.level = 200;
  doc->sound_api.soundLevel = 0;
  TAVDocument_changed(doc);
  EXPECT_EQ(misplacedColumns(drawScreen(), dark, full, 0), 0);
}

TEST_F(AudioTab, TheRecordButtonAndIndicatorLightWhileRecording) {
  makeProjectWithSound(10);
  const std::vector<uint8_t> idle = drawScreen();
  clickRecord();
  doc->rootView->hoverView = nullptr;
  const std::vector<uint8_t> lit = drawScreen();
  auto differs_in = [&](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) {
        const size_t i = ((size_t)y * 800 + x) * 3;
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
      }
    return n;
  };
  EXPECT_GT(differs_in(idle, lit, 430, 396, 340, 32), 340 * 32 / 4) << "indicator";
  EXPECT_GT(differs_in(idle, lit, 430, 195, 159, 56), 159 * 56 / 4) << "record button";
  // Half a second later the button blinks to its pressed look; the indicator stays lit.
  doc->sound_api.flasher = 30;
  const std::vector<uint8_t> blink = drawScreen();
  EXPECT_GT(differs_in(lit, blink, 430, 195, 159, 56), 0);
  EXPECT_EQ(differs_in(lit, blink, 430, 396, 340, 32), 0);
}

class Reopening : public doctest::DocumentTest {};

// The studio was killed while recording: the fragments written so far come back as a track.
TEST_F(Reopening, AnUnfinishedRecordingComesBackAsATrack) {
  const std::string folder = workspace.path() + "/Film";
  TAVDocument_newProject(doc, folder.c_str());
  ASSERT_NE(doc->project, nullptr);
  TAVDocument_save(doc, folder.c_str());
  TAVDocument_closeProject(doc);
  const std::string temp = folder + "/Audio/record_temp.mov";
  MEDIA_SoundWriter *w = MEDIA_openSoundWriter(temp.c_str(), 48000, 2);
  ASSERT_NE(w, nullptr);
  std::vector<float> block(960 * 2, 0.25f);
  for (int i = 0; i < 100; i++) ASSERT_EQ(MEDIA_soundWriterAdd(w, block.data(), 960), 1);  // 2 s
  std::string cut;  // the file as the kill left it: no end, the last fragment unwritten
  ASSERT_TRUE(daxtest::readFile(temp, cut));
  MEDIA_closeSoundWriter(w);
  ASSERT_TRUE(daxtest::writeFile(temp, cut));

  FILE *f = TAVDocument_openFile(doc, folder.c_str(), "Film.dax");
  ASSERT_NE(f, nullptr);
  TAVDocument_openProject(doc, f, folder.c_str(), "Film.dax");
  ASSERT_NE(doc->project, nullptr);
  const TAVTrack *t = doc->project->movie->firstTrack;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->next, nullptr);
  EXPECT_EQ(strlen(t->fileName), 9u) << t->fileName;
  EXPECT_EQ(t->startTime, 0);
  EXPECT_GE(t->duration, 1500);
  EXPECT_LE(t->duration, 2000);
  EXPECT_NE(t->trackID, 0) << "the track plays from its file";
  EXPECT_FALSE(daxtest::readFile(temp, cut)) << "the temporary name is free again";
  std::string kept, saved;
  ASSERT_TRUE(daxtest::readFile(folder + "/Audio/" + t->fileName, kept));
  ASSERT_TRUE(daxtest::readFile(folder + "/Film.dax", saved));
  EXPECT_NE(saved.find(t->fileName), std::string::npos) << "the opening's save lists it";
}

}  // namespace
