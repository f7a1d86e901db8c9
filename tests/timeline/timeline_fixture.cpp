/*
 * Builds a timeline project on disk and in the document for each test, then reads its state back
 * for checking. SetUp prepares the trash and drawing mode; makeProject, called by the test itself,
 * writes the pictures, appends the frames and points doc at the result. The helpers that walk
 * frames or change the selection then work on proj and doc, so they need makeProject first. The
 * originals list links the two halves: makeProject fills it in frame order and order() turns its
 * positions into letters. TearDown detaches the project from doc before destroying it.
 */
#include "timeline_fixture.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>

#include "project/project_jpeg.h"
#include "settings/Platform.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

namespace tltest {

static std::vector<uint8_t> solid_jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Widening w first makes the whole product size_t, so a large picture can't overflow int.
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  for (size_t i = 0; i < argb.size(); i += 4) {
    argb[i] = 255;
    argb[i + 1] = r;
    argb[i + 2] = g;
    argb[i + 3] = b;
  }
  std::vector<uint8_t> jpeg;
  tavjpeg::encode(argb.data(), w, h, 90, jpeg);
  return jpeg;
}

TAVView *findView(TAVView *root, TAVViewCallback callback) {
  // Looks at direct children alone, not deeper descendants; a null root gives null.
  for (TAVView *v = root ? root->subviews : nullptr; v; v = v->next)
    if (v->callback == callback) return v;
  return nullptr;
}

bool foundInTrash(const std::string &workspace, const std::string &name) {
  std::vector<std::string> places = {workspace + "/.dax-trash",
                                     Platform::userHomeDir() + "/.local/share/Trash/files"};
  // Adds a place to search; the one under the home folder is still checked.
  if (const char *data = getenv("XDG_DATA_HOME")) places.push_back(std::string(data) + "/Trash/files");
  for (const std::string &dir : places)
    if (access((dir + "/" + name).c_str(), F_OK) == 0) return true;
  return false;
}

// The trash of the test's own HOME, emptied before each test: tests of one process share it,
// and their pictures have the same names. A run that keeps the real HOME leaves it alone.
static void empty_trash() {
  // With this set, files from earlier runs stay, so foundInTrash may match one of those.
  if (getenv("DAX_TEST_KEEP_HOME")) return;
  // The error_code overload keeps a failed removal from throwing and ending the test.
  std::error_code ignored;
  std::filesystem::remove_all(Platform::userHomeDir() + "/.local/share/Trash", ignored);
  if (const char *data = getenv("XDG_DATA_HOME"))
    std::filesystem::remove_all(std::string(data) + "/Trash", ignored);
}

void TimelineTest::SetUp() {
  doctest::DocumentTest::SetUp();
  empty_trash();
  ComputeCurrentResolution(160, 120);
  TAVProject_setUseGL(1);
}

void TimelineTest::TearDown() {
  // The base TearDown runs after the project is gone, so doc must not keep pointers to it or its
  // frames.
  if (doc && doc->project == proj) {
    doc->project = nullptr;
    doc->playback.currentFrame = nullptr;
    doc->onionSkinning.currentFrame = nullptr;
  }
  TAVProject_destroy(proj);
  proj = nullptr;
  doctest::DocumentTest::TearDown();
}

void TimelineTest::makeProject(const std::vector<int> &durations, int width, int height) {
  ComputeCurrentResolution((float)width, (float)height);
  folder = workspace.path() + "/Movie";
  // mkdir creates one level at a time, so the parent comes before its subfolders.
  mkdir(folder.c_str(), 0755);
  mkdir((folder + "/Images").c_str(), 0755);
  mkdir((folder + "/Audio").c_str(), 0755);
  mkdir((folder + "/Data").c_str(), 0755);
  proj = TAVProject_create("Movie", folder.c_str(), (int16_t)width, (int16_t)height);
  TAVProject_addClip(proj);
  originals.clear();
  for (size_t i = 0; i < durations.size(); ++i) {
    std::string name = "F" + std::to_string(i) + ".jpg";
    // Each channel wraps at 256: frame 3 gets red 60 and green 170, frame 13 gets red 4. The
    // differing colours let order() trace a copy to its original.
    std::vector<uint8_t> jpeg = solid_jpeg(width, height, uint8_t(20 * i), uint8_t(200 - 10 * i), 90);
    // A failure here returns from makeProject alone, before doc receives the project; the calling
    // test carries on.
    ASSERT_TRUE(daxtest::writeFile(imagePath(name), std::string(jpeg.begin(), jpeg.end())));
    // The index is made signed before subtracting, so frame 0 gives -1 and is clamped: frames 0, 1
    // and 2 pass 0, 0 and 1.
    TAVProject_appendFrame(proj, durations[i], 1328159488, name.c_str(), name.c_str(), "", 0, nullptr,
                           nullptr, "", 0, (int32_t)i - 1 < 0 ? 0 : (int32_t)i - 1, nullptr);
    originals.push_back(name);
  }
  proj->imageCount = (int32_t)durations.size();
  proj->currentClip = proj->firstClip;
  // Cleared after the appends, so the test starts from an unmodified project.
  proj->modified = 0;
  doc->project = proj;
  doc->playback.currentFrame = proj->firstClip->firstFrame;
  doc->playback.currentFrameNumber = 0;
  doc->timelineScale.percentVisible = 1;
  doc->timelineSlider.position = 0;
  doc->timeline.visibleTimeStart = 0;
  // An empty project still gets a range of 1, never 0.
  doc->timeline.visibleTimeRange = proj->runtime > 0 ? proj->runtime : 1;
  doc->timeline.selectionStart = 0;
  doc->timeline.selectionRange = durations.empty() ? 0 : 1;
  TAVDocument_updateSelectionTimes(doc);
}

std::vector<std::string> TimelineTest::order() const {
  std::vector<std::string> v;
  for (TAVFrame *f = proj->firstClip->firstFrame; f; f = f->next) {
    std::string name = f->origFileName;
    std::string letter = "?";
    for (size_t i = 0; i < originals.size(); ++i)
      if (originals[i] == name) letter = std::string(1, char('A' + i));
    // Still "?" means no original has this name. If no file's bytes match either, "?" is what the
    // list shows.
    if (letter == "?") {
      // A copy: find the original whose picture it copies by the bytes of the file.
      std::string bytes, other;
      daxtest::readFile(imagePath(name), bytes);
      // Runs on after a match, so among originals with identical bytes the last one gives the
      // letter.
      for (size_t i = 0; i < originals.size(); ++i)
        if (daxtest::readFile(imagePath(originals[i]), other) && other == bytes)
          letter = std::string(1, char('A' + i)) + "'";
    }
    v.push_back(letter);
  }
  return v;
}

std::vector<int> TimelineTest::durations() const {
  std::vector<int> v;
  for (TAVFrame *f = proj->firstClip->firstFrame; f; f = f->next) v.push_back(f->visibleTime);
  return v;
}

int32_t TimelineTest::trackLength() const { return TAVMovieTrack_duration(proj->movie->videoTrack); }

TAVFrame *TimelineTest::frame(int index) const {
  TAVFrame *f = proj->firstClip->firstFrame;
  // An index past the end gives null; a negative one gives the first frame.
  for (int i = 0; i < index && f; ++i) f = f->next;
  return f;
}

std::string TimelineTest::imagePath(const std::string &name) const { return folder + "/Images/" + name; }

void TimelineTest::select(int start, int range) {
  doc->timeline.selectionStart = start;
  doc->timeline.selectionRange = range;
  TAVDocument_updateSelectionTimes(doc);
}

void TimelineTest::showFrame(int n) { FrameControl(doc, 1, n); }

void TimelineTest::group(int first, int count) {
  // groupClip receives just the document, so the range goes in through the selection, replacing
  // the test's earlier one.
  select(first, count);
  groupClip(doc);
}

void TimelineTest::clearWindow() {
  glViewport(0, 0, 800, 600);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel of the viewport, with the origin at the bottom left.
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

bool TimelineTest::rewriteThumbnail(int index) {
  TAVFrame *f = TAVProject_getFrame(proj, index);
  const int32_t before = f->thumbIndex;
  std::vector<uint8_t> yellow((size_t)TAV_THUMB_W * TAV_THUMB_H * 4);
  // Alpha comes first, as in solid_jpeg, so these bytes are opaque yellow.
  for (size_t i = 0; i < yellow.size(); i += 4) yellow[i] = 255, yellow[i + 1] = 255, yellow[i + 2] = 255, yellow[i + 3] = 0;
  // The old cell is released before the new thumbnail is added, so that it can be reused.
  TAV_markThumbUnused(proj, f);
  f->thumbIndex = TAV_addThumbToGrid(proj, yellow.data(), TAV_THUMB_W * 4);
  return f->thumbIndex == before;
}

std::vector<uint8_t> TimelineTest::drawScreen() {
  glClearColor(0.3f, 0.1f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  TAVDocument_draw(doc);
  glFinish();
  return doctest::sharedGL().readRGB();
}

int firstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  // Different sizes also return 0, the same as a difference in the first pixel.
  if (a.size() != b.size()) return 0;
  // Three bytes make a pixel, so a difference at byte 7 returns 2.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return (int)(i / 3);
  return -1;
}

}  // namespace tltest
