// The project model: clips, frame list and its mirror in the movie's video track, groups,
// audio tracks and the thumbnail atlas.
#include <GL/gl.h>
#include <GL/glext.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "image/image.h"
#include "project_fixture.h"

using projtest::ProjectTest;

namespace {

// Every frame must show exactly over [start, start + visibleTime) of the video track.
void expectTrackMatchesFrames(TAVProject *p) {
  // Adds up the visible times to get each frame's start and compares the track with the list
  // there. It works on the first clip, which holds the whole frame list.
  TAVMovieTrack *track = p->movie->videoTrack;
  int32_t s = 0;
  int i = 0;
  for (TAVFrame *f = p->firstClip->firstFrame; f; f = f->next, ++i) {
    SCOPED_TRACE("frame " + std::to_string(i) + " " + f->fileName);
    int sample = TAVMovieTrack_sampleAtMediaTime(track, f->QTMediaTime);
    // A frame without a readable picture has no sample, so this helper suits just those projects
    // in which each picture could be read.
    ASSERT_GE(sample, 0);
    // Looks at the first and the last time unit of the span. With times 100 and 200 that means 0
    // and 99 for the first frame, 100 and 299 for the second, so a shift by one shows up.
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, s), sample);
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, s + f->visibleTime - 1), sample);
    s += f->visibleTime;
  }
  // Both totals must equal the sum of the visible times, which rules out leftover time at the end
  // of the track.
  EXPECT_EQ(TAVMovieTrack_duration(track), s);
  EXPECT_EQ(p->runtime, s);
}

} // namespace

TEST_F(ProjectTest, ClipIdsAndNames) {
  TAVProject *p = newProject();
  // newProject has already added one clip, so numbering starts at 0 before this test adds its own.
  EXPECT_EQ(p->firstClip->id, 0);
  EXPECT_STREQ(p->firstClip->name, "clip0");
  EXPECT_FLOAT_EQ(p->firstClip->framerate, 10.0f);
  TAVProject_addClip(p);
  EXPECT_EQ(p->lastClip->id, 1);
  EXPECT_STREQ(p->lastClip->name, "clip1");
  TAVProject_addClip(p);
  EXPECT_EQ(p->clipCount, 3);
  // Adding a clip also makes it the current one.
  EXPECT_EQ(p->currentClip, p->lastClip);
  // The last clip's id is given again; after a middle one the numbering goes on.
  EXPECT_EQ(TAVProject_deleteClip(p, 2), 0);
  TAVProject_addClip(p);
  EXPECT_EQ(p->lastClip->id, 2);
  // Leaves 0 and 2. The new id is one more than the last clip's, so the next clip gets 3 and the
  // gap at 1 stays open.
  EXPECT_EQ(TAVProject_deleteClip(p, 1), 0);
  TAVProject_addClip(p);
  EXPECT_EQ(p->lastClip->id, 3);
  // The first clip cannot be deleted, as it carries the frame list; an unknown id is refused with
  // the same 1.
  EXPECT_EQ(TAVProject_deleteClip(p, 0), 1);
  EXPECT_EQ(TAVProject_deleteClip(p, 42), 1);
  EXPECT_EQ(p->firstClip->id, 0);
  EXPECT_EQ(p->clipCount, 3);
  // Success is 1 here, the reverse of deleteClip, where it is 0. A failed goto leaves the current
  // clip alone.
  EXPECT_EQ(TAVProject_gotoClipID(p, 3), 1);
  EXPECT_EQ(p->currentClip->id, 3);
  EXPECT_EQ(TAVProject_gotoClipID(p, 1), 0);
  EXPECT_EQ(p->currentClip->id, 3);
  // Deleting the clip being shown must not leave a dangling current clip.
  EXPECT_EQ(TAVProject_deleteClip(p, 3), 0);
  EXPECT_EQ(p->currentClip, p->firstClip);
  // The list is now 0 and 2, so lastClip has to step back to 2 and its next pointer has to be
  // cleared.
  EXPECT_EQ(p->lastClip->id, 2);
  EXPECT_EQ(p->lastClip->next, nullptr);
}

// The position is the index to insert after and the result is the index the frame received. The
// list goes A, then B A, then B A C, then B D A C.
TEST_F(ProjectTest, AppendPositions) {
  newProject();
  for (const char *n : {"A.jpg", "B.jpg", "C.jpg", "D.jpg"}) image(n, 200);
  EXPECT_EQ(append("A.jpg", 100, 7), 0);   // empty list: 0 whatever the position
  EXPECT_EQ(append("B.jpg", 100, -1), 0);  // in front
  EXPECT_EQ(append("C.jpg", 100, 1), 2);   // after the last: the new last index
  EXPECT_EQ(append("D.jpg", 100, 0), 1);   // after the first
  EXPECT_EQ(order(), (std::vector<std::string>{"B.jpg", "D.jpg", "A.jpg", "C.jpg"}));
  EXPECT_EQ(project_->firstClip->lastFrame, TAVProject_getFrame(project_, 3));
  EXPECT_EQ(project_->firstClip->frameCount, 4);
  // Past the end gives null, while a negative index is taken as the first frame; callers cannot
  // rely on null for both.
  EXPECT_EQ(TAVProject_getFrame(project_, 4), nullptr);
  EXPECT_EQ(TAVProject_getFrame(project_, -3), project_->firstClip->firstFrame);
  expectTrackMatchesFrames(project_);
}

TEST_F(ProjectTest, FrameStartTimesAndTrackLength) {
  newProject();
  // Different times put each start somewhere distinct: 0, 100, 300 and 600. The third frame begins
  // at 300, so 299 must still show the second.
  const int32_t times[] = {100, 200, 300, 400};
  for (int i = 0; i < 4; ++i) {
    std::string n = "F" + std::to_string(i) + ".jpg";
    image(n, uint8_t(50 * i));
    append(n, times[i], i - 1);
  }
  TAVMovieTrack *track = project_->movie->videoTrack;
  TAVFrame *third = TAVProject_getFrame(project_, 2);
  int sample = TAVMovieTrack_sampleAtMediaTime(track, third->QTMediaTime);
  EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, 299), TAVMovieTrack_sampleAtMediaTime(track, TAVProject_getFrame(project_, 1)->QTMediaTime));
  EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, 300), sample);
  EXPECT_EQ(TAVMovieTrack_duration(track), 1000);
  EXPECT_EQ(project_->runtime, 1000);
  EXPECT_EQ(project_->firstClip->runtime, 1000);
  expectTrackMatchesFrames(project_);
}

TEST_F(ProjectTest, SampleSpanKeepsVisibleTime) {
  static const int32_t cases[] = {1000, 250, 33, 1};
  for (int32_t vt : cases) {
    SCOPED_TRACE(vt);
    // newProject destroys the one before, so each duration is tried on an empty track.
    newProject();
    image("A.jpg", 10);
    append("A.jpg", vt, 0);
    TAVMovieTrack *track = project_->movie->videoTrack;
    EXPECT_EQ(TAVMovieTrack_duration(track), vt);
    // The span excludes its end: with a visible time of 33, unit 32 shows sample 0 and unit 33
    // shows nothing. With 1, unit 0 is both first and last.
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, vt - 1), 0);
    EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, vt), -1);
  }
}

TEST_F(ProjectTest, ImageOfAnotherSizeIsRewrittenAtCaptureSize) {
  newProject();
  // Both sides are odd and the shape is not that of 160 x 120, so no simple halving gives the
  // capture size.
  image("Big.jpg", 0, 200, 0, 321, 203);
  TAVFrame *f = nullptr;
  append("Big.jpg", 100, 0, 0, &f);
  std::vector<uint8_t> bytes;
  // Read back from disk, since the file itself has to be rewritten and not just the picture held
  // in memory.
  ASSERT_TRUE(tavjpeg::readFile(folder_ + "/Images/Big.jpg", bytes));
  int w = 0, h = 0;
  ASSERT_TRUE(tavjpeg::pictureSize(bytes.data(), bytes.size(), &w, &h));
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
  EXPECT_EQ(f->width, W);
  EXPECT_EQ(f->height, H);
  // The picture survives the scaling.
  std::vector<uint8_t> px;
  ASSERT_TRUE(tavjpeg::decodeTo(bytes.data(), bytes.size(), W, H, px));
  // The centre of the picture, (80, 60). Pixels are four bytes in the order alpha, red, green,
  // blue, so + 2 is green. The margin of 6 allows for two lossy JPEG encodings and the scaling.
  EXPECT_NEAR(px[(60 * W + 80) * 4 + 2], 200, 6);
  EXPECT_NEAR(px[(60 * W + 80) * 4 + 1], 0, 6);
}

// Pictures from print workflows come as CMYK JPEGs; rescaling one to the capture size must not
// lose it. The rewrite replaces the file in place, keeping its permissions.
TEST_F(ProjectTest, CmykImageOfAnotherSizeIsRewrittenKeepingItsMode) {
  newProject();
  const int w = 120, h = 90;
  std::vector<uint8_t> cmyk(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &cmyk[(size_t(y) * w + x) * 4];
      // Cyan changes between left and right and magenta between top and bottom, while the other
      // two inks stay constant. The four quadrants thus get different colours, and a flipped or
      // shifted picture would show.
      p[0] = x < w / 2 ? 30 : 220;
      p[1] = y < h / 2 ? 40 : 200;
      p[2] = 128;
      p[3] = 60;
    }
  tjhandle tj = tjInitCompress();
  unsigned char *out = nullptr;
  unsigned long size = 0;
  // The 0 after the width is the row pitch, which TurboJPEG then takes as tightly packed rows.
  // 4:4:4 keeps colour at full resolution, so the quadrant edges do not smear.
  ASSERT_EQ(tjCompress2(tj, cmyk.data(), w, 0, h, TJPF_CMYK, &out, &size, TJSAMP_444, 95, 0), 0);
  // Copied out because the buffer belongs to TurboJPEG and has to be released with tjFree.
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  const std::string path = folder_ + "/Images/Print.jpg";
  ASSERT_TRUE(projtest::writeBytes(path, jpeg));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  TAVFrame *f = nullptr;
  // Captured and thrown away, so messages printed while the picture is read do not clutter the
  // test output.
  testing::internal::CaptureStderr();
  append("Print.jpg", 100, 0, 0, &f);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, W);
  EXPECT_EQ(f->height, H);
  std::vector<uint8_t> bytes, px;
  ASSERT_TRUE(tavjpeg::readFile(path, bytes));
  int pw = 0, ph = 0;
  ASSERT_TRUE(tavjpeg::pictureSize(bytes.data(), bytes.size(), &pw, &ph));
  EXPECT_EQ(pw, W);
  EXPECT_EQ(ph, H);
  ASSERT_TRUE(tavjpeg::decodeTo(bytes.data(), bytes.size(), W, H, px));
  // The rewritten picture is the original's, quadrant by quadrant.
  std::vector<uint8_t> direct(size_t(W) * H * 4);
  testing::internal::CaptureStderr();
  // The reference: the original bytes decoded straight to the capture size, without going through
  // the rewritten file.
  ASSERT_EQ(TAV_decodeJPEGToARGB(jpeg.data(), jpeg.size(), direct.data(), W * 4, W, H), 0);
  testing::internal::GetCapturedStderr();
  // The quadrant centres, (40, 30), (120, 30), (40, 90) and (120, 90), far from the edges where
  // scaling mixes neighbouring colours.
  const int probes[][2] = {{W / 4, H / 4}, {3 * W / 4, H / 4}, {W / 4, 3 * H / 4}, {3 * W / 4, 3 * H / 4}};
  for (auto &pr : probes) {
    SCOPED_TRACE(testing::Message() << pr[0] << "," << pr[1]);
    const size_t at = (size_t(pr[1]) * W + pr[0]) * 4;
    // The first byte is alpha, which must be opaque; the loop then compares red, green and blue
    // with the reference.
    EXPECT_EQ(px[at], 255);
    for (int c = 1; c < 4; ++c) EXPECT_NEAR(px[at + c], direct[at + c], 6) << c;
  }
  // Guards against both decodes being wrong in the same way, such as one flat colour: the top left
  // and top right quadrants differ strongly in cyan, so their red values must lie well apart.
  EXPECT_GT(std::abs(px[(size_t(H / 4) * W + W / 4) * 4 + 1] - px[(size_t(H / 4) * W + 3 * W / 4) * 4 + 1]), 40);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The rewrite must carry over 0640 instead of giving the file default permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ProjectTest, UnreadableImagesKeepTheirTimeOnTheTrack) {
  newProject();
  image("A.jpg", 10);
  image("C.jpg", 90);
  // Missing, truncated to a few bytes, not a JPEG at all.
  ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/T.jpg",
                                   std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00}));
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Images/X.jpg", "this is not a picture"));
  // Each frame is appended after the one before, so the order is A, Missing, T, X, C with starts
  // at 0, 100, 300, 600 and 650, and a total of 1050.
  append("A.jpg", 100, 0);
  append("Missing.jpg", 200, 0);
  append("T.jpg", 300, 1);
  append("X.jpg", 50, 2);
  append("C.jpg", 400, 3);
  TAVMovieTrack *track = project_->movie->videoTrack;
  EXPECT_EQ(TAVMovieTrack_duration(track), 1050);
  EXPECT_EQ(project_->runtime, 1050);
  TAVFrame *c = TAVProject_getFrame(project_, 4);
  // C starts at 650 only if the three unreadable frames kept their 200, 300 and 50 units. Had they
  // been left out, C would begin at 100 and the pictures would drift from the sound.
  EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, 650), TAVMovieTrack_sampleAtMediaTime(track, c->QTMediaTime));
  // 150 lies within the span of Missing.jpg, 100 to 300, which is an empty stretch of the track.
  EXPECT_EQ(TAVMovieTrack_sampleAtTime(track, 150), -1);  // no picture there
  EXPECT_EQ(TAVProject_getFrame(project_, 1)->thumbIndex, -1);
  // Just A and C have samples, though the list holds five frames.
  EXPECT_EQ(TAVMovieTrack_sampleCount(track), 2);
}

TEST_F(ProjectTest, TruncatedJpegStillGivesAPicture) {
  newProject();
  std::vector<uint8_t> j = projtest::solidJpeg(W, H, 10, 20, 30);
  // Drops the last third of the file, including its end marker. Unlike the five-byte file in the
  // test above, this one must still give the frame a sample.
  j.resize(j.size() * 2 / 3);
  ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/Half.jpg", j));
  TAVFrame *f = nullptr;
  append("Half.jpg", 100, 0, 0, &f);
  EXPECT_GE(f->QTMediaTime, 0);
  EXPECT_EQ(TAVMovieTrack_duration(project_->movie->videoTrack), 100);
}

TEST_F(ProjectTest, HugeImageIsScaledDown) {
  newProject();
  // 12000 x 9000 grey picture written straight with TurboJPEG (a colour buffer would be 432 MB).
  std::vector<uint8_t> grey(size_t(12000) * 9000, 128);
  tjhandle h = tjInitCompress();
  unsigned char *out = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(h, grey.data(), 12000, 12000, 9000, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 50, 0), 0);
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(h);
  // clear alone keeps the capacity; shrink_to_fit asks for the 108 MB back before the picture is
  // decoded.
  grey.clear();
  grey.shrink_to_fit();
  ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/Huge.jpg", jpeg));
  TAVFrame *f = nullptr;
  append("Huge.jpg", 100, 0, 0, &f);
  EXPECT_EQ(f->width, W);
  EXPECT_EQ(f->height, H);
  // An index of 0 or more means the picture was decoded and its thumbnail stored; unreadable ones
  // get -1.
  EXPECT_GE(f->thumbIndex, 0);
}

// The count frames from start are put after the frame at dest, where dest is an index in the list
// before the move and -1 means the front. expect is 1 if the list changed and 0 if the call left
// it as it was.
struct MoveCase {
  int32_t start, count, dest;
  int expect;
  const char *order;  // frames A..E after the call
};

TEST_F(ProjectTest, MoveFrames) {
  // The first row moves A and B after D: C D A B E. Rows expecting 0 cover a block already in
  // place (dest just before it or within it), a count of zero, a negative start, a dest past the
  // end and a block running past the end.
  static const MoveCase cases[] = {
      {0, 2, 3, 1, "CDABE"},  {0, 2, -1, 0, "ABCDE"}, {2, 2, 1, 0, "ABCDE"}, {2, 2, 2, 0, "ABCDE"},
      {2, 2, 3, 0, "ABCDE"},  {3, 2, -1, 1, "DEABC"}, {4, 1, 0, 1, "AEBCD"}, {0, 1, 4, 1, "BCDEA"},
      {-1, 1, 3, 0, "ABCDE"}, {1, 0, 3, 0, "ABCDE"},  {1, 1, 5, 0, "ABCDE"}, {4, 2, 0, 0, "ABCDE"},
  };
  // Different for each frame, so a track whose pieces were reordered differently from the list
  // cannot pass the comparison below.
  const int32_t durations[] = {100, 200, 300, 400, 500};
  for (const MoveCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count) + "," + std::to_string(c.dest));
    newProject();
    for (int i = 0; i < 5; ++i) {
      std::string n(1, char('A' + i));
      image(n + ".jpg", uint8_t(40 * i));
      append(n + ".jpg", durations[i], i - 1);
    }
    EXPECT_EQ(TAVProject_moveFrames(project_, c.start, c.count, c.dest), c.expect);
    std::string got;
    for (auto &n : order()) got += n[0];
    EXPECT_EQ(got, c.order);
    // Moving a block to or from either end is where links break most easily, so both ends of the
    // list and the lastFrame pointer are checked apart from the forward walk.
    EXPECT_EQ(project_->firstClip->firstFrame->prev, nullptr);
    EXPECT_EQ(project_->firstClip->lastFrame->next, nullptr);
    EXPECT_EQ(project_->firstClip->lastFrame->fileName[0], c.order[4]);
    expectTrackMatchesFrames(project_);
  }
}

TEST_F(ProjectTest, GroupsFromMemberIds) {
  newProject();
  TAVProject_addClip(project_);  // 1
  TAVProject_addClip(project_);  // 2
  TAVProject_addClip(project_);  // 3: no frame carries it
  // Clip 2 appears in two separate runs, frames 0 to 2 and frame 6, to show that a group is one
  // unbroken stretch of frames.
  const int32_t ids[] = {2, 2, 2, 0, 1, 1, 2};
  for (int i = 0; i < 7; ++i) {
    std::string n = "G" + std::to_string(i) + ".jpg";
    image(n, 30);
    // Times 100 to 106 all differ, so a group's runtime reveals which frames were counted: 209 for
    // clip 1 can only be frames 4 and 5.
    append(n, 100 + i, i - 1, ids[i]);
  }
  SetClipsByMemberID(project_);
  ASSERT_EQ(TAVProject_gotoClipID(project_, 0), 1);
  TAVClip *c1 = project_->firstClip->next, *c2 = c1->next, *c3 = c2->next;
  EXPECT_EQ(c1->frameCount, 2);
  EXPECT_EQ(c1->runtime, 104 + 105);
  EXPECT_EQ(c1->firstFrame, TAVProject_getFrame(project_, 4));
  EXPECT_EQ(c2->frameCount, 3);  // the first run only
  EXPECT_EQ(c2->runtime, 100 + 101 + 102);
  EXPECT_EQ(c2->lastFrame, TAVProject_getFrame(project_, 2));
  EXPECT_EQ(c3->frameCount, 0);
  EXPECT_EQ(c3->runtime, 0);
  // The first clip keeps all seven frames whatever their ids; the other clips point into its list
  // instead of holding frames of their own.
  EXPECT_EQ(project_->firstClip->frameCount, 7);
}

TEST_F(ProjectTest, ThumbnailPagesRollOver) {
  newProject();
  std::vector<uint8_t> thumb(TAV_THUMB_W * TAV_THUMB_H * 4);
  // Writes alpha, red, green, blue for each pixel. Red and green depend on v, so the texture check
  // can recognise the thumbnail and the byte order.
  auto fill = [&](uint8_t v) {
    for (size_t i = 0; i < thumb.size(); i += 4) {
      thumb[i] = 255;
      thumb[i + 1] = v;
      thumb[i + 2] = uint8_t(255 - v);
      thumb[i + 3] = 7;
    }
  };
  auto pages = [&] {
    int n = 0;
    for (TAVThumbPage *pg = project_->thumbPages; pg; pg = pg->next) ++n;
    return n;
  };
  // A page holds 16 columns by 21 rows, 336 cells. These 335 calls take slots 0 to 334 and leave
  // one cell free on the first page.
  for (int i = 0; i < 335; ++i) {
    fill(uint8_t(i));
    ASSERT_EQ(TAV_addThumbToGrid(project_, thumb.data(), TAV_THUMB_W * 4), i);
  }
  EXPECT_EQ(pages(), 1);
  fill(99);
  EXPECT_EQ(TAV_addThumbToGrid(project_, thumb.data(), TAV_THUMB_W * 4), 335);
  EXPECT_EQ(pages(), 2);  // made as soon as the counter reaches the next page
  fill(200);
  EXPECT_EQ(TAV_addThumbToGrid(project_, thumb.data(), TAV_THUMB_W * 4), 336);
  TAVThumbPage *page = nullptr;
  // Starts at -1, so the zeros expected for slot 336 prove that the call wrote them.
  int32_t x = -1, y = -1;
  ASSERT_TRUE(TAV_thumbLocation(project_, 336, &page, &x, &y));
  EXPECT_EQ(page, project_->thumbPages->next);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  ASSERT_TRUE(TAV_thumbLocation(project_, 335, &page, &x, &y));
  EXPECT_EQ(page, project_->thumbPages);
  // Slot 335 is 20 * 16 + 15, hence row 20 and column 15, the last cell of the page. Slot 17 is 1
  // * 16 + 1, hence row 1 and column 1.
  EXPECT_EQ(x, 15 * 64);
  EXPECT_EQ(y, 20 * 48);
  ASSERT_TRUE(TAV_thumbLocation(project_, 17, &page, &x, &y));
  EXPECT_EQ(x, 64);
  EXPECT_EQ(y, 48);

  // The texture holds what the page holds: cell 0 of page 2, its copied area and its untouched
  // last row and column.
  TAVThumbPage *p2 = project_->thumbPages->next;
  ASSERT_NE(p2->texture, 0u);
  std::vector<uint8_t> tex(size_t(TAV_THUMB_PAGE_W) * TAV_THUMB_PAGE_H * 4);
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, p2->texture);
  // The packed type puts the first component, blue, in the highest byte. On a little-endian
  // machine the bytes in memory then read alpha, red, green, blue, the same order as the
  // thumbnails, so index 1 is red.
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, tex.data());
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  auto at = [&](int px, int py) { return &tex[(size_t(py) * TAV_THUMB_PAGE_W + px) * 4]; };
  EXPECT_EQ(at(10, 10)[1], 200);
  // Green was filled as 255 - 200.
  EXPECT_EQ(at(10, 10)[2], 55);
  // Of the 64 x 48 cell, 63 x 47 pixels are copied, so (62, 46) is the last one written. Column 63
  // and row 47 stay zero and keep neighbouring thumbnails apart.
  EXPECT_EQ(at(62, 46)[1], 200);
  EXPECT_EQ(at(63, 10)[1], 0);
  EXPECT_EQ(at(10, 47)[1], 0);
  EXPECT_EQ(at(64, 0)[1], 0);

  // A released slot is handed out next, then counting goes on.
  TAVFrame fake{};
  // A frame outside the project's list is enough here: what the call needs from it is the slot
  // number.
  fake.thumbIndex = 5;
  TAV_markThumbUnused(project_, &fake);
  EXPECT_EQ(TAV_addThumbToGrid(project_, thumb.data(), TAV_THUMB_W * 4), 5);
  // The counter had reached 336 and the reuse of slot 5 did not move it.
  EXPECT_EQ(TAV_addThumbToGrid(project_, thumb.data(), TAV_THUMB_W * 4), 337);
}

TEST_F(ProjectTest, FrameThumbnailLandsInItsCell) {
  newProject();
  image("R.jpg", 250, 10, 10);
  image("B.jpg", 10, 10, 250);
  TAVFrame *r = nullptr, *b = nullptr;
  append("R.jpg", 100, 0, 0, &r);
  // Inserted after R, and thumbnail slots follow the order of appending, so B gets the second
  // cell.
  append("B.jpg", 100, 0, 0, &b);
  EXPECT_EQ(r->thumbIndex, 0);
  EXPECT_EQ(b->thumbIndex, 1);
  std::vector<uint8_t> tex(size_t(TAV_THUMB_PAGE_W) * TAV_THUMB_PAGE_H * 4);
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, project_->thumbPages->texture);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, tex.data());
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  // Start of pixel row 20. Column 20 is then well inside cell 0, and column 64 + 20 at the same
  // spot in cell 1, away from the uncopied borders.
  const uint8_t *px = &tex[size_t(20) * TAV_THUMB_PAGE_W * 4];
  EXPECT_NEAR(px[20 * 4 + 1], 250, 8);         // cell 0: red
  EXPECT_NEAR(px[(64 + 20) * 4 + 3], 250, 8);  // cell 1: blue
}

TEST_F(ProjectTest, AtlasWithoutGLKeepsPixelsInMemory) {
  // Set before the project is made, so that its pages are created without a texture.
  TAVProject_setUseGL(0);
  newProject();
  std::vector<uint8_t> thumb(TAV_THUMB_W * TAV_THUMB_H * 4, 0);
  for (size_t i = 0; i < thumb.size(); i += 4) thumb[i] = 255, thumb[i + 2] = 177;
  // Takes slot 0, so the next call fills slot 1 and the pixels below are found 64 columns to the
  // right.
  TAV_addThumbToGrid(project_, thumb.data(), TAV_THUMB_W * 4);
  EXPECT_EQ(TAV_addThumbToGrid(project_, thumb.data(), TAV_THUMB_W * 4), 1);
  TAVThumbPage *pg = project_->thumbPages;
  ASSERT_NE(pg->gworld, nullptr);
  EXPECT_EQ(pg->texture, 0u);
  // Row 10, the sixth pixel of the second cell, byte 2, which is green.
  EXPECT_EQ(pg->gworld[(size_t)10 * pg->rowBytes + (64 + 5) * 4 + 2], 177);
  EXPECT_EQ(pg->gworld[(size_t)47 * pg->rowBytes + (64 + 5) * 4 + 2], 0);  // last row untouched
  // The setting is shared by all projects, so this one goes while GL is still off, before it is
  // switched back on. project_ is cleared because TearDown would otherwise destroy it a second
  // time.
  TAVProject_destroy(project_);
  project_ = nullptr;
  TAVProject_setUseGL(1);
}

TEST_F(ProjectTest, AudioTracksArePlacedAndTrashed) {
  newProject();
  std::string wav = folder_ + "/Audio/tone.wav";
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 " + wav), 0);
  ASSERT_EQ(TAVProject_appendAudioTrack(project_, "tone.wav", 1, 500.7f, 1200.0f, 256, 300.0f, 500.0f), 0);
  TAVTrack *t = project_->movie->firstTrack;
  ASSERT_NE(t, nullptr);
  // The fraction is cut off and not rounded: 500.7 gives 500.
  EXPECT_EQ(t->startTime, 500);
  EXPECT_EQ(project_->audioCount, 1);
  ASSERT_NE(t->trackID, 0);
  EXPECT_GT(t->waveformLength, 0);
  TAVMovieTrack *mt = TAVMovie_findTrack(project_->movie->movie, t->trackID);
  ASSERT_NE(mt, nullptr);
  // The track is silent up to the start at 500 and then plays 1200 units, 1700 in all.
  EXPECT_EQ(TAVMovieTrack_duration(mt), 500 + 1200);
  EXPECT_EQ(TAVMovieTrack_mediaTimeAt(mt, 499), -1);
  // Playback begins 300 units into the sound, the sixth number passed above, while 499 is still
  // before the start and has no media time.
  EXPECT_EQ(TAVMovieTrack_mediaTimeAt(mt, 500), 300);
  TAVProject_setTrackVolume(project_, t, 128);
  EXPECT_EQ(TAVMovieTrack_volume(mt), 128);

  // Unreadable and crafted names: a record without a movie track, never a file outside.
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Audio/bad.mov", "garbage bytes"));
  // The call reports success even for an unreadable file; a trackID of 0 is what marks a record
  // that has no sound in the movie.
  EXPECT_EQ(TAVProject_appendAudioTrack(project_, "bad.mov", 0, 0, 100, 256, 0, 0), 0);
  EXPECT_EQ(project_->movie->lastTrack->trackID, 0);
  EXPECT_EQ(TAVProject_appendAudioTrack(project_, "../tone.wav", 0, 0, 100, 256, 0, 0), 0);
  EXPECT_EQ(project_->movie->lastTrack->trackID, 0);

  daxtest::TempDir trash;
  // Puts a file of the same name in the way, so the move to the trash has to choose a new name.
  ASSERT_TRUE(daxtest::writeFile(trash.file("tone.wav"), "an older sound of the same name"));
  // Deletion goes by this flag, and the two records added later are not selected, so they must
  // stay.
  t->selected = 1;
  TAVProject_deleteAudioTracks(project_, project_->movie, trash.path().c_str());
  std::string older;
  ASSERT_TRUE(daxtest::readFile(trash.file("tone.wav"), older));
  EXPECT_EQ(older, "an older sound of the same name");  // both kept, nothing replaced
  // The moved sound takes a numbered name beside the older one and is gone from the Audio folder.
  EXPECT_NE(access(trash.file("tone (2).wav").c_str(), F_OK), -1);
  EXPECT_EQ(access(wav.c_str(), F_OK), -1);
  EXPECT_EQ(TAVMovie_findTrack(project_->movie->movie, 2), nullptr);
  ASSERT_NE(project_->movie->firstTrack, nullptr);
  EXPECT_STREQ(project_->movie->firstTrack->fileName, "bad.mov");
  // With the first record unlinked, the next one becomes the head and its prev must be null.
  EXPECT_EQ(project_->movie->firstTrack->prev, nullptr);
}

TEST(ProjectNames, PlainFileNames) {
  struct Case { const char *name; int plain; };
  // Separators of both kinds and the names for the current and parent folder are refused. The last
  // name merely begins with two dots and is an ordinary file name.
  static const Case cases[] = {{"Image1.jpg", 1}, {"", 0}, {"..", 0}, {".", 0}, {"../a.jpg", 0},
                               {"/etc/passwd", 0}, {"a/b.jpg", 0}, {"a\\b.jpg", 0}, {"..a.jpg", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TAV_isPlainFileName(c.name), c.plain);
  }
}

TEST_F(ProjectTest, FramePicturesStayInTheirFiles) {
  newProject();
  image("A.jpg", 200);
  image("Big.jpg", 0, 200, 0, 321, 203);
  TAVFrame *a = nullptr, *big = nullptr;
  append("A.jpg", 100, 0, 0, &a);
  append("Big.jpg", 100, 1, 0, &big);
  TAVMovieTrack *track = project_->movie->videoTrack;
  struct {
    TAVFrame *frame;
    const char *name;
  } cases[] = {{a, "A.jpg"}, {big, "Big.jpg"}}; // the second after its rewrite at capture size
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int sample = TAVMovieTrack_sampleAtMediaTime(track, c.frame->QTMediaTime);
    ASSERT_GE(sample, 0);
    // A path here means that the movie refers to the picture in its file; null means that it holds
    // a copy, as the next test expects.
    const char *path = TAVMovieTrack_samplePath(track, sample);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), folder_ + "/Images/" + c.name);
    std::vector<uint8_t> file;
    ASSERT_TRUE(tavjpeg::readFile(path, file));
    size_t size = 0;
    const uint8_t *bytes = TAVMovieTrack_sampleData(track, sample, &size, nullptr);
    ASSERT_NE(bytes, nullptr);
    // Byte for byte the same as the file. For Big.jpg this shows that the movie sees the rewritten
    // file and not the 321 x 203 original.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), file);
  }
}

TEST_F(ProjectTest, ReadOnlyRescaledPictureStaysInMemory) {
  newProject();
  // Has to be set before the append, because that is when a picture of another size would be
  // rewritten.
  project_->readOnly = 1;
  image("Big.jpg", 0, 200, 0, 321, 203);
  std::vector<uint8_t> before;
  ASSERT_TRUE(tavjpeg::readFile(folder_ + "/Images/Big.jpg", before));
  TAVFrame *f = nullptr;
  append("Big.jpg", 100, 0, 0, &f);
  TAVMovieTrack *track = project_->movie->videoTrack;
  const int sample = TAVMovieTrack_sampleAtMediaTime(track, f->QTMediaTime);
  ASSERT_GE(sample, 0);
  // The file may not be rewritten, so the movie cannot refer to it: it holds its own copy.
  EXPECT_EQ(TAVMovieTrack_samplePath(track, sample), nullptr);
  std::vector<uint8_t> after;
  ASSERT_TRUE(tavjpeg::readFile(folder_ + "/Images/Big.jpg", after));
  // The file must be identical to the byte, not just still 321 x 203.
  EXPECT_EQ(after, before);
  size_t size = 0;
  const uint8_t *bytes = TAVMovieTrack_sampleData(track, sample, &size, nullptr);
  ASSERT_NE(bytes, nullptr);
  int w = 0, h = 0;
  ASSERT_TRUE(tavjpeg::pictureSize(bytes, size, &w, &h));
  // The copy in memory has the capture size although the file keeps its own, so the movie's
  // pictures stay uniform.
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
}

TEST_F(ProjectTest, RewrittenFramePictureReachesTheMovie) {
  newProject();
  image("A.jpg", 200, 10, 10);
  image("B.jpg", 10, 10, 200);
  TAVFrame *a = nullptr, *none = nullptr;
  append("A.jpg", 100, 0, 0, &a);
  append("Missing.jpg", 100, 1, 0, &none);
  TAVMovieTrack *track = project_->movie->videoTrack;
  const int sample = TAVMovieTrack_sampleAtMediaTime(track, a->QTMediaTime);
  ASSERT_GE(sample, 0);
  size_t size = 0;
  // Reads the sample once before the edit, so that a copy kept from this read would be out of date
  // afterwards.
  ASSERT_NE(TAVMovieTrack_sampleData(track, sample, &size, nullptr), nullptr);
  // As an editor would: new pixels written in place under the frame's own name.
  std::vector<uint8_t> edited = projtest::solidJpeg(W, H, 10, 200, 10);
  ASSERT_TRUE(tavjpeg::writeFileAtomic(folder_ + "/Images/A.jpg", edited.data(), edited.size()));
  EXPECT_EQ(TAVProject_frameImageChanged(project_, a), 1);
  // Asked for again after the change; the pointer from an earlier read is not relied on.
  const uint8_t *bytes = TAVMovieTrack_sampleData(track, sample, &size, nullptr);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), edited);
  // The result is 1 when a sample was refreshed and 0 when there is nothing to refresh, which
  // includes a null frame.
  EXPECT_EQ(TAVProject_frameImageChanged(project_, none), 0); // no picture in the movie
  EXPECT_EQ(TAVProject_frameImageChanged(project_, nullptr), 0);
}
