// The project file: exact layout of the writer, the XML reader's rules, the old block format,
// damaged input, unsafe names and the safety of saving.
#include <clocale>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project/project_internal.h"
#include "project_fixture.h"

using projtest::ProjectTest;
using projtest::readText;

namespace {

// Tests here share project_, which the fixture holds and load() replaces, so a clip, frame or
// track pointer taken before a load must not be used after it. The helpers give the kind of load
// back to the caller, so one path serves files that open and files that must be refused.
class ProjectFileTest : public ProjectTest {
protected:
  std::string daxPath() const { return folder_ + "/" + name_ + ".dax"; }
  // Opens a project file into a fresh project the way the document does.
  int load(const std::string &path) {
    // The old project goes first, and with it its clips, frames and tracks. On the early return
    // below project_ is already the new, empty project, not the one the test had before the call.
    TAVProject_destroy(project_);
    project_ = TAVProject_create(name_.c_str(), folder_.c_str(), W, H);
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return -1;
    int kind = TAVProject_loadFromFile(project_, f, nullptr);
    fclose(f);
    // Reading the file is only the first half of opening it. These two steps pick the current clip
    // and sort the frames into the clips their clip_id names, which the frameCount checks on later
    // clips look at. They also run when the load was refused.
    project_->currentClip = project_->firstClip;
    SetClipsByMemberID(project_);
    return kind;
  }
  // The check is an EXPECT because the ASSERT macros return without a value and so cannot be used
  // in a function that returns an int. A failed write is reported and the load still runs.
  int loadText(const std::string &text, const std::string &file = "Garden.dax") {
    EXPECT_TRUE(daxtest::writeFile(folder_ + "/" + file, text));
    return load(folder_ + "/" + file);
  }
  // Every file of the project folder with its bytes, to prove nothing changed.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> m;
    // The list is written to tmp_ and not to the project folder, where it would turn up in its own
    // listing and make two snapshots differ.
    std::string cmd = "find " + folder_ + " -type f | sort > " + tmp_.file("list.txt");
    daxtest::run(cmd);
    std::string list = readText(tmp_.file("list.txt"));
    size_t a = 0;
    while (a < list.size()) {
      size_t b = list.find('\n', a);
      // When the last line has no newline, b is npos and the count runs past the end, which substr
      // cuts to the rest of the list. The step below then sets a to the list's size, so the loop
      // ends instead of wrapping round to the start.
      std::string p = list.substr(a, b - a);
      if (!p.empty()) m[p] = readText(p);
      a = b == std::string::npos ? list.size() : b + 1;
    }
    return m;
  }
};

} // namespace

// At 640 x 480, the size of every project before files kept their size, the file is as it
// always was.
TEST_F(ProjectFileTest, OneClipOneFrameOneTrackByteForByte) {
  // The size is given because other sizes are written to the root element as width and height,
  // which would change the second line of the expected text.
  newProject(640, 480);
  image("Image4f2a1b001.jpg", 120, 0, 0, 640, 480);
  append("Image4f2a1b001.jpg", 100, 0);
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i sine=duration=5 -c:a aac -f mov " + folder_ +
                         "/Audio/Audio00000.mov"),
            0);
  TAVProject_appendAudioTrack(project_, "Audio00000.mov", 0, 0, 5000, 256, 0, 0);
  // The expected text spells out trackID="2", so another numbering stops the test here rather than
  // as a long text mismatch.
  ASSERT_EQ(project_->movie->firstTrack->trackID, 2);
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  // A save that succeeds clears the flag. FailedSaveKeepsTheOldFileAndModified holds the other
  // half of the rule.
  EXPECT_EQ(project_->modified, 0);
  // Lines break between attributes once they would pass column 132.
  const std::string expected =
      "<?xml version=\"1.0\"?>\n"
      "<DAXAnimation>\n"
      "<Clips>\n"
      "\t<Clip id=\"0\" name=\"clip0\" framerate=\"10.000000\" runtime=\"100\" />\n"
      "</Clips>\n"
      "<Images>\n"
      "\t<Image clip_id=\"0\" fileName=\"Image4f2a1b001.jpg\" drawHistoryFile=\"\" "
      "origFileName=\"Image4f2a1b001.jpg\" timestamp=\"1328159488\"\n"
      "visibleTime=\"100\" chromaEnable=\"0\" chromaColor=\"0.000000:0.000000:0.000000\"\n"
      "chromaRange=\"0.000000:0.000000:0.000000:0.000000:0.000000:0.000000\" chromaImgName=\"\" "
      "thumbIndex=\"0\" QTMediaTime=\"0\" />\n"
      "</Images>\n"
      "<Audio>\n"
      "\t<AudioFile trackID=\"2\" startTime=\"0\" duration=\"5000\" frontOffset=\"0\" backOffset=\"0\" "
      "volume=\"256\" backgroundFlag=\"0\"\n"
      "audioMovieFile=\"Audio00000.mov\" />\n"
      "</Audio>\n"
      "</DAXAnimation>\n";
  // The whole text is compared, so attribute order, tabs, the six decimals and the line breaks are
  // all fixed by this test. The clip's runtime is 100, the time of its single frame, although the
  // recording lasts 5000: audio does not lengthen a clip.
  EXPECT_EQ(readText(daxPath()), expected);
}

TEST_F(ProjectFileTest, EmptyProjectHasEmptyContainers) {
  newProject(640, 480);
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  // Even an empty project has its root clip, clip0, so Clips is never empty here. Images and Audio
  // have no children and are written as self-closing elements, not left out.
  EXPECT_EQ(readText(daxPath()),
            "<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n"
            "\t<Clip id=\"0\" name=\"clip0\" framerate=\"10.000000\" runtime=\"0\" />\n"
            "</Clips>\n<Images />\n<Audio />\n</DAXAnimation>\n");
}

TEST_F(ProjectFileTest, SaveThenOpenKeepsEverything) {
  newProject();
  // The root clip has id 0 and the two added clips get 1 and 2, the ids that clips[] uses further
  // down.
  TAVProject_addClip(project_);
  TAVProject_addClip(project_);
  project_->lastClip->framerate = 12.5f;
  // The name holds the characters that XML gives a meaning, so it comes back whole only if the
  // writer escapes them and the reader turns them back.
  snprintf(project_->lastClip->name, sizeof project_->lastClip->name, "%s", "walk <&> \"cycle\"");
  float color[3] = {0.25f, 0.5f, 0.75f};
  // These values have few decimals, so the six that the writer prints carry them through the text
  // closely enough for EXPECT_FLOAT_EQ.
  float range[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  // Each frame gets its own time, so a swapped pair shows up. 1000 is the longest time a frame may
  // have and must come through unchanged.
  const int32_t times[] = {33, 250, 1000, 77};
  const int32_t clips[] = {0, 2, 2, 1};
  for (int i = 0; i < 4; ++i) {
    std::string n = "Image" + std::to_string(i) + ".jpg";
    image(n, uint8_t(60 * i));
    // The i - 1 near the end is the index of the frame to insert after: -1 puts the first frame at
    // the start, 0 puts the second after it, and so on. The history file and the chroma picture
    // are set on one frame each, to show that they do not spread to a neighbour's slot.
    TAVProject_appendFrame(project_, times[i], 1000 + i, n.c_str(), ("o" + n).c_str(),
                           i == 1 ? "h_x.slg" : "", i & 1, color, range, i == 2 ? "bg.jpg" : "",
                           clips[i], i - 1, nullptr);
  }
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i sine=duration=1 " + folder_ + "/Audio/a.wav"), 0);
  // The numbers fit the one-second recording: 100 cut from the front, 300 from the back and 600
  // played make 1000 ms.
  TAVProject_appendAudioTrack(project_, "a.wav", 1, 300, 600, 200, 100, 300);
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  // The load destroys the project that was saved, so what is checked from here on can only have
  // come from the file.
  ASSERT_EQ(load(daxPath()), TAV_LOAD_XML);
  TAVProject *p = project_;
  ASSERT_EQ(p->clipCount, 3);
  EXPECT_STREQ(p->lastClip->name, "walk <&> \"cycle\"");
  EXPECT_FLOAT_EQ(p->lastClip->framerate, 12.5f);
  EXPECT_EQ(p->imageCount, 4);
  int i = 0;
  // The root clip's list runs through the frames of the whole project, whichever clip_id they
  // carry, so this walk meets all four in file order.
  for (TAVFrame *f = p->firstClip->firstFrame; f; f = f->next, ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(f->fileName), "Image" + std::to_string(i) + ".jpg");
    EXPECT_EQ(std::string(f->origFileName), "oImage" + std::to_string(i) + ".jpg");
    EXPECT_EQ(f->visibleTime, times[i]);
    EXPECT_EQ(f->timestamp, 1000 + i);
    EXPECT_EQ(f->clip_id, clips[i]);
    EXPECT_EQ(f->chromaEnable, i & 1);
    EXPECT_FLOAT_EQ(f->chromaColor[2], 0.75f);
    EXPECT_FLOAT_EQ(f->chromaRange[5], 0.6f);
  }
  // The loop would pass without a word on a shorter list; the count shows that it really saw four
  // frames.
  EXPECT_EQ(i, 4);
  EXPECT_STREQ(TAVProject_getFrame(p, 1)->drawHistoryFile, "h_x.slg");
  EXPECT_STREQ(TAVProject_getFrame(p, 2)->chromaImgName, "bg.jpg");
  // Two entries of clips[] are 2, so the third clip holds two frames, though both are in the root
  // clip's list as well.
  EXPECT_EQ(p->firstClip->next->next->frameCount, 2);
  TAVTrack *t = p->movie->firstTrack;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->next, nullptr);
  EXPECT_EQ(t->startTime, 300);
  EXPECT_EQ(t->duration, 600);
  EXPECT_EQ(t->frontOffset, 100);
  EXPECT_EQ(t->backOffset, 300);
  EXPECT_EQ(t->volume, 200);
  EXPECT_EQ(t->backgroundFlag, 1);
  EXPECT_EQ(p->audioCount, 1);
  // The sum is 1360 ms, from the frames alone.
  EXPECT_EQ(TAVMovieTrack_duration(p->movie->videoTrack), 33 + 250 + 1000 + 77);
}

TEST_F(ProjectFileTest, ReaderRules) {
  image("A.jpg", 10);
  image("B.jpg", 90);
  image("C.jpg", 170);
  // Each odd value has its check below. Elements are spread over lines and tabs, Gone.jpg has no
  // file, runTime is spelled with a capital, and order carries numbers that do not match the
  // element positions.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n"
      "<Clip id=\"0\" name=\"clip0\" framerate=\"15.000000\" runTime=\"999\" />\n</Clips>\n<Images>\n"
      "<Image fileName=\"A.jpg\" visibleTime=\"99.9\" chromaColor=\"0.5:0.25\" chromaRange=\"1:2:3:4:5:6:7:8\" />\n"
      "<Image fileName=\"Gone.jpg\" visibleTime=\"100\" />\n"
      "<Image\n   fileName=\"B.jpg\"\tvisibleTime=\"200\"   timestamp=\"1328159488\" order=\"1\" />\n"
      "<Image fileName=\"C.jpg\" visibleTime=\"5000\" order=\"40\" />\n"
      "</Images>\n<Audio>\n<AudioFile audioMovieFile=\"nothere.mov\" volume=\"70000\" duration=\"10\" />\n"
      "</Audio>\n</DAXAnimation>\n";
  ASSERT_EQ(loadText(text), TAV_LOAD_XML);
  TAVProject *p = project_;
  EXPECT_FLOAT_EQ(p->firstClip->framerate, 15.0f);
  // Sequence comes from the position in the file: order="1" and order="40" move nothing, and
  // dropping Gone.jpg closes the gap.
  EXPECT_EQ(order(), (std::vector<std::string>{"A.jpg", "B.jpg", "C.jpg"}));
  TAVFrame *a = p->firstClip->firstFrame;
  // Fractions are cut off, not rounded: 99.9 becomes 99.
  EXPECT_EQ(a->visibleTime, 99);
  EXPECT_FLOAT_EQ(a->chromaColor[0], 0.5f);
  EXPECT_FLOAT_EQ(a->chromaColor[1], 0.25f);
  // A list that is too short leaves the rest at zero, as with the two numbers given for three
  // colour parts. One that is too long, eight numbers for six range slots, keeps the first six.
  EXPECT_FLOAT_EQ(a->chromaColor[2], 0.0f);
  EXPECT_FLOAT_EQ(a->chromaRange[5], 6.0f);
  EXPECT_EQ(a->next->timestamp, 1328159488);
  EXPECT_EQ(p->firstClip->lastFrame->visibleTime, 1000);  // a frame shows for at most a second
  EXPECT_EQ(p->imageCount, 3);
  // The track stays although nothere.mov is not in the Audio folder, unlike a frame whose picture
  // is missing. The block format differs: BlockFormatOddLines expects a track with a missing
  // recording to be dropped.
  ASSERT_NE(p->movie->firstTrack, nullptr);
  EXPECT_EQ(p->movie->firstTrack->volume, 256);  // 70000 is clamped to full volume, not wrapped
  EXPECT_EQ(p->audioCount, 1);
  // The file's own running time is not believed: the root's is the sum of its frames' times,
  // the movie agrees, and a frame added after the last one starts where the movie ends.
  EXPECT_EQ(p->firstClip->runtime, 99 + 200 + 1000);
  EXPECT_EQ(TAVMovieTrack_duration(p->movie->videoTrack), 99 + 200 + 1000);
  image("D.jpg", 50);
  // Passing the index of the last frame, 2, appends after it, and the call returns the new frame's
  // index, 3. Null colour and range pointers are accepted. The links checked next show that the
  // new frame is joined to the list as well as set as its last.
  EXPECT_EQ(TAVProject_appendFrame(p, 100, 0, "D.jpg", "D.jpg", "", 0, nullptr, nullptr, "", 0,
                                   p->firstClip->frameCount - 1, nullptr),
            3);
  EXPECT_EQ(p->firstClip->lastFrame->prev->next, p->firstClip->lastFrame);
  EXPECT_STREQ(p->firstClip->lastFrame->fileName, "D.jpg");
  EXPECT_EQ(p->firstClip->runtime, 1399);
  EXPECT_EQ(TAVMovieTrack_duration(p->movie->videoTrack), 1399);
  // The missing image is gone from the next file too.
  TAVProject_saveProject(p, folder_.c_str(), 0);
  std::string saved = readText(daxPath());
  EXPECT_EQ(saved.find("Gone.jpg"), std::string::npos);
  // This guards the check above, which a save that wrote no frames would also pass.
  EXPECT_NE(saved.find("B.jpg"), std::string::npos);
}

TEST_F(ProjectFileTest, NamesThatLeaveTheProjectAreIgnored) {
  image("A.jpg", 10);
  // A picture outside Images that a crafted file tries to reach.
  ASSERT_TRUE(projtest::writeBytes(tmp_.file("outside.jpg"), projtest::solidJpeg(W, H, 1, 2, 3)));
  // This one has the wrong size. Were it accepted, bringing it to the frame size would change its
  // bytes, which the comparison at the end would show.
  ASSERT_TRUE(projtest::writeBytes(tmp_.file("wrong-size.jpg"), projtest::solidJpeg(50, 50, 1, 2, 3)));
  std::string outsideAbs = tmp_.file("wrong-size.jpg");
  const std::string text =
      "<DAXAnimation><Clips><Clip id=\"0\" name=\"clip0\" framerate=\"10\" /></Clips><Images>"
      "<Image fileName=\"../../outside.jpg\" visibleTime=\"100\" />"
      "<Image fileName=\"" + outsideAbs + "\" visibleTime=\"100\" />"
      "<Image fileName=\"A.jpg\" origFileName=\"../x.jpg\" drawHistoryFile=\"/etc/passwd\" "
      "chromaImgName=\"..\" visibleTime=\"100\" />"
      "</Images><Audio><AudioFile audioMovieFile=\"../../../etc/hosts\" /></Audio></DAXAnimation>";
  std::string before = readText(outsideAbs);
  ASSERT_EQ(loadText(text), TAV_LOAD_XML);
  // The main name decides whether the frame is kept: the first two frames are dropped for theirs,
  // while A.jpg stays and only its three other names are emptied, as checked next.
  EXPECT_EQ(order(), (std::vector<std::string>{"A.jpg"}));
  TAVFrame *f = project_->firstClip->firstFrame;
  EXPECT_STREQ(f->origFileName, "");
  EXPECT_STREQ(f->drawHistoryFile, "");
  EXPECT_STREQ(f->chromaImgName, "");
  // A track has no use without its recording, so a refused name drops the track, where a merely
  // missing file in ReaderRules does not.
  EXPECT_EQ(project_->movie->firstTrack, nullptr);
  EXPECT_EQ(readText(outsideAbs), before);  // not rescaled in place
}

TEST_F(ProjectFileTest, DamagedFilesAreRefusedAndLeftAlone) {
  newProject();
  image("A.jpg", 10);
  append("A.jpg", 100, 0);
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  // The good text is taken from a real save, so the truncated case is half of what the writer
  // itself produces, with elements left open.
  const std::string good = readText(daxPath());

  std::string random;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  srand(7);
  for (int i = 0; i < 4096; ++i) random.push_back(char(rand() & 0xff));
  struct Case { const char *what; std::string text; };
  const Case cases[] = {
      {"random bytes", random},
      {"truncated XML", good.substr(0, good.size() / 2)},
      {"XML that is not a project", "<?xml version=\"1.0\"?>\n<html><body>hello</body></html>\n"},
      {"empty file", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(daxtest::writeFile(daxPath(), c.text));
    // Taken after the damaged text is in place, so a difference can only come from the load: a
    // rewritten project file, a changed picture or an added file.
    auto before = snapshot();
    EXPECT_EQ(load(daxPath()), TAV_LOAD_FAILED);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(ProjectFileTest, BlockFormatVersionRules) {
  image("Image1.jpg", 10);
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i sine=duration=4 " + folder_ + "/Audio/Audio1.wav"), 0);
  struct Case { const char *version, *time; int32_t visible; const char *start; int32_t startMs; };
  // Times come in seconds or in milliseconds, and the two fields do not switch together. Version
  // 4.2 reads 0.1 and 2.5 as seconds, giving 100 and 2500. Version 3.0 reads the time 40 as
  // milliseconds but the start 1.25 as seconds, giving 1250. From 4.4 on both are milliseconds in
  // these cases.
  static const Case cases[] = {
      {"4.2", "0.1", 100, "2.5", 2500},
      {"4.5", "100", 100, "2500", 2500},
      {"4.4", "250", 250, "300", 300},
      {"3.0", "40", 40, "1.25", 1250},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    std::string text = std::string("<header>\n<version>") + c.version + "</version>\n</header>\n"
                       "<image>\n<filename>Image1.jpg</filename>\n<time>" + c.time + "</time>\n</image>\n"
                       "<audioTrack>\n<filename>Audio1.wav</filename>\n<startTime>" + c.start +
                       "</startTime>\n<duration>1</duration>\n</audioTrack>\n";
    ASSERT_EQ(loadText(text, "Garden.txt"), TAV_LOAD_BLOCK);
    ASSERT_NE(project_->firstClip->firstFrame, nullptr);
    EXPECT_EQ(project_->firstClip->firstFrame->visibleTime, c.visible);
    ASSERT_NE(project_->movie->firstTrack, nullptr);
    EXPECT_EQ(project_->movie->firstTrack->startTime, c.startMs);
    // The blocks give no volume, and a track without one plays at full volume, not at zero.
    EXPECT_EQ(project_->movie->firstTrack->volume, 256);
  }
}

TEST_F(ProjectFileTest, BlockFormatKeepsFileOrderAcrossClips) {
  for (const char *n : {"Image1.jpg", "Image2.jpg", "Image3.jpg", "Image4.jpg"}) image(n, 50);
  // The first clip block becomes clip 1, after the root clip, so clipMember 1 means walk. Images 1
  // and 4 name no clip and belong to the root clip alone. They stand on both sides of the clip's
  // frames so that grouping by clip would show as a changed order.
  const std::string text =
      "<header>\n<version>4.5</version>\n<imageCount>4</imageCount>\n</header>\n"
      "<image>\n<filename>Image1.jpg</filename>\n<time>100</time>\n</image>\n"
      "<clip>\n<name>walk</name>\n<framerate>12</framerate>\n</clip>\n"
      "<image>\n<filename>Image2.jpg</filename>\n<time>100</time>\n<clipMember>1</clipMember>\n</image>\n"
      "<image>\n<filename>Image3.jpg</filename>\n<time>100</time>\n<clipMember>1</clipMember>\n"
      "<chromaColor>0.5:0.25</chromaColor>\n</image>\n"
      "<image>\n<filename>Image4.jpg</filename>\n<time>100</time>\n</image>\n";
  ASSERT_EQ(loadText(text, "Garden.txt"), TAV_LOAD_BLOCK);
  EXPECT_EQ(order(), (std::vector<std::string>{"Image1.jpg", "Image2.jpg", "Image3.jpg", "Image4.jpg"}));
  EXPECT_EQ(project_->clipCount, 2);
  EXPECT_STREQ(project_->lastClip->name, "walk");
  EXPECT_FLOAT_EQ(project_->lastClip->framerate, 12.0f);
  // Images 2 and 3 are counted in this clip and still appear in the root clip's list above.
  EXPECT_EQ(project_->lastClip->frameCount, 2);
  EXPECT_EQ(project_->imageCount, 4);
  EXPECT_FLOAT_EQ(TAVProject_getFrame(project_, 2)->chromaColor[1], 0.25f);
  EXPECT_FLOAT_EQ(TAVProject_getFrame(project_, 2)->chromaColor[2], 0.0f);
}

TEST_F(ProjectFileTest, BlockFormatOddLines) {
  image("Image1.jpg", 10);
  // The file exists but holds nothing, which the reader treats differently from the missing
  // recording named further down: it removes the file.
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Audio/empty.mov", ""));
  std::string longLine(1000, 'x');
  // Only the third image block has a usable name, its own closing line and no block around it, so
  // it is the one that must give a frame.
  const std::string text =
      "garbage before anything\n" + longLine + "\n"
      "  <image>\n"  // not in the first column: not a block
      "<image>\n<filename>Image1.jpg\n<time>abc</time>\n<filename></filename>\n</image>\n"
      "<image>\n<filename>../Image1.jpg</filename>\n</image>\n"
      "<image>\n<filename>Image1.jpg</filename>\n<time>120</time>\n<chromaRange>1:2</chromaRange>\n</image>\n"
      "<audioTrack>\n<filename>empty.mov</filename>\n<startTime>1</startTime>\n</audioTrack>\n"
      "<audioTrack>\n<filename>missing.mov</filename>\n</audioTrack>\n"
      "<scene>\n<clip>\n<name>" + std::string(400, 'n') + "</name>\n"
      "<image>\n<filename>Image1.jpg</filename>\n";  // cut off inside a block
  ASSERT_EQ(loadText(text, "Garden.txt"), TAV_LOAD_BLOCK);
  // The first block ends with an empty name, the second has an unsafe one, and the last image
  // sits inside a clip block that never ends.
  EXPECT_EQ(project_->firstClip->frameCount, 1);
  // 120 identifies the frame as the one from the third block; the first block names the same
  // picture but has no readable time.
  EXPECT_EQ(project_->firstClip->firstFrame->visibleTime, 120);
  EXPECT_FLOAT_EQ(project_->firstClip->firstFrame->chromaRange[1], 2.0f);
  EXPECT_FLOAT_EQ(project_->firstClip->firstFrame->chromaRange[2], 0.0f);
  EXPECT_EQ(project_->movie->firstTrack, nullptr);
  // access() returns 0 when the file exists, so a nonzero result means that the load itself
  // deleted it. Opening a project in this way can therefore change its folder.
  EXPECT_NE(access((folder_ + "/Audio/empty.mov").c_str(), F_OK), 0);  // empty recordings go
  ASSERT_EQ(project_->clipCount, 2);  // the cut-off clip block still makes its clip
  EXPECT_STREQ(project_->lastClip->name, "clip1");  // its name line was too long to read
}

TEST_F(ProjectFileTest, NumbersIgnoreTheUserLocale) {
  const char *comma[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "nl_NL.UTF-8"};
  const char *found = nullptr;
  // A successful setlocale takes effect for the whole process at once, so the loop stops with the
  // comma locale already in force.
  for (const char *l : comma)
    if (setlocale(LC_NUMERIC, l)) { found = l; break; }
  if (!found) {
    // Build one from the locale sources when none is installed.
    std::string dir = tmp_.path() + "/locales";
    mkdir(dir.c_str(), 0755);
    if (daxtest::run("localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1") == 0) {
      // LOCPATH makes glibc look in this folder for locales, so the new one can be used without
      // installing it.
      setenv("LOCPATH", dir.c_str(), 1);
      if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) found = "de_DE.UTF-8";
    }
  }
  if (!found) GTEST_SKIP() << "no locale with a decimal comma available";
  // This makes sure that the locale really uses a comma; without it the test could pass while
  // showing nothing.
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  newProject();
  project_->firstClip->framerate = 12.5f;
  // Both the save and the load run under the comma locale. A plain printf would write 12,500000
  // here, and a plain strtod would stop at the point in 12.500000 and give 12.
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  std::string text = readText(daxPath());
  ASSERT_EQ(load(daxPath()), TAV_LOAD_XML);
  // The locale belongs to the process, so it is put back before the remaining checks and would
  // otherwise carry over to later tests.
  setlocale(LC_NUMERIC, "C");
  EXPECT_NE(text.find("framerate=\"12.500000\""), std::string::npos);
  EXPECT_FLOAT_EQ(project_->firstClip->framerate, 12.5f);
}

TEST_F(ProjectFileTest, FailedSaveKeepsTheOldFileAndModified) {
  newProject();
  // Thirty frames make a file of several kilobytes, far above the 512 bytes allowed later, so the
  // write is sure to be cut off.
  for (int i = 0; i < 30; ++i) {
    std::string n = "I" + std::to_string(i) + ".jpg";
    image(n, 10);
    append(n, 100, i - 1);
  }
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  ASSERT_EQ(project_->modified, 0);
  const std::string old = readText(daxPath());
  // The change makes the new text differ from the old, so a file that was replaced after all would
  // be noticed. The field is written directly, so the flag has to be set by hand as well.
  project_->firstClip->framerate = 24;
  project_->modified = 1;

  // A disk that fills up mid-write: the file size limit cuts the write off.
  daxtest::FileSizeLimit limit(512);
  ASSERT_TRUE(limit.ok());
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  // The limit has to go before anything else writes a file, such as the list that snapshot() makes
  // or the last save of this test.
  limit.lift();
  EXPECT_EQ(TAVProject_lastSaveOK(), 0);
  EXPECT_EQ(project_->modified, 1);
  EXPECT_EQ(readText(daxPath()), old);

  // A project file that cannot be replaced.
  std::string other = tmp_.path() + "/Other";
  mkdir(other.c_str(), 0755);
  // A directory under the project file's name does this for every user: a regular file cannot be
  // renamed over it, nor can it be opened for writing. Permission bits would not stop root.
  mkdir((other + "/Garden.dax").c_str(), 0755);
  TAVProject_saveProject(project_, other.c_str(), 0);
  EXPECT_EQ(project_->modified, 1);

  // No temporary files are left behind.
  auto files = snapshot();
  for (auto &kv : files) EXPECT_EQ(kv.first.find(".tmp-"), std::string::npos) << kv.first;

  // Earlier failures must not stick: with the limit gone the same project saves again, the flag
  // clears and the new rate reaches the file.
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  EXPECT_EQ(project_->modified, 0);
  EXPECT_NE(readText(daxPath()).find("framerate=\"24.000000\""), std::string::npos);
}

TEST_F(ProjectFileTest, ResolveProjectPaths) {
  char folder[1024], file[256];
  // The folder exists but holds no project file yet, and that gives 0.
  EXPECT_EQ(TAV_resolveProjectPath(folder_.c_str(), folder, sizeof folder, file, sizeof file), 0);
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Garden.txt", "<header>\n</header>\n"));
  ASSERT_EQ(TAV_resolveProjectPath((folder_ + "/").c_str(), folder, sizeof folder, file, sizeof file), 1);
  EXPECT_STREQ(file, "Garden.txt");
  // With both files present the folder resolves to the .dax one. Its content is a single letter,
  // so the choice rests on the name and not on what the file holds.
  ASSERT_TRUE(daxtest::writeFile(daxPath(), "x"));
  ASSERT_EQ(TAV_resolveProjectPath(folder_.c_str(), folder, sizeof folder, file, sizeof file), 1);
  EXPECT_STREQ(file, "Garden.dax");
  // Naming a file outright overrides that preference, even though the .dax file is there.
  ASSERT_EQ(TAV_resolveProjectPath((folder_ + "/Garden.txt").c_str(), folder, sizeof folder, file, sizeof file), 1);
  EXPECT_STREQ(file, "Garden.txt");
  // The folder comes back as its real path, without the trailing slash some of the inputs have.
  // With a null buffer realpath allocates the result, which is freed at the end.
  char *real = realpath(folder_.c_str(), nullptr);
  EXPECT_STREQ(folder, real);

  // The folder named from inside it or through "." and "..": its real name says the file's.
  char *here = getcwd(nullptr, 0);
  // The working directory is shared by the whole process, so it is saved above and restored after
  // the loop, before later tests use relative paths.
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  const std::string base = folder_.substr(folder_.find_last_of('/') + 1);
  for (const std::string in : {std::string("."), std::string("./"), std::string(".//"), "../" + base,
                               "../" + base + "/", folder_ + "/.", folder_ + "/./"}) {
    SCOPED_TRACE(in);
    // Cleared on each turn, or the right answer from the turn before would hide a call that wrote
    // nothing.
    folder[0] = file[0] = 0;
    EXPECT_EQ(TAV_resolveProjectPath(in.c_str(), folder, sizeof folder, file, sizeof file), 1);
    EXPECT_STREQ(file, "Garden.dax");
    EXPECT_STREQ(folder, real);
  }
  EXPECT_EQ(chdir(here), 0);
  free(here);
  free(real);
}

// Numbers read from a file are clamped to the model's range in both formats, never wrapped
// nor converted out of range (a float-to-int conversion of 2147483647 gave -2147483648).
TEST_F(ProjectFileTest, NumbersAreRangeChecked) {
  image("Image1.jpg", 10);
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i sine=duration=1 " + folder_ + "/Audio/Audio1.wav"), 0);
  struct Case {
    const char *what, *time, *start, *duration, *offset, *volume, *framerate;
    int32_t visible, startMs, durationMs, offsetMs;
    int16_t vol;
    float rate;
  };
  const int32_t kMax = TAV_MAX_TIME_MS;
  // Values that are too large go to the upper limit: 1000 for a frame's time, kMax for track
  // times, 256 for volume and 30 for the rate. Negative times and volumes become 0, but a negative
  // rate becomes 10, the default, and not a lower limit. NaN needs care, since every ordering
  // comparison with it is false and a simple clamp can let it through. The recording lasts one
  // second, so the larger track times also show that they are not cut to its length.
  static const Case cases[] = {
      {"largest int", "2147483647", "2147483647", "2147483647", "2147483647", "2147483647", "2147483647",
       1000, kMax, kMax, kMax, 256, 30.0f},
      {"beyond 64 bits", "1e300", "99999999999999999999", "99999999999999999999", "99999999999999999999", "99999",
       "1e39", 1000, kMax, kMax, kMax, 256, 30.0f},
      {"negative", "-5", "-2147483648", "-1", "-7", "-300", "-10", 0, 0, 0, 0, 0, 10.0f},
      {"not numbers", "nan", "x", "", "abc", "loud", "nan", 0, 0, 0, 0, 0, 10.0f},
      {"in range", "100", "1500", "800", "20", "128", "12.5", 100, 1500, 800, 20, 128, 12.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The start value is also used for the clip's runtime, the frame's clip_id and part of the
    // colour, so those conversions meet the same extreme numbers.
    const std::string xml =
        std::string("<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n\t<Clip id=\"0\" name=\"clip0\" framerate=\"") +
        c.framerate + "\" runtime=\"" + c.start + "\" />\n</Clips>\n<Images>\n\t<Image clip_id=\"" + c.start +
        "\" fileName=\"Image1.jpg\" visibleTime=\"" + c.time + "\" chromaColor=\"" + c.time + ":" + c.start +
        ":0\" />\n</Images>\n<Audio>\n\t<AudioFile startTime=\"" + c.start + "\" duration=\"" + c.duration +
        "\" frontOffset=\"" + c.offset + "\" backOffset=\"" + c.offset + "\" volume=\"" + c.volume +
        "\" audioMovieFile=\"Audio1.wav\" />\n</Audio>\n</DAXAnimation>\n";
    // Here the rate needs a clip block of its own, as the header sets nothing for the root clip.
    const std::string block = std::string("<header>\n<version>4.5</version>\n</header>\n<clip>\n<framerate>") +
                              c.framerate + "</framerate>\n</clip>\n<image>\n<filename>Image1.jpg</filename>\n<time>" +
                              c.time + "</time>\n<clipMember>" + c.start + "</clipMember>\n</image>\n"
                              "<audioTrack>\n<filename>Audio1.wav</filename>\n<startTime>" + c.start +
                              "</startTime>\n<duration>" + c.duration + "</duration>\n<frontOffset>" + c.offset +
                              "</frontOffset>\n<backOffset>" + c.offset + "</backOffset>\n<volume>" + c.volume +
                              "</volume>\n</audioTrack>\n";
    for (int format = 0; format < 2; ++format) {
      SCOPED_TRACE(format ? "block" : "xml");
      ASSERT_EQ(loadText(format ? block : xml, format ? "Garden.txt" : "Garden.dax"),
                format ? TAV_LOAD_BLOCK : TAV_LOAD_XML);
      // In XML the element with id 0 describes the root clip itself; in the block format the clip
      // block makes a second clip after it.
      TAVClip *clip = format ? project_->firstClip->next : project_->firstClip;
      ASSERT_NE(clip, nullptr);
      EXPECT_FLOAT_EQ(clip->framerate, c.rate);
      ASSERT_NE(project_->firstClip->firstFrame, nullptr);
      EXPECT_EQ(project_->firstClip->firstFrame->visibleTime, c.visible);
      // Only the sign is checked, because the formats are given clip ids that no clip has.
      EXPECT_GE(project_->firstClip->firstFrame->clip_id, 0);
      ASSERT_NE(project_->movie->firstTrack, nullptr);
      TAVTrack *t = project_->movie->firstTrack;
      EXPECT_EQ(t->startTime, c.startMs);
      EXPECT_EQ(t->duration, c.durationMs);
      EXPECT_EQ(t->frontOffset, c.offsetMs);
      EXPECT_EQ(t->backOffset, c.offsetMs);
      // The volume is a 16-bit field, so the clamp has to come before the narrowing: 99999 stored
      // directly would wrap to -31073 and end up silent or negative instead of 256.
      EXPECT_EQ(t->volume, c.vol);
    }
  }
}

// Loading and destroying leaks nothing: not the half-built tree of mxml's failed XML parse
// (every block-format load has one), nor the frames of a root clip whose file gave it an id.
TEST_F(ProjectFileTest, LoadingLeaksNothing) {
  image("Image1.jpg", 10);
  struct Case {
    const char *what, *file, *text;
  };
  static const Case cases[] = {
      {"block format", "Garden.txt",
       "<header>\n<version>4.4</version>\n</header>\n<clip>\n<name>walk</name>\n</clip>\n"
       "<image>\n<filename>Image1.jpg</filename>\n<time>100</time>\n</image>\n"},
      {"root clip with id 1", "Garden.dax",
       "<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n\t<Clip id=\"1\" name=\"clip0\" />\n</Clips>\n"
       "<Images>\n\t<Image fileName=\"Image1.jpg\" visibleTime=\"100\" />\n</Images>\n</DAXAnimation>\n"},
  };
  // The switch takes no project, so it holds for the whole process and is turned back on at the
  // end of the test.
  TAVProject_setUseGL(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(daxtest::writeFile(folder_ + "/" + c.file, c.text));
    auto cycle = [&] {
      TAVProject *p = TAVProject_create(name_.c_str(), folder_.c_str(), W, H);
      p->readOnly = 1;
      FILE *f = fopen((folder_ + "/" + c.file).c_str(), "r");
      EXPECT_NE(TAVProject_loadFromFile(p, f, nullptr), TAV_LOAD_FAILED);
      fclose(f);
      // Shows that a picture was really loaded. Without a frame in the project, the leak of a
      // frame could not appear in the count.
      EXPECT_EQ(p->firstClip->frameCount, 1);
      TAVProject_destroy(p);
    };
    for (int i = 0; i < 20; ++i) cycle();  // caches and thread-locals settle
    // A leak of one parse (90 bytes or more) or one frame (over 1 KB) per load adds 45 KB or
    // more to every round; other threads' allocations may disturb one round, not all three.
    size_t least = SIZE_MAX;
    for (int round = 0; round < 3; ++round) {
      size_t before = mallinfo2().uordblks;
      for (int i = 0; i < 500; ++i) cycle();
      size_t after = mallinfo2().uordblks;
      // size_t is unsigned, so a round that ends with less memory in use would wrap to a huge
      // number; it counts as 0 instead.
      least = std::min(least, after > before ? after - before : 0);
    }
    // The bound leaves room for small changes in the allocator and is still far below 500 times
    // 90, the 45000 bytes of the smallest leak looked for.
    EXPECT_LT(least, 8192u);
    unlink((folder_ + "/" + c.file).c_str());
  }
  TAVProject_setUseGL(1);
}

// The frame size: kept on the root element when it is not 640 x 480, read back as recorded;
// a file without it (or with an unusable one) is 640 x 480 unless its first picture is larger.
// Unusable: not a plain decimal number, odd, a side under 16 or over 7680, more pixels than
// 7680 x 4320, or one side more than four times the other. A larger first picture of an odd
// size gives its even size; one no frame can be is reported as such, with its own size. A
// first picture that does not read, or claims a size past decoding, is passed over.
TEST_F(ProjectFileTest, FrameSizeComesFromTheFile) {
  newProject(1280, 720);
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  const std::string saved = readText(daxPath());
  // The XML declaration takes 21 characters and its newline is at index 21, so searching from 22
  // finds the end of the second line, and the text compared is the first two lines.
  EXPECT_EQ(saved.substr(0, saved.find('\n', 22) + 1),
            "<?xml version=\"1.0\"?>\n<DAXAnimation width=\"1280\" height=\"720\">\n");

  // Against 640 x 480, Small is below the default and Large above it. Odd would have to lose one
  // pixel each way, and Thin is five times as wide as it is tall, past the limit of four.
  image("Small.jpg", 10, 0, 0, 320, 240);
  image("Large.jpg", 10, 0, 0, 800, 600);
  image("Odd.jpg", 10, 0, 0, 801, 601);
  image("Thin.jpg", 10, 0, 0, 2000, 400);
  ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/Huge.jpg", projtest::claimedSizeJpeg(12000, 9000)));
  ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/Absurd.jpg", projtest::claimedSizeJpeg(65000, 65000)));
  ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/Broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2}));
  // Large.jpg is always the second picture, which tells two outcomes apart: a small first picture
  // that was read gives 640 x 480 as the default, while one that was passed over gives 800 x 600
  // from the second.
  auto xml = [](const char *rootAttrs, const char *first) {
    return std::string("<?xml version=\"1.0\"?>\n<DAXAnimation") + rootAttrs + ">\n<Clips>\n"
           "\t<Clip id=\"0\" name=\"clip0\" framerate=\"10.000000\" runtime=\"100\" />\n</Clips>\n"
           "<Images>\n\t<Image clip_id=\"0\" fileName=\"" + first + "\" visibleTime=\"100\" />\n"
           "\t<Image clip_id=\"0\" fileName=\"Large.jpg\" visibleTime=\"100\" />\n</Images>\n"
           "<Audio />\n</DAXAnimation>\n";
  };
  // There is only one picture here, so if it cannot be read the answer falls back to the default.
  auto block = [](const char *first) {
    return std::string("<header>\n<version>4.5</version>\n</header>\n<image>\n<filename>") + first +
           "</filename>\n<time>100</time>\n</image>\n";
  };
  struct Case { const char *what; std::string text; int w, h, kind; };
  // Limits are tried on both sides. 480 x 1920 is exactly four to one and is kept; 7680 x 7680 has
  // sides within range but 58982400 pixels, more than the 33177600 of 7680 x 4320. 65536 squared
  // is 2 to the 32nd, which would come out as 0 in 32 bits. A size with one unusable side is
  // dropped as a whole: with width 1280 alone, the result is 640 x 480.
  const Case cases[] = {
      {"recorded", xml(" width=\"1920\" height=\"1080\"", "Small.jpg"), 1920, 1080, TAV_FRAME_SIZE_RECORDED},
      {"recorded smaller than the pictures", xml(" width=\"320\" height=\"240\"", "Large.jpg"), 320, 240,
       TAV_FRAME_SIZE_RECORDED},
      {"none, small first picture", xml("", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"none, large first picture", xml("", "Large.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"none, first picture missing", xml("", "Gone.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"width only", xml(" width=\"1280\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"not numbers", xml(" width=\"12x\" height=\"720\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"odd", xml(" width=\"1281\" height=\"720\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"huge", xml(" width=\"99999\" height=\"720\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"negative", xml(" width=\"-1280\" height=\"-720\"", "Large.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"zero", xml(" width=\"0\" height=\"0\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"height only", xml(" height=\"720\"", "Large.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"exponent", xml(" width=\"1e9\" height=\"1080\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"unit after the number", xml(" width=\"1280px\" height=\"720\"", "Small.jpg"), 640, 480,
       TAV_FRAME_SIZE_DEFAULT},
      {"junk before the number", xml(" width=\"x1280\" height=\"720\"", "Small.jpg"), 640, 480,
       TAV_FRAME_SIZE_DEFAULT},
      {"space before the number", xml(" width=\" 1280\" height=\"720\"", "Small.jpg"), 1280, 720,
       TAV_FRAME_SIZE_RECORDED},
      {"empty", xml(" width=\"\" height=\"\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"beyond a long", xml(" width=\"99999999999999999999999\" height=\"720\"", "Small.jpg"), 640, 480,
       TAV_FRAME_SIZE_DEFAULT},
      {"100000 square", xml(" width=\"100000\" height=\"100000\"", "Large.jpg"), 800, 600,
       TAV_FRAME_SIZE_PICTURE},
      {"65536 square", xml(" width=\"65536\" height=\"65536\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"odd and small", xml(" width=\"641\" height=\"479\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"odd, odd pictures", xml(" width=\"801\" height=\"601\"", "Odd.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"very thin", xml(" width=\"16\" height=\"4000\"", "Large.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"too many pixels", xml(" width=\"7680\" height=\"7680\"", "Large.jpg"), 800, 600,
       TAV_FRAME_SIZE_PICTURE},
      {"under 16", xml(" width=\"8\" height=\"8\"", "Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"largest", xml(" width=\"7680\" height=\"4320\"", "Small.jpg"), 7680, 4320, TAV_FRAME_SIZE_RECORDED},
      {"four times as tall", xml(" width=\"480\" height=\"1920\"", "Small.jpg"), 480, 1920,
       TAV_FRAME_SIZE_RECORDED},
      {"smallest", xml(" width=\"16\" height=\"16\"", "Small.jpg"), 16, 16, TAV_FRAME_SIZE_RECORDED},
      {"none, odd first picture", xml("", "Odd.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"none, first picture larger than any frame", xml("", "Huge.jpg"), 12000, 9000,
       TAV_FRAME_SIZE_UNSUPPORTED},
      {"none, first picture too thin for a frame", xml("", "Thin.jpg"), 2000, 400, TAV_FRAME_SIZE_UNSUPPORTED},
      {"none, first picture beyond decoding, the next one says", xml("", "Absurd.jpg"), 800, 600,
       TAV_FRAME_SIZE_PICTURE},
      {"none, first picture broken, the next one says", xml("", "Broken.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"block format, first picture broken", block("Broken.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
      {"recorded, first picture larger than any frame", xml(" width=\"1920\" height=\"1080\"", "Huge.jpg"),
       1920, 1080, TAV_FRAME_SIZE_RECORDED},
      {"block format, large picture", block("Large.jpg"), 800, 600, TAV_FRAME_SIZE_PICTURE},
      {"block format, small picture", block("Small.jpg"), 640, 480, TAV_FRAME_SIZE_DEFAULT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Block-format text is written under the .dax name too, so the format has to be told from the
    // content and not from the extension.
    ASSERT_TRUE(daxtest::writeFile(daxPath(), c.text));
    FILE *f = fopen(daxPath().c_str(), "r");
    ASSERT_NE(f, nullptr);
    fgetc(f);  // the reader rewinds whatever was read before
    int w = 0, h = 0;
    // No project is needed, only the folder, where the pictures are looked up, and the open file.
    // The size is also filled in for an unsupported picture, so a caller can report it.
    EXPECT_EQ(TAVProject_fileFrameSize(folder_.c_str(), f, &w, &h), c.kind);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // The file is left at its start, so the same handle can be passed on to a load.
    EXPECT_EQ(ftell(f), 0);
    fclose(f);
  }
}
