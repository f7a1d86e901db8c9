// Duplicating, deleting, re-timing, reversing and grouping frames of a real project.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <functional>

#include "settings/Platform.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline_fixture.h"

namespace tltest {
namespace {

using Names = std::vector<std::string>;

// Sum of the frames' durations must always equal the video track's length, and every
// frame must show its own picture at its start time.
void expectTrackFollowsList(TAVProject *p) {
  // Running start time of the frame in hand: for durations 100, 250 and 50 the track is probed at
  // 0, 100 and 350.
  int32_t t = 0;
  TAVMovieTrack *track = p->movie->videoTrack;
  for (TAVFrame *f = p->firstClip->firstFrame; f; f = f->next) {
    // The frame's own media time names the sample it owns; the track at time t must lead to that
    // same sample. A track edit that was skipped or made at the wrong place shows up as a mismatch
    // here.
    int sample = TAVMovieTrack_sampleAtMediaTime(track, f->QTMediaTime);
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, t), sample) << "at " << t << " for " << f->fileName;
    t += f->visibleTime;
  }
  // After the loop t is the sum of all durations, so this catches a leftover piece at the track's
  // end, which the probes at frame starts would miss. An empty list requires a length of 0.
  EXPECT_EQ(TAVMovieTrack_duration(track), t);
}

using FrameOpsTest = TimelineTest;

TEST_F(FrameOpsTest, DuplicatingTwoMiddleFramesPutsCopiesRightAfterThem) {
  makeProject(4, 100);
  select(1, 2);
  TAVDocument_copyFrames(doc);
  EXPECT_EQ(order(), (Names{"A", "B", "C", "B'", "C'", "D"}));
  // The selection moves from the originals to the copies: 1 + 2 = 3, and three frames of 100
  // precede it, hence the start time of 300 below.
  EXPECT_EQ(doc->timeline.selectionStart, 3);
  EXPECT_EQ(doc->timeline.selectionRange, 2);
  // The times read out for the selection are the copies' own.
  EXPECT_EQ(doc->timeline.selectionStartTime, 300);
  EXPECT_EQ(doc->timeline.selectionDuration, 200);
  EXPECT_EQ(doc->playback.currentFrameNumber, 3);
  EXPECT_EQ(doc->playback.currentFrame, frame(3));
  EXPECT_EQ(doc->timeline.currentTime, 300);
  EXPECT_EQ(proj->imageCount, 6);
  EXPECT_EQ(proj->firstClip->frameCount, 6);
  EXPECT_EQ(proj->modified, 1);
  // One stop for one start, and a request number back at 0, show that the progress display is not
  // left open after the copy.
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_PROGRESS_START), 1);
  EXPECT_EQ(doctest::countRequests(TAV_REQUEST_PROGRESS_STOP), 1);
  EXPECT_EQ(doc->progressRequestNum, 0);
  expectTrackFollowsList(proj);
}

TEST_F(FrameOpsTest, DuplicatingGroupsMakesNewGroupsOfTheSameSize) {
  makeProject(6, 100);
  group(0, 3);
  group(3, 2);
  int32_t firstGroup = frame(0)->clip_id, secondGroup = frame(3)->clip_id;
  ASSERT_NE(firstGroup, secondGroup);
  // Covers both groups (3 + 2 frames) but not the sixth frame, which is in no group. The five
  // copies take places 5 to 9 and push that frame to place 10, making 11.
  select(0, 5);
  TAVDocument_copyFrames(doc);
  ASSERT_EQ(proj->firstClip->frameCount, 11);
  std::vector<int32_t> ids;
  for (TAVFrame *f = proj->firstClip->firstFrame; f; f = f->next) ids.push_back(f->clip_id);
  // The copies begin at 5; the first group's three fill 5 to 7, so the second group's begin at 8.
  int32_t a = ids[5], b = ids[8];
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(a, firstGroup);
  EXPECT_NE(b, secondGroup);
  EXPECT_EQ(ids, (std::vector<int32_t>{firstGroup, firstGroup, firstGroup, secondGroup, secondGroup, a, a, a, b,
                                       b, 0}));
  // The groups' records know their new members.
  TAVProject_gotoClipID(proj, a);
  EXPECT_EQ(proj->currentClip->frameCount, 3);
  EXPECT_EQ(proj->currentClip->firstFrame, frame(5));
  // The lookup by id left currentClip on the group, so it is pointed back at the project's first
  // clip.
  proj->currentClip = proj->firstClip;
}

TEST_F(FrameOpsTest, DeletingTheLastTwoOfFiveShowsAndSelectsTheNewLastFrame) {
  makeProject(5, 100);
  select(3, 2);
  TAVDocument_deleteSelection(doc);
  EXPECT_EQ(order(), (Names{"A", "B", "C"}));
  // Frames 3 and 4 are gone, so the current frame falls back to the last one left, number 2, which
  // starts at 2 x 100 = 200.
  EXPECT_EQ(doc->playback.currentFrameNumber, 2);
  EXPECT_EQ(doc->playback.currentFrame, frame(2));
  EXPECT_EQ(doc->timeline.selectionStart, 2);
  EXPECT_EQ(doc->timeline.selectionRange, 1);
  EXPECT_EQ(doc->timeline.selectionStartTime, 200);
  EXPECT_EQ(doc->timeline.currentTime, 200);
  EXPECT_EQ(proj->runtime, 300);
  EXPECT_EQ(proj->imageCount, 3);
  // The pictures left the project and are in a trash, not destroyed.
  for (const char *name : {"F3.jpg", "F4.jpg"}) {
    EXPECT_NE(access(imagePath(name).c_str(), F_OK), 0) << name;
    EXPECT_TRUE(foundInTrash(workspace.path(), name)) << name;
  }
  expectTrackFollowsList(proj);
  ASSERT_FALSE(doctest::gSound.calls.empty());
}

TEST_F(FrameOpsTest, DeletingEverythingLeavesNoCurrentFrame) {
  makeProject(3, 100);
  select(0, 3);
  TAVDocument_deleteSelection(doc);
  EXPECT_EQ(proj->firstClip->firstFrame, nullptr);
  EXPECT_EQ(proj->firstClip->frameCount, 0);
  // The current frame must become null here, since any other value would point at a frame no
  // longer in the list.
  EXPECT_EQ(doc->playback.currentFrame, nullptr);
  EXPECT_EQ(doc->timeline.selectionRange, 0);
  EXPECT_EQ(doc->timeline.currentTime, 0);
  EXPECT_EQ(trackLength(), 0);
}

TEST_F(FrameOpsTest, DeletingARangePastTheEndIsRefused) {
  makeProject(3, 100);
  // Three bad ranges on three frames: 2 + 2 ends at 4, a start below zero, and a count of zero.
  // Each must return 0 and leave the list as it was.
  EXPECT_EQ(TAVDocument_deleteFrames(doc, 2, 2), 0);
  EXPECT_EQ(TAVDocument_deleteFrames(doc, -1, 1), 0);
  EXPECT_EQ(TAVDocument_deleteFrames(doc, 0, 0), 0);
  EXPECT_EQ(order(), (Names{"A", "B", "C"}));
}

TEST_F(FrameOpsTest, ATrashedNameThatIsAlreadyInTheTrashKeepsBoth) {
  makeProject(2, 100);
  std::string name = "F0.jpg";
  // Contents no other test leaves in the trash.
  std::string first = "first picture " + std::to_string(getpid()) + " " + std::to_string(time(nullptr));
  // The picture gets known bytes so that it can later be recognised by content, as its name in the
  // trash may differ.
  ASSERT_TRUE(daxtest::writeFile(imagePath(name), first));
  select(0, 1);
  TAVDocument_deleteSelection(doc);
  // A new picture of the same name, deleted again.
  std::string second = "second picture " + std::to_string(getpid()) + " " + std::to_string(time(nullptr));
  ASSERT_TRUE(daxtest::writeFile(imagePath(name), second));
  TAVProject_appendFrame(proj, 100, 1, name.c_str(), name.c_str(), "", 0, nullptr, nullptr, "", 0, 0, nullptr);
  // One of the two frames is left after the first deletion, so the appended one is number 1.
  select(1, 1);
  ASSERT_STREQ(frame(1)->fileName, "F0.jpg");
  ASSERT_EQ(TAVDocument_deleteFrames(doc, 1, 1), 1);
  EXPECT_NE(access(imagePath(name).c_str(), F_OK), 0);
  // Both versions are somewhere in the trash folders, whatever names they were given.
  int copies = 0;
  // Which trash receives a file can depend on the file system and the environment, so every
  // candidate folder is searched; one that does not exist is passed over when opendir fails.
  std::vector<std::string> places = {workspace.path() + "/.dax-trash",
                                     Platform::userHomeDir() + "/.local/share/Trash/files"};
  if (const char *data = getenv("XDG_DATA_HOME")) places.push_back(std::string(data) + "/Trash/files");
  for (const std::string &dir : places) {
    if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d))
        if (strncmp(e->d_name, "F0", 2) == 0) {
          std::string bytes;
          if (daxtest::readFile(dir + "/" + e->d_name, bytes) && (bytes == first || bytes == second)) {
            ++copies;
            // Two entries of places can name the same folder, for instance when XDG_DATA_HOME is
            // .local/share under the home folder. Emptying the matched text keeps the same file
            // from counting again on the second pass.
            if (bytes == first) first.clear();  // each version counts once
            else second.clear();
          }
        }
      closedir(d);
    }
  }
  EXPECT_EQ(copies, 2);
}

// One scaling of frames that all last 100, with the duration each should end up with after the
// limits are applied.
struct RetimeCase {
  double factor;
  int expected;
};

TEST_F(FrameOpsTest, RetimingKeepsDurationsWithinTheLimits) {
  // From 100, a factor of 2 gives 200 and 0.5 gives 50, both within the limits. A factor of 0.1
  // would give 10 and is raised to 33; 20 would give 2000 and is cut to 1000.
  static const RetimeCase cases[] = {{2, 200}, {0.1, 33}, {20, 1000}, {0.5, 50}};
  for (const RetimeCase &c : cases) {
    SCOPED_TRACE(c.factor);
    makeProject(10, 100);
    select(0, 10);
    TAVDocument_scaleFramesDuration(doc, 0, 10, c.factor);
    EXPECT_EQ(durations(), std::vector<int>(10, c.expected));
    EXPECT_EQ(proj->firstClip->runtime, 10 * c.expected);
    expectTrackFollowsList(proj);
    // The fixture is rebuilt by hand so each case starts from a new project. SetUp comes last
    // because the framework runs its own TearDown once the test body ends.
    TearDown();
    SetUp();
  }
}

TEST_F(FrameOpsTest, RetimingPartOfTheListLeavesTheRestAlone) {
  makeProject(4, 100);
  select(1, 2);
  TAVDocument_scaleFramesDuration(doc, 1, 2, 3);
  EXPECT_EQ(durations(), (std::vector<int>{100, 300, 300, 100}));
  // The frame before the selection keeps its 100, so the start stays put while the length grows to
  // 2 x 300 = 600.
  EXPECT_EQ(doc->timeline.selectionStartTime, 100);
  EXPECT_EQ(doc->timeline.selectionDuration, 600);
  EXPECT_EQ(doc->timeline.currentTime, 100);
  expectTrackFollowsList(proj);
}

TEST_F(FrameOpsTest, ReversingAllFourKeepsTheCurrentFrame) {
  makeProject(4, 100);
  showFrame(1);
  select(0, 4);
  // The pointer is kept from before the reversal, so the checks below prove that the same frame
  // stays current, not merely the same number. Its number goes from 1 to 4 - 1 - 1 = 2, and its
  // start time to 200.
  TAVFrame *b = doc->playback.currentFrame;
  ReverseFrameOrder(doc);
  EXPECT_EQ(order(), (Names{"D", "C", "B", "A"}));
  EXPECT_EQ(doc->playback.currentFrameNumber, 2);
  EXPECT_EQ(doc->playback.currentFrame, b);
  EXPECT_EQ(frame(2), b);
  EXPECT_EQ(doc->timeline.currentTime, 200);
  EXPECT_EQ(doc->timeline.selectionStart, 0);
  EXPECT_EQ(doc->timeline.selectionRange, 4);
  expectTrackFollowsList(proj);
}

TEST_F(FrameOpsTest, ReversingAPartLeavesACurrentFrameOutsideItWhereItIs) {
  makeProject(5, 100);
  showFrame(4);
  select(1, 3);
  ReverseFrameOrder(doc);
  EXPECT_EQ(order(), (Names{"A", "D", "C", "B", "E"}));
  // Frame 4 lies outside the reversed range 1 to 3, so neither its number nor its pointer may
  // change.
  EXPECT_EQ(doc->playback.currentFrameNumber, 4);
  EXPECT_EQ(frame(4), doc->playback.currentFrame);
}

TEST_F(FrameOpsTest, ReversingAGroupKeepsItsEndsInListOrder) {
  makeProject(4, 100);
  group(1, 3);
  int32_t id = frame(1)->clip_id;
  select(0, 4);
  ReverseFrameOrder(doc);
  EXPECT_EQ(order(), (Names{"D", "C", "B", "A"}));
  TAVProject_gotoClipID(proj, id);
  // The group held B, C and D at places 1 to 3; reversed, they sit at 0 to 2 as D, C, B. The
  // group's first and last pointers must therefore swap, or walking it from first to last would
  // run the wrong way.
  EXPECT_EQ(proj->currentClip->firstFrame, frame(0));
  EXPECT_EQ(proj->currentClip->lastFrame, frame(2));
  proj->currentClip = proj->firstClip;
}

TEST_F(FrameOpsTest, GroupingAndUngrouping) {
  makeProject(6, 100);
  group(2, 3);
  int32_t id = frame(2)->clip_id;
  EXPECT_NE(id, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(frame(i)->clip_id, i >= 2 && i <= 4 ? id : 0) << i;
  TAVProject_gotoClipID(proj, id);
  TAVClip *g = proj->currentClip;
  EXPECT_EQ(g->frameCount, 3);
  EXPECT_EQ(g->runtime, 300);
  EXPECT_EQ(g->firstFrame, frame(2));
  EXPECT_EQ(g->lastFrame, frame(4));
  proj->currentClip = proj->firstClip;
  // Read while the group still exists: ungrouping must remove its record, not just clear the
  // frames' ids.
  int clips = proj->clipCount;
  ungroupClip(doc);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(frame(i)->clip_id, 0) << i;
  EXPECT_EQ(proj->clipCount, clips - 1);
}

TEST_F(FrameOpsTest, RegroupingPartOfAGroupLeavesNoFrameInAVanishedGroup) {
  makeProject(5, 100);
  group(0, 4);
  group(2, 3);  // takes two frames of the first group and one more
  int32_t id = frame(2)->clip_id;
  // The second grouping takes frames 2 to 4, leaving 0 and 1 from the first. Those two may be
  // ungrouped or carry the new id; what fails is an id that is neither 0 nor the new group's.
  for (int i = 0; i < 5; ++i) {
    int32_t c = frame(i)->clip_id;
    EXPECT_TRUE(c == 0 || c == id) << i << " in vanished group " << c;
  }
}

TEST_F(FrameOpsTest, FrameStartTimesWithUnevenDurations) {
  // Uneven durations make the start times 0, 100, 350, 400, 800 and 875, which no multiplication
  // of number by a fixed duration could give.
  makeProject(std::vector<int>{100, 250, 50, 400, 75, 125});
  int expected = 0;
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(GetFrameStartTime(doc, n), expected) << n;
    expected += frame(n)->visibleTime;
  }
  // A number past the end is answered with the last frame's start, here 875, not the project's end
  // at 1000.
  EXPECT_EQ(GetFrameStartTime(doc, 9), GetFrameStartTime(doc, 5));
}

TEST_F(FrameOpsTest, SelectAllShowsTheWholeProject) {
  makeProject(8, 100);
  doc->currentInterface = TAV_INTERFACE_MANAGER;
  // Starts zoomed in on a quarter of the project, 200 of 800, so that showing the whole of it is a
  // real change.
  doc->timelineScale.position = 0.25f;
  doc->timelineScale.percentVisible = 0.25f;
  doc->timeline.visibleTimeRange = 200;
  SelectAllFrames(doc);
  EXPECT_EQ(doc->timeline.selectionStart, 0);
  EXPECT_EQ(doc->timeline.selectionRange, 8);
  EXPECT_EQ(doc->timeline.selectionDuration, 800);
  EXPECT_FLOAT_EQ(doc->timelineScale.percentVisible, 1.0f);
  EXPECT_EQ(doc->timeline.visibleTimeRange, 800);
}

}  // namespace
}  // namespace tltest
