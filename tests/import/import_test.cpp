// Importing pictures, movies and sound files into an open project: frames, their durations,
// where they land, grouping and selection, the sound tracks, the alerts, damaged input and
// very large pictures. Every fixture is made here, with ffmpeg or our own JPEG writer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "document/document.h"
#include "media/movie.h"
#include "media/reader.h"
#include "project/project.h"
#include "project/project_import.h"
#include "project/project_jpeg.h"
#include "project/project_ops.h"
#include "support/gl_context.h"
#include "support/test_util.h"
#include "timeline/timeline.h"

namespace {

// One call of the request handler as the tests see it. The text is filled for alerts only and the
// value for progress start and set only; other codes keep "" and 0.
struct Request {
  int code;
  std::string text;
  int value;
};

// Names beginning with a dot are left out, which also drops "." and "..". The result is sorted
// because readdir gives no fixed order and the tests compare whole lists. A folder that can't be
// opened gives an empty list.
std::vector<std::string> listFolder(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// stat follows links, so a link whose target is gone counts as absent.
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Average colour of a JPEG's rectangle, and its size.
struct Look {
  // Both stay 0 when the file can't be read or has no JPEG size, so a test's width check fails for
  // a missing or broken picture.
  int width = 0, height = 0;
  double r = 0, g = 0, b = 0;
};
// The rectangle runs from x0, y0 up to but not including x1, y1, and is clipped at the picture's
// right and bottom edges; x0 and y0 must not be negative. Callers that only want the size pass a
// rectangle of one pixel.
Look look(const std::string &path, int x0, int y0, int x1, int y1) {
  Look l;
  std::vector<uint8_t> bytes, argb;
  if (!tavjpeg::readFile(path, bytes) || !tavjpeg::pictureSize(bytes.data(), bytes.size(), &l.width, &l.height))
    return l;
  // Decoding at the picture's own size makes the rectangle's coordinates those of the stored
  // pixels.
  tavjpeg::decodeTo(bytes.data(), bytes.size(), l.width, l.height, argb);
  double n = 0;
  for (int y = y0; y < y1 && y < l.height; ++y)
    for (int x = x0; x < x1 && x < l.width; ++x) {
      // Four bytes a pixel with alpha first, so p[1] to p[3] are red, green and blue. The size_t
      // cast comes before the multiplications so that the index isn't computed in int.
      const uint8_t *p = &argb[(size_t(y) * l.width + x) * 4];
      l.r += p[1];
      l.g += p[2];
      l.b += p[3];
      ++n;
    }
  // A rectangle wholly outside the picture leaves the colours at 0 instead of dividing by zero.
  if (n > 0) {
    l.r /= n;
    l.g /= n;
    l.b /= n;
  }
  return l;
}

// Gives each test a new, empty project in a temporary folder and a separate folder for source
// files. Requests the document makes during an import come to handler(), which stores them in
// requests_ for of() to filter.
class ImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The context must exist before the project, which is told to use GL below. Without one the
    // test is skipped here, with doc_ still null.
    gl_ = std::make_unique<daxtest::GLContext>(64, 64);
    if (!gl_->ok()) GTEST_SKIP() << gl_->why();
    // Zeroed memory gives every field not set here a 0 or null start. It comes from calloc, so
    // TearDown releases it with free.
    doc_ = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    // Set before the project is made, so that requests made from then on have somewhere to go. The
    // handler is static, and the cookie is how it finds this fixture.
    doc_->request.proc = &ImportTest::handler;
    doc_->request.cookie = this;
    doc_->timelineScale.percentVisible = 1.0f;
    ComputeCurrentResolution(W, H);
    TAVProject_setUseGL(1);
    folder_ = tmp_.path() + "/Garden";
    TAVDocument_newProject(doc_, folder_.c_str());
    ASSERT_NE(doc_->project, nullptr);
    // Repeated after the project is made, so that the tests start at 160 x 120 whatever its
    // creation did to the resolution.
    ComputeCurrentResolution(W, H);
    // Drops what creating the project requested; the tests count the requests of the import alone.
    requests_.clear();
    // A sibling of the project folder, so fixtures made here count as files from outside it.
    src_ = tmp_.path() + "/outside";
    mkdir(src_.c_str(), 0755);
  }
  // Runs after a skipped SetUp too, when doc_ is null. The project is closed while the GL context
  // and the temporary folder still exist, since members are destroyed only after this.
  void TearDown() override {
    if (doc_) {
      TAVDocument_closeProject(doc_);
      free(doc_);
    }
  }
  // The code decides what data points to: a string for alerts, an int for progress start and set.
  // It is read only for those codes, and the string is copied so that it outlives the call.
  static void handler(TAVDocument *, int code, void *data, void *cookie) {
    auto *self = (ImportTest *)cookie;
    Request r{code, "", 0};
    if (code == TAV_REQUEST_ALERT_WARNING || code == TAV_REQUEST_ALERT_INFO)
      r.text = (const char *)data;
    else if (data && (code == TAV_REQUEST_PROGRESS_START || code == TAV_REQUEST_PROGRESS_SET))
      r.value = *(int *)data;
    self->requests_.push_back(r);
  }
  // Keeps the order of arrival, so back() of the result is the latest request.
  std::vector<Request> of(int code) const {
    std::vector<Request> v;
    for (auto &r : requests_)
      if (r.code == code) v.push_back(r);
    return v;
  }

  // ---- fixtures ----
  std::string jpeg(const std::string &name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> argb(size_t(w) * h * 4), out;
    // Every pixel is opaque and of the same colour, so any rectangle of the picture averages to
    // about r, g, b.
    for (size_t i = 0; i < argb.size(); i += 4) {
      argb[i] = 255;
      argb[i + 1] = r;
      argb[i + 2] = g;
      argb[i + 3] = b;
    }
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    // JPEG is lossy, so tests compare the colours with a tolerance.
    EXPECT_TRUE(tavjpeg::encode(argb.data(), w, h, 90, out));
    std::string path = src_ + "/" + name;
    EXPECT_TRUE(daxtest::writeFile(path, std::string(out.begin(), out.end())));
    return path;
  }
  // The arguments come before the output path, and ffmpeg picks the format from the extension in
  // name. The path is quoted for the shell, and a failing command is printed whole.
  std::string ffmpeg(const std::string &name, const std::string &args) {
    std::string path = src_ + "/" + name;
    std::string cmd = "ffmpeg -nostdin -v error -y " + args + " '" + path + "'";
    EXPECT_EQ(daxtest::run(cmd), 0) << cmd;
    return path;
  }
  // A counter picture that changes every frame, at rate fps for seconds.
  std::string movie(const std::string &name, double fps, double seconds, bool sound = false,
                    const std::string &extra = "") {
    char args[512];
    // The temporary string behind c_str() lives until the end of the whole snprintf call, so its
    // pointer is still valid there. The movie has fps times seconds frames: 25 and 2 give 50. The
    // extra options stand last before the output file, so they apply to the output.
    snprintf(args, sizeof args, "-f lavfi -i testsrc=size=160x120:rate=%g:duration=%g %s -pix_fmt yuv420p %s",
             fps, seconds,
             sound ? ("-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) + " -c:a aac")
                         .c_str()
                   : "",
             extra.c_str());
    return ffmpeg(name, args);
  }

  // ---- project state ----
  std::vector<TAVFrame *> frames() const {
    // Walks the first clip only, in playing order. The pointers belong to the project and are dead
    // once it is closed, so tests call this again after each import.
    std::vector<TAVFrame *> v;
    for (TAVFrame *f = doc_->project->firstClip->firstFrame; f; f = f->next) v.push_back(f);
    return v;
  }
  // Like frames(), this returns the project's own objects, not copies; fetch them again after
  // closing or reopening.
  std::vector<TAVTrack *> tracks() const {
    std::vector<TAVTrack *> v;
    for (TAVTrack *t = doc_->project->movie->firstTrack; t; t = t->next) v.push_back(t);
    return v;
  }
  std::string images() const { return folder_ + "/Images/"; }
  std::string audio() const { return folder_ + "/Audio/"; }
  // Frames already in the project before an import, each its own colour.
  void seedFrames(int n) {
    // Each seed lasts 100 ms, so n of them make n * 100 ms. Green rises by 40 a frame, which stays
    // within a byte up to i = 6.
    for (int i = 0; i < n; ++i) {
      std::string f = "Seed" + std::to_string(i) + ".jpg";
      std::string p = jpeg(f, W, H, 200, uint8_t(i * 40), 0);
      // The picture is moved, not copied, so Images holds just the seeds before an import.
      ASSERT_EQ(rename(p.c_str(), (images() + f).c_str()), 0);
      // The index i - 1 puts each frame after the one before it, with -1 for the first. Seeding
      // leaves the project's imageCount alone, so tests can expect it to count imported frames
      // only.
      TAVProject_appendFrame(doc_->project, 100, 0, f.c_str(), f.c_str(), "", 0, nullptr, nullptr, "", 0,
                             i - 1, nullptr);
    }
  }

  // The same size as the pictures movie() makes, so those fill the frame without bars.
  static constexpr int W = 160, H = 120;
  // Declared first and so destroyed last, after the GL context.
  daxtest::TempDir tmp_;
  std::unique_ptr<daxtest::GLContext> gl_;
  TAVDocument *doc_ = nullptr;
  std::string folder_, src_;
  std::vector<Request> requests_;
};

// Compared with the whole alert, so a change of the importer's wording has to be made here too.
const char *kSoundOnly =
    "The file doesn't seem to be a movie or image. Please try the audio importer in the audio tab.";

TEST_F(ImportTest, OneJpegIntoAnEmptyProject) {
  // Scaled by a half to 160 x 100, the picture leaves black bars of 10 rows above and below in the
  // 120-row frame. The rectangle looked at later, columns 40 to 119 and rows 30 to 89, stays clear
  // of them.
  std::string in = jpeg("holiday.jpg", 320, 200, 10, 120, 250);
  EXPECT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]->visibleTime, 100);
  EXPECT_EQ(f[0]->clip_id, 0);
  EXPECT_EQ(doc_->project->clipCount, 1) << "a single frame is not grouped";
  EXPECT_EQ(doc_->timeline.selectionStart, 0);
  EXPECT_EQ(doc_->timeline.selectionRange, 1);
  EXPECT_EQ(doc_->playback.currentFrame, f[0]);
  EXPECT_EQ(doc_->project->modified, 1);
  EXPECT_EQ(doc_->project->imageCount, 1);
  // Named by the time in hex and the image counter; both names the same new file.
  EXPECT_TRUE(std::regex_match(f[0]->fileName, std::regex("Image[0-9a-f]{4,}1\\.jpg"))) << f[0]->fileName;
  EXPECT_STREQ(f[0]->origFileName, f[0]->fileName);
  EXPECT_STREQ(f[0]->drawHistoryFile, "");
  EXPECT_EQ(f[0]->chromaEnable, 0);
  const float range[6] = {15, 15, 20, 20, 50, 50};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(f[0]->chromaRange[k], range[k]);
  // The picture's colour in the middle (its 16:10 shape is letterboxed in the frame).
  Look l = look(images() + f[0]->fileName, W / 4, H / 4, 3 * W / 4, 3 * H / 4);
  EXPECT_EQ(l.width, W);
  EXPECT_EQ(l.height, H);
  // The tolerance covers two lossy steps, the fixture's own encoding and the one the import
  // writes.
  EXPECT_NEAR(l.r, 10, 6);
  EXPECT_NEAR(l.g, 120, 6);
  EXPECT_NEAR(l.b, 250, 6);
  EXPECT_TRUE(of(TAV_REQUEST_PROGRESS_START).empty()) << "a still shows no progress";
  EXPECT_TRUE(of(TAV_REQUEST_ALERT_WARNING).empty());
  EXPECT_GE(f[0]->thumbIndex, 0);
}

TEST_F(ImportTest, StillLastsOneFramePeriodOfTheClip) {
  // One frame period is 1000 / 8 = 125 ms, against the 100 ms that a still gets in an untouched
  // project.
  doc_->project->firstClip->framerate = 8;
  std::string in = jpeg("a.jpg", 64, 48, 0, 0, 0);
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  EXPECT_EQ(frames()[0]->visibleTime, 125);
}

// A movie at 25 fps goes after the selection as one group of 40 ms frames.
TEST_F(ImportTest, MovieLandsAfterTheSelectionAsAGroup) {
  seedFrames(3);
  doc_->timeline.selectionStart = 1;
  doc_->timeline.selectionRange = 1;
  std::string in = movie("walk.mp4", 25, 2);
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  // 3 seeds and 25 * 2 = 50 movie frames. The selection was frame 1, so the movie takes indices 2
  // to 51 and the last seed moves from 2 to 52.
  ASSERT_EQ(f.size(), 53u);
  EXPECT_STREQ(f[0]->fileName, "Seed0.jpg");
  EXPECT_STREQ(f[1]->fileName, "Seed1.jpg");
  EXPECT_STREQ(f[52]->fileName, "Seed2.jpg");
  std::set<std::string> names;
  for (int i = 2; i < 52; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f[i]->visibleTime, 40);
    EXPECT_NE(f[i]->clip_id, 0);
    EXPECT_EQ(f[i]->clip_id, f[2]->clip_id);
    names.insert(f[i]->fileName);
    EXPECT_TRUE(exists(images() + f[i]->fileName));
  }
  // A set drops duplicates, so 50 names mean that no two frames share a picture file.
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(f[0]->clip_id, 0);
  EXPECT_EQ(f[52]->clip_id, 0);
  EXPECT_EQ(doc_->timeline.selectionStart, 2);
  EXPECT_EQ(doc_->timeline.selectionRange, 50);
  // The selection's times, which the timeline tab reads out, are those of the new group.
  EXPECT_EQ(doc_->timeline.selectionStartTime, 200);
  EXPECT_EQ(doc_->timeline.selectionDuration, 50 * 40);
  EXPECT_EQ(doc_->project->currentClip, doc_->project->firstClip);
  EXPECT_EQ(doc_->project->firstClip->runtime, 300 + 50 * 40);
  // The movie's frames only; the three seeds don't count.
  EXPECT_EQ(doc_->project->imageCount, 50);
  // The pictures follow the movie: the counter of testsrc changes between far frames.
  Look a = look(images() + f[2]->fileName, 0, 0, W, H), z = look(images() + f[51]->fileName, 0, 0, W, H);
  EXPECT_EQ(a.width, W);
  EXPECT_EQ(z.height, H);
  EXPECT_NE(std::make_tuple(int(a.r), int(a.g), int(a.b)), std::make_tuple(int(z.r), int(z.g), int(z.b)));
  // The sheet ran against the movie's duration and saw the sample times go by.
  auto start = of(TAV_REQUEST_PROGRESS_START);
  ASSERT_EQ(start.size(), 1u);
  // In milliseconds, as the 2-second movie lasts.
  EXPECT_EQ(start[0].value, 2000);
  auto set = of(TAV_REQUEST_PROGRESS_SET);
  // One report for each frame, at the frame's start time: the last is 49 * 40 = 1960, not the full
  // 2000.
  ASSERT_EQ(set.size(), 50u);
  for (size_t i = 1; i < set.size(); ++i) EXPECT_GT(set[i].value, set[i - 1].value);
  EXPECT_EQ(set.back().value, 1960);
  EXPECT_EQ(of(TAV_REQUEST_PROGRESS_STOP).size(), 1u);
  // Back at 0 once the progress that was started has been stopped.
  EXPECT_EQ(doc_->progressRequestNum, 0);
}

// The viewer moves to the first imported frame, also when the frames went in before the
// frame it was showing (whose index they changed).
TEST_F(ImportTest, ViewerShowsTheFirstImportedFrame) {
  seedFrames(3);
  // Moves the viewer to the last seed, index 2, so that the import at index 1 pushes the shown
  // frame along.
  FrameControl(doc_, 1, 2);
  ASSERT_EQ(doc_->playback.currentFrameNumber, 2);
  TAVFrame *wasShown = doc_->playback.currentFrame;
  // Cleared so that the check at the end sees what the import puts there.
  doc_->onionSkinning.currentFrame = nullptr;
  doc_->timeline.selectionStart = 0;
  doc_->timeline.selectionRange = 1;
  std::string in = movie("short.mp4", 5, 1);
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  // 3 seeds and 5 movie frames. Those went in at index 1, so the frame that was shown at 2 is now
  // at 7.
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[7], wasShown);
  EXPECT_EQ(doc_->timeline.selectionStart, 1);
  EXPECT_EQ(doc_->playback.currentFrameNumber, 1);
  EXPECT_EQ(doc_->playback.currentFrame, f[1]);
  // The start of frame 1, after one seed of 100 ms.
  EXPECT_EQ(doc_->timeline.currentTime, 100);
  // With no onion-skin frame before, it takes the frame that was current.
  EXPECT_EQ(doc_->onionSkinning.currentFrame, wasShown);
}

struct RateCase {
  // Serves as the file name and as the test's name, and gtest allows only letters, digits and
  // underscores in the latter.
  const char *name;
  double fps, seconds;
  size_t frames;
  int visibleTime;
};
// Inherits SetUp and the fixtures, so each rate runs in a new project of its own.
class ImportRateTest : public ImportTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ImportRateTest, FrameDurationFollowsTheSamples) {
  const RateCase &c = GetParam();
  std::string in = movie(std::string(c.name) + ".mp4", c.fps, c.seconds);
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  ASSERT_EQ(f.size(), c.frames);
  for (auto *fr : f) EXPECT_EQ(fr->visibleTime, c.visibleTime);
  EXPECT_EQ(doc_->timeline.selectionStart, 0);
  EXPECT_EQ(doc_->timeline.selectionRange, (int)c.frames);
}

// The expected count is fps * seconds, for example 0.5 * 6 = 3. The expected time is 1000 / fps
// held between 33 and 1000 ms: 5 fps gives 200 as it is, while 0.5 and 50 fps meet the two limits.
const RateCase kRates[] = {
    {"five", 5, 2, 10, 200},
    {"twoSecondSamples", 0.5, 6, 3, 1000},  // 2000 ms each, held at the longest a frame lasts
    {"fifty", 50, 0.4, 20, 33},             // 20 ms each, raised to the shortest
};
INSTANTIATE_TEST_SUITE_P(Rates, ImportRateTest, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateCase> &i) { return std::string(i.param.name); });

TEST_F(ImportTest, SoundOnlyFileGivesTheAlertAndAddsNothing) {
  seedFrames(2);
  for (const char *name : {"voice.m4a", "voice.wav"}) {
    SCOPED_TRACE(name);
    // The alerts of the previous name would otherwise be counted again.
    requests_.clear();
    std::string in = ffmpeg(name, "-f lavfi -i sine=frequency=300:duration=1");
    EXPECT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 0);
    auto alerts = of(TAV_REQUEST_ALERT_WARNING);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, kSoundOnly);
    EXPECT_EQ(frames().size(), 2u);
    EXPECT_TRUE(tracks().empty());
    // Refusal comes without side effects: no track, no file in Audio, and the sound counter stays
    // put.
    EXPECT_TRUE(listFolder(audio()).empty());
    EXPECT_EQ(doc_->project->audioCount, 0);
  }
  EXPECT_EQ(listFolder(images()).size(), 2u);
}

TEST_F(ImportTest, UnreadableFileGivesTheAlertAndChangesNothing) {
  seedFrames(1);
  std::string junk = src_ + "/notes.mov";
  std::string bytes(4096, '\0');
  // A fixed pattern, so the junk is the same in every run. This file exists but holds no movie,
  // while the other path names no file at all; both must end in the same alert.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 3);
  ASSERT_TRUE(daxtest::writeFile(junk, bytes));
  const std::string missing = src_ + "/gone.mp4";
  for (const std::string &in : {junk, missing}) {
    SCOPED_TRACE(in);
    requests_.clear();
    // Seeding may have marked the project as changed; cleared so that the check below speaks of
    // the import.
    doc_->project->modified = 0;
    EXPECT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 0);
    auto alerts = of(TAV_REQUEST_ALERT_WARNING);
    ASSERT_EQ(alerts.size(), 1u);
    // rfind with position 0 can match only at the very start, so this asks whether the alert
    // begins with the text. What stands between the two checked pieces is left open.
    EXPECT_EQ(alerts[0].text.rfind("The file doesn't seem to be a supported movie or image format. Please check ", 0), 0u);
    EXPECT_NE(alerts[0].text.find(" for recommended file types."), std::string::npos);
    EXPECT_EQ(frames().size(), 1u);
    EXPECT_EQ(doc_->project->modified, 0);
    EXPECT_EQ(doc_->project->imageCount, 0);
  }
}

TEST_F(ImportTest, MovieWithSoundAlsoMakesAnAudioTrack) {
  doc_->timeline.currentTime = 0;
  std::string in = movie("band.mov", 10, 2, true);
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  EXPECT_EQ(frames().size(), 20u);
  ASSERT_TRUE(exists(audio() + "Audio00000.mov"));
  EXPECT_EQ(listFolder(audio()), std::vector<std::string>{"Audio00000.mov"}) << "used in place, not copied";
  auto t = tracks();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_STREQ(t[0]->fileName, "Audio00000.mov");
  EXPECT_EQ(t[0]->startTime, 0);
  // The sound is stored in whole AAC packets of 1024 samples, about 23 ms each at 44.1 kHz, so its
  // length isn't exactly the movie's.
  EXPECT_NEAR(t[0]->duration, 2000, 60);
  EXPECT_EQ(t[0]->volume, 256);
  EXPECT_NE(t[0]->trackID, 0);
  // The written file is sound only, and as long as the movie's sound.
  MEDIA_MovieReader *r = MEDIA_openMovie((audio() + "Audio00000.mov").c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(MEDIA_movieHasVideo(r));
  EXPECT_EQ(MEDIA_movieSoundTrackCount(r), 1);
  MEDIA_closeMovie(r);
  EXPECT_NEAR(MEDIA_audioFileDuration((audio() + "Audio00000.mov").c_str()), 2000, 60);
}

// The sound counter goes back on undo: a sound kept under the next name, or a link planted
// there, is passed over, never truncated or written through.
TEST_F(ImportTest, MovieSoundNeverWritesOverAFileInAudio) {
  doc_->timeline.currentTime = 0;
  const std::string kept = "a sound kept for redo";
  // Takes the first name the sound counter would give; the link below takes the second, so the
  // import has to settle on Audio00002.mov.
  ASSERT_TRUE(daxtest::writeFile(audio() + "Audio00000.mov", kept));
  const std::string outside = tmp_.path() + "/outside.txt";
  ASSERT_TRUE(daxtest::writeFile(outside, "not the project's"));
  // The link has a real target, so opening this name for writing in the ordinary way would change
  // outside.txt.
  ASSERT_EQ(symlink(outside.c_str(), (audio() + "Audio00001.mov").c_str()), 0);
  std::string in = movie("band.mov", 10, 2, true);
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto t = tracks();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_STREQ(t[0]->fileName, "Audio00002.mov");
  EXPECT_GT(doc_->project->audioCount, 2);  // the next sound starts past the taken names
  // The new file holds the movie's full sound, so passing over the names lost nothing.
  EXPECT_NEAR(MEDIA_audioFileDuration((audio() + "Audio00002.mov").c_str()), 2000, 60);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(audio() + "Audio00000.mov", bytes));
  EXPECT_TRUE(bytes == kept) << "the kept sound was written over";
  ASSERT_TRUE(daxtest::readFile(outside, bytes));
  EXPECT_TRUE(bytes == "not the project's") << "written through the link";
}

// The movie lands after the selected frame; its sound starts with its first picture, not at
// the playhead, which stands at the start of the selected frame.
TEST_F(ImportTest, MovieSoundStartsWithItsFirstPicture) {
  // A selection in the middle, at the first frame and at the last. The expected start is the end
  // of the selected frame, (selected + 1) * 100: selecting frame 3 gives 400.
  struct Case {
    int seeded, selected;
    int32_t start;
  } cases[] = {{5, 3, 400}, {5, 0, 100}, {3, 2, 300}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selected);
    seedFrames(c.seeded);
    doc_->timeline.selectionStart = c.selected;
    doc_->timeline.selectionRange = 1;
    // The playhead stands at the start of the selected frame, 100 ms before the expected start, so
    // a sound placed at the playhead would fail.
    doc_->timeline.currentTime = c.selected * 100;
    std::string in = movie("tone.mov", 10, 1, true);
    ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
    auto f = frames();
    ASSERT_EQ(f.size(), size_t(c.seeded + 10));
    // Worked out again from the frames themselves, as the sum of all up to and including the
    // selected one.
    int32_t firstStart = 0;
    for (int i = 0; i <= c.selected; ++i) firstStart += f[i]->visibleTime;
    // Imported pictures are named Image..., seeds Seed..., so the first letter tells them apart.
    EXPECT_EQ(f[c.selected + 1]->fileName[0], 'I') << "the first imported frame follows the selection";
    auto t = tracks();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->startTime, c.start);
    EXPECT_EQ(t[0]->startTime, firstStart);
    // The movie's own sound track is silent until then.
    TAVMovieTrack *mt = TAVMovie_findTrack(doc_->project->movie->movie, (uint32_t)t[0]->trackID);
    ASSERT_NE(mt, nullptr);
    // One millisecond before the start there is no media, told by -1. One after it the media time
    // is 1, so the sound plays from its own beginning.
    EXPECT_EQ(TAVMovieTrack_mediaTimeAt(mt, c.start - 1), -1);
    EXPECT_EQ(TAVMovieTrack_mediaTimeAt(mt, c.start + 1), 1);
    // Unsaved, the project comes back from its journal with the sound in the same place.
    TAVDocument_closeProject(doc_);
    // The project file is named after its folder: Garden gives Garden.dax.
    const std::string name = folder_.substr(folder_.rfind('/') + 1) + ".dax";
    FILE *file = TAVDocument_openFile(doc_, folder_.c_str(), name.c_str());
    ASSERT_NE(file, nullptr);
    TAVDocument_openProject(doc_, file, folder_.c_str(), name.c_str());
    ASSERT_NE(doc_->project, nullptr);
    t = tracks();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->startTime, c.start) << "as the journal has it";
    // The next case in a new project of its own.
    TAVDocument_closeProject(doc_);
    // The start times differ between the cases, so the folder names do too. folder_ has to change
    // along with the project, because images() and audio() are built from it.
    folder_ = tmp_.path() + "/Garden" + std::to_string(c.start);
    TAVDocument_newProject(doc_, folder_.c_str());
    ASSERT_NE(doc_->project, nullptr);
    ComputeCurrentResolution(W, H);
  }
}

TEST_F(ImportTest, ThreeImagesAtOnceLandInOrder) {
  seedFrames(2);
  doc_->timeline.selectionStart = 0;
  doc_->timeline.selectionRange = 1;
  const uint8_t reds[3] = {30, 130, 230};
  std::vector<std::string> in;
  in.push_back(jpeg("c.jpg", 100, 80, reds[0], 0, 0));
  // 0x82 is 130 and, in the next picture, 0xE6 is 230: the second and third entries of reds.
  in.push_back(ffmpeg("a.png", "-f lavfi -i color=c=0x820000:s=90x70 -frames:v 1"));
  in.push_back(ffmpeg("b.bmp", "-f lavfi -i color=c=0xE60000:s=90x70 -frames:v 1"));
  // Each import leaves its own frame selected, and the next one lands after that. The selection
  // goes from 0 to 1, 2 and 3, which keeps the order given.
  for (auto &p : in) ASSERT_EQ(TAVDocument_importMovie(doc_, p.c_str()), 1) << p;
  auto f = frames();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_STREQ(f[0]->fileName, "Seed0.jpg");
  EXPECT_STREQ(f[4]->fileName, "Seed1.jpg");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Look l = look(images() + f[1 + i]->fileName, W / 4, H / 4, 3 * W / 4, 3 * H / 4);
    EXPECT_EQ(l.width, W);
    EXPECT_NEAR(l.r, reds[i], 8);
    // Separate imports of stills aren't joined into a group.
    EXPECT_EQ(f[1 + i]->clip_id, 0);
  }
  EXPECT_EQ(doc_->timeline.selectionStart, 3);
  EXPECT_EQ(doc_->timeline.selectionRange, 1);
}

// The image counter goes back on deletes and undo, so the names an import starts from may
// already be taken in Images by a picture still used or kept for redo: those are passed over
// and stay as they were, and every imported frame gets a file of its own.
TEST_F(ImportTest, AnImportNeverWritesOverAPictureInImages) {
  seedFrames(1);
  // With the counter at 3, the next numbers are 4 and 5, whose names are taken below.
  doc_->project->imageCount = 3;
  // A plain green picture, easy to tell from the movie's and compared byte for byte at the end.
  const std::string keptBytes = [&] {
    std::string bytes;
    EXPECT_TRUE(daxtest::readFile(jpeg("kept.jpg", W, H, 0, 250, 0), bytes));
    return bytes;
  }();
  std::vector<std::string> taken;
  // The file names hold the time in hex, so names are taken for this second and the two after it.
  // With two numbers each, that makes six files.
  const long now = (long)time(nullptr);
  for (long t = now; t <= now + 2; t++)  // whichever second the import falls in
    for (int number : {4, 5}) {          // the first two numbers it would otherwise take
      char name[64];
      snprintf(name, sizeof name, "Image%04lx%d.jpg", t, number);
      taken.push_back(name);
      ASSERT_TRUE(daxtest::writeFile(images() + name, keptBytes));
    }
  doc_->timeline.selectionStart = 0;
  doc_->timeline.selectionRange = 1;
  std::string in = movie("short.mp4", 5, 1);
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  ASSERT_EQ(f.size(), 6u);
  // 3 + 5: the counter rises by the frames imported, and the names passed over add nothing to it.
  EXPECT_EQ(doc_->project->imageCount, 8);
  std::set<std::string> names;
  for (int i = 1; i < 6; ++i) {
    SCOPED_TRACE(i);
    names.insert(f[i]->fileName);
    EXPECT_STREQ(f[i]->origFileName, f[i]->fileName);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), std::string(f[i]->fileName)), 0);
    // The movie's own picture, not the green one kept under a taken name.
    Look l = look(images() + f[i]->fileName, 0, 0, W, H);
    EXPECT_EQ(l.width, W);
    EXPECT_EQ(l.height, H);
    // The kept picture averages about 0, 250, 0; a frame that shows this would be using a taken
    // file.
    EXPECT_FALSE(l.g > 200 && l.r < 40 && l.b < 40) << f[i]->fileName;
  }
  EXPECT_EQ(names.size(), 5u);
  for (const std::string &name : taken) {
    SCOPED_TRACE(name);
    std::string bytes;
    ASSERT_TRUE(daxtest::readFile(images() + name, bytes));
    EXPECT_TRUE(bytes == keptBytes);
  }
}

// Alpha is flattened onto black: the colour hidden under transparent pixels never shows.
TEST_F(ImportTest, TransparentPngAtTheCaptureResolution) {
  // Replaces the 160 x 120 of SetUp for this test, so the stored picture must be 640 x 480.
  ComputeCurrentResolution(640, 480);
  // The left 150 of 300 columns are pure green with alpha 0, the right ones opaque red. Ignoring
  // alpha would turn the left half green.
  std::string in = ffmpeg("logo.png",
                          "-f lavfi -i color=c=black:s=300x200,format=rgba "
                          "-vf \"geq=r='if(lt(X,150),0,255)':g='if(lt(X,150),255,0)':b=0:a='if(lt(X,150),0,255)'\" "
                          "-frames:v 1");
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  ASSERT_EQ(f.size(), 1u);
  // Enlarged to 640 wide, the seam is at column 320. Both rectangles stop 20 columns short of it,
  // so blur at the seam stays out of the averages.
  Look left = look(images() + f[0]->fileName, 20, 20, 300, 460);
  Look right = look(images() + f[0]->fileName, 340, 20, 620, 460);
  EXPECT_EQ(left.width, 640);
  EXPECT_EQ(left.height, 480);
  EXPECT_LT(left.g, 12);
  EXPECT_LT(left.r + left.b, 24);
  // The picture becomes about 427 rows high, so the 440 rows looked at include some 13 rows of
  // black bar. Pure red then averages about 247, just above the limit.
  EXPECT_GT(right.r, 240);
  EXPECT_LT(right.g, 12);
}

// On Linux this is in kilobytes. It is the highest use so far and never falls, so the difference
// of two readings is growth beyond the earlier peak. RUSAGE_SELF leaves child processes out.
long peakKb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(ImportTest, HugeJpegImportsAtTheCaptureResolution) {
  ComputeCurrentResolution(640, 480);
  // 108 million pixels, which would take 432 million bytes, about 412 MiB, as RGBA.
  std::string in = ffmpeg("poster.jpg", "-f lavfi -i color=c=0x3050D0:s=12000x9000 -frames:v 1 -q:v 5");
  // Read after the fixture is made, so only the import lies between the two readings.
  const long before = peakKb();
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  const long grown = peakKb() - before;
  auto f = frames();
  ASSERT_EQ(f.size(), 1u);
  Look l = look(images() + f[0]->fileName, 0, 0, 640, 480);
  EXPECT_EQ(l.width, 640);
  EXPECT_EQ(l.height, 480);
  EXPECT_NEAR(l.b, 0xD0, 8);
  EXPECT_NEAR(l.r, 0x30, 8);
  // Bounded by a few copies of the decoded picture, never by the frame count or full RGBA.
  EXPECT_LT(grown, 700L * 1024) << "peak grew by " << grown << " kB";
  std::printf("peak memory grew by %ld kB\n", grown);
}

// A damaged movie keeps what could be read before the damage.
TEST_F(ImportTest, TruncatedMp4KeepsTheFramesBeforeTheDamage) {
  // faststart puts the movie's index at the front, so it survives losing the second half of the
  // file. A key frame every 5 frames lets decoding start afresh often.
  std::string in = movie("cut.mp4", 25, 2, false, "-movflags +faststart -g 5 -c:v libx264");
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(in, bytes));
  ASSERT_TRUE(daxtest::writeFile(in, bytes.substr(0, bytes.size() / 2)));
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  std::printf("kept %zu of 50 frames\n", f.size());
  // Bounds and not an exact count, because how many frames fit in half the bytes depends on the
  // encoder.
  EXPECT_GE(f.size(), 5u);
  EXPECT_LT(f.size(), 50u);
  EXPECT_EQ(doc_->timeline.selectionRange, (int)f.size());
  for (auto *fr : f) {
    // A shortened movie keeps its timing: the frames that remain still last 1000 / 25 = 40 ms.
    EXPECT_EQ(fr->visibleTime, 40);
    EXPECT_EQ(look(images() + fr->fileName, 0, 0, W, H).width, W);
  }
  // As many files as frames, so nothing was written for a frame that didn't make it in.
  EXPECT_EQ(listFolder(images()).size(), f.size()) << "no stray pictures beyond the damage";
}

// Garbage over the middle of the picture data: whatever decodes comes in, nothing crashes.
TEST_F(ImportTest, CorruptMp4ImportsWhatDecodes) {
  std::string in = movie("noise.mp4", 25, 2, false, "-movflags +faststart -g 5 -c:v libx264");
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(in, bytes));
  // Overwrites the bytes from 40% to 60% of the file with a fixed pattern. The length stays the
  // same, so the index at the front still points to the right places for the rest.
  for (size_t i = bytes.size() * 4 / 10; i < bytes.size() * 6 / 10; ++i) bytes[i] = char((i * 2654435761u) >> 13);
  ASSERT_TRUE(daxtest::writeFile(in, bytes));
  ASSERT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 1);
  auto f = frames();
  std::printf("kept %zu of 50 frames\n", f.size());
  EXPECT_GE(f.size(), 10u) << "the frames before the damage are kept";
  EXPECT_LE(f.size(), 50u);
  for (auto *fr : f) EXPECT_EQ(look(images() + fr->fileName, 0, 0, W, H).width, W);
  // One picture file for each frame here too, whatever the decoder made of the damage.
  EXPECT_EQ(listFolder(images()).size(), f.size());
}

TEST_F(ImportTest, TruncatedMovieWithoutItsIndexIsUnreadable) {
  seedFrames(1);
  // Without faststart ffmpeg writes the index at the end, so cutting the file in half removes it
  // and no frame can be found.
  std::string in = movie("cut.mp4", 25, 2);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(in, bytes));
  ASSERT_TRUE(daxtest::writeFile(in, bytes.substr(0, bytes.size() / 2)));
  EXPECT_EQ(TAVDocument_importMovie(doc_, in.c_str()), 0);
  ASSERT_EQ(of(TAV_REQUEST_ALERT_WARNING).size(), 1u);
  EXPECT_EQ(frames().size(), 1u);
}

// ---- the audio importer ----

TEST_F(ImportTest, AudioFromOutsideIsCopiedIntoTheProject) {
  seedFrames(4);  // 400 ms of frames
  doc_->timeline.currentTime = 300;
  doc_->timelineScale.percentVisible = 0.5f;
  std::string in = ffmpeg("theme.wav", "-f lavfi -i sine=frequency=500:duration=1.5");
  EXPECT_EQ(TAVDocument_importAudio(doc_, in.c_str()), 1);
  auto names = listFolder(audio());
  ASSERT_EQ(names.size(), 1u);
  // The copy gets a longer name than the Audio00000.mov kind given to a movie's sound.
  EXPECT_TRUE(std::regex_match(names[0], std::regex("Audio[0-9a-f]{8}1[0-9]+\\.mov"))) << names[0];
  auto t = tracks();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->fileName, names[0]);
  EXPECT_EQ(t[0]->startTime, 300);
  EXPECT_NEAR(t[0]->duration, 1500, 30);
  EXPECT_EQ(t[0]->backgroundFlag, 0);
  EXPECT_EQ(t[0]->volume, 256);
  // Half of the 400 ms of frames is 200 ms. The visible part then runs from 100 to 300, ending at
  // the playhead.
  EXPECT_EQ(doc_->timeline.visibleTimeRange, 200);
  EXPECT_EQ(doc_->timeline.visibleTimeStart, 100);
  EXPECT_EQ(doc_->project->modified, 1);
  EXPECT_TRUE(exists(in)) << "the user's file stays where it was";
  EXPECT_NEAR(MEDIA_audioFileDuration((audio() + names[0]).c_str()), 1500, 30);
}

TEST_F(ImportTest, AudioAlreadyInTheProjectIsUsedInPlace) {
  std::string in = ffmpeg("take.wav", "-f lavfi -i sine=frequency=500:duration=1");
  std::string inside = audio() + "take.wav";
  // Moved into the project's Audio folder, so the path handed to the importer lies inside the
  // project.
  ASSERT_EQ(rename(in.c_str(), inside.c_str()), 0);
  doc_->timeline.currentTime = 0;
  EXPECT_EQ(TAVDocument_importAudio(doc_, inside.c_str()), 1);
  // The folder still holds just this file, under its own name: no second copy was made.
  EXPECT_EQ(listFolder(audio()), std::vector<std::string>{"take.wav"});
  auto t = tracks();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_STREQ(t[0]->fileName, "take.wav");
  EXPECT_NEAR(t[0]->duration, 1000, 30);
  EXPECT_EQ(doc_->timeline.visibleTimeRange, 1) << "an empty project still shows a span";
  EXPECT_EQ(doc_->timeline.visibleTimeStart, 0);
}

TEST_F(ImportTest, AudioImporterRefusesPictures) {
  // A movie is refused even when it has sound. The last path names a file that is never made.
  const std::vector<std::string> refused = {
      movie("clip.mp4", 10, 1, true),  // picture and sound
      movie("silent.mp4", 10, 1),      // picture only
      jpeg("still.jpg", 32, 32, 1, 2, 3),
      src_ + "/nothing.wav",
  };
  for (auto &p : refused) {
    SCOPED_TRACE(p);
    // Making the list or an earlier round must not decide the check on this flag below.
    doc_->project->modified = 0;
    EXPECT_EQ(TAVDocument_importAudio(doc_, p.c_str()), 0);
    EXPECT_TRUE(tracks().empty());
    EXPECT_TRUE(listFolder(audio()).empty());
    EXPECT_EQ(doc_->project->modified, 0);
  }
}

}  // namespace

namespace {

// What the name handed to the audio importer can be, in a project that may come from anyone.
enum AudioSource {
  AUDIO_FOLDER_LINKED_OUT,  // the project's Audio folder is a link to a folder outside
  NAME_LINKS_OUT,           // Audio/x.wav links to a file outside
  // Audio/x.wav links to a path where there is no file.
  NAME_DANGLING,
  // Audio/x.wav itself is a FIFO. An ordinary open for reading would wait for a writer that never
  // comes, hence the time check in the test.
  NAME_FIFO,
  OUTSIDE_FIFO,             // the user picked a FIFO outside the project
  NAME_LINKS_INSIDE,        // Audio/x.wav links to a file elsewhere in the project
  OUTSIDE_FILE,
};
// The text names the case in a failure, the kind selects what the test sets up, and the flag says
// whether the import must succeed.
struct AudioSourceCase {
  const char *what;
  AudioSource kind;
  bool imported;
};
const AudioSourceCase kAudioSources[] = {
    {"Audio folder linked outside", AUDIO_FOLDER_LINKED_OUT, false},
    {"name links outside", NAME_LINKS_OUT, false},
    {"dangling link", NAME_DANGLING, false},
    {"FIFO in the project", NAME_FIFO, false},
    {"FIFO outside", OUTSIDE_FIFO, false},
    {"link to a file inside", NAME_LINKS_INSIDE, true},
    {"plain file outside", OUTSIDE_FILE, true},
};

using daxtest::md5;

}  // namespace

TEST_F(ImportTest, AudioImporterReadsAndWritesOnlyRegularFilesOfTheProject) {
  const std::string take = ffmpeg("take.wav", "-f lavfi -i sine=frequency=500:duration=0.5");
  // Taken before any case runs, so a write through one of the links shows up as a changed sum.
  const std::string takeSum = md5(take);
  const std::string outsideAudio = tmp_.path() + "/outsideAudio";
  mkdir(outsideAudio.c_str(), 0755);
  const std::string audioDir = folder_ + "/Audio";
  for (const AudioSourceCase &c : kAudioSources) {
    SCOPED_TRACE(c.what);
    std::string path = audio() + "x.wav";
    switch (c.kind) {
      case AUDIO_FOLDER_LINKED_OUT:
        // rmdir removes only an empty folder, which Audio is at the start and after each case's
        // cleanup.
        ASSERT_EQ(rmdir(audioDir.c_str()), 0);
        ASSERT_EQ(symlink(outsideAudio.c_str(), audioDir.c_str()), 0);
        // A good file that would be accepted otherwise; here its copy would go through the link
        // into outsideAudio.
        path = take;
        break;
      case NAME_LINKS_OUT:
        ASSERT_EQ(symlink(take.c_str(), path.c_str()), 0);
        break;
      case NAME_DANGLING:
        ASSERT_EQ(symlink((src_ + "/nothing.wav").c_str(), path.c_str()), 0);
        break;
      case NAME_FIFO:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
      case OUTSIDE_FIFO:
        path = src_ + "/pipe.wav";
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
      case NAME_LINKS_INSIDE:
        ASSERT_EQ(daxtest::run("cp '" + take + "' '" + folder_ + "/Data/inside.wav'"), 0);
        // A relative link is resolved from the folder it stands in, so from Audio this leads to
        // Data in the same project.
        ASSERT_EQ(symlink("../Data/inside.wav", path.c_str()), 0);
        break;
      case OUTSIDE_FILE:
        path = take;
        break;
    }
    // Tracks imported by earlier cases stay in the project, so the new ones are found by comparing
    // with this list.
    const std::vector<TAVTrack *> before = tracks();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TAVDocument_importAudioAt(doc_, path.c_str(), 0), c.imported ? 1 : 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "blocked";
    std::vector<TAVTrack *> added;
    for (TAVTrack *t : tracks())
      if (std::find(before.begin(), before.end(), t) == before.end()) added.push_back(t);
    EXPECT_EQ(added.size(), c.imported ? 1u : 0u);
    EXPECT_EQ(md5(take), takeSum) << "the outside file changed";
    EXPECT_TRUE(listFolder(outsideAudio).empty()) << "written outside the project";
    struct stat st;
    if (c.imported && added.size() == 1) {
      std::string name = added[0]->fileName;
      // The link inside the project is used under its own name. In the other case that imports,
      // lstat looks at the entry itself, so a link in Audio wouldn't pass as a regular file.
      if (c.kind == NAME_LINKS_INSIDE) EXPECT_EQ(name, "x.wav");
      else EXPECT_TRUE(lstat((audio() + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << name;
    }
    // The next case starts from an empty, real Audio folder again.
    if (lstat(audioDir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // Removes the link only and leaves its target folder alone; a real Audio folder takes its
      // place.
      unlink(audioDir.c_str());
      mkdir(audioDir.c_str(), 0755);
    }
    for (const std::string &n : listFolder(audio())) unlink((audio() + n).c_str());
  }
}

// A 4:3 picture and a 4:3 movie into a 16:9 project: written at the project's size, the
// picture whole between black bars at the sides (letterbox), or filling the frame with its top
// and bottom cut off (crop). The picture is green with red bands along its top and bottom
// 50 rows, which a crop to 16:9 (rows 60 to 420 of 480) leaves out.
TEST_F(ImportTest, FourByThreeIntoASixteenByNineProject) {
  TAVDocument_newProjectAtSize(doc_, (tmp_.path() + "/Wide").c_str(), 1280, 720);
  ASSERT_NE(doc_->project, nullptr);
  // images() is built from folder_, so it must follow the new project before any picture is looked
  // up.
  folder_ = tmp_.path() + "/Wide";
  // The bands cover rows 0 to 49 and 430 to 479 of the 480.
  const std::string bands = "-vf drawbox=y=0:w=640:h=50:c=red:t=fill,drawbox=y=430:w=640:h=50:c=red:t=fill";
  const std::string still = ffmpeg("tall.png", "-f lavfi -i color=c=0x00ff00:s=640x480 -frames:v 1 " + bands);
  const std::string moving =
      ffmpeg("tall.mp4", "-f lavfi -i color=c=0x00ff00:s=640x480:r=10:d=0.3 " + bands + " -pix_fmt yuv420p");
  enum Colour { BLACK, RED, GREEN };
  struct Probe { int x, y; Colour c; };
  struct Case {
    const char *what;
    std::string file;
    int fit;
    std::vector<Probe> probes;
  };
  // Letterboxing scales by 720 / 480 = 1.5 to 960 columns, leaving 160 black ones on each side.
  // Columns 80 and 1200 fall in the bars and 170 just inside the picture. The bands grow to 75
  // rows, which hold rows 20 and 700.
  const std::vector<Probe> letterboxed = {{80, 360, BLACK},  {1200, 360, BLACK}, {640, 20, RED},
                                          {640, 700, RED},   {640, 360, GREEN},  {170, 360, GREEN}};
  // Cropping scales by 1280 / 640 = 2 to 960 rows and cuts 120 from the top and from the bottom.
  // The bands are 100 rows high by then, so they are gone, and points 4 pixels from each edge are
  // green.
  const std::vector<Probe> cropped = {{640, 4, GREEN}, {640, 716, GREEN}, {4, 360, GREEN}, {1276, 360, GREEN}};
  const Case cases[] = {{"picture, letterbox", still, TAV_IMPORT_LETTERBOX, letterboxed},
                        {"picture, crop", still, TAV_IMPORT_CROP, cropped},
                        {"movie, letterbox", moving, TAV_IMPORT_LETTERBOX, letterboxed},
                        {"movie, crop", moving, TAV_IMPORT_CROP, cropped}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The four cases share one project. Each import follows the selection left by the one before,
    // so the new frames are those from this index on.
    const size_t before = frames().size();
    ASSERT_EQ(TAVDocument_importMovieFitted(doc_, c.file.c_str(), c.fit), 1);
    auto f = frames();
    ASSERT_GT(f.size(), before);
    // The still adds one frame and the movie several; each of them must show the same layout.
    for (size_t k = before; k < f.size(); ++k) {
      const std::string path = images() + f[k]->fileName;
      Look whole = look(path, 0, 0, 1, 1);
      EXPECT_EQ(whole.width, 1280);
      EXPECT_EQ(whole.height, 720);
      for (const Probe &p : c.probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        // A 4 x 4 average around the point evens out JPEG noise.
        Look l = look(path, p.x - 2, p.y - 2, p.x + 2, p.y + 2);
        // Compares two truths: red must be strong at a red point and weak at any other, and the
        // next line asks the same of green.
        EXPECT_EQ(l.r > 150, p.c == RED);
        EXPECT_EQ(l.g > 150, p.c == GREEN);
        if (p.c == BLACK) EXPECT_LT(l.r + l.g + l.b, 30);
      }
    }
  }
}
