// Files of a project folder: reading, replacing and removing never leave the project's real
// folder, never open anything but a regular file and never write through a link; and the
// journal of frames and tracks added since the last save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "project/project_files.h"
#include "project_fixture.h"

namespace {

using projtest::readText;

// Taken before and after a call, so that a test can tell whether the bytes of a file outside the
// project changed.
std::string checksum(const std::string &path) { return daxtest::md5(path); }

// lstat looks at the name itself; stat would follow the link and report the type of its target. A
// missing name gives false.
bool isLink(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
// Also by lstat, so a link to a regular file gives false. That is how the write test tells a
// replaced link from one that was written through.
bool isRegular(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The kinds of thing a name inside a hostile project can be.
enum Kind { OUTSIDE_FILE, OUTSIDE_FOLDER, DANGLING, LOOP, FIFO, INSIDE_FILE, PLAIN };
// The text in what also becomes the suffix of the test name, so two rows must still differ once
// their punctuation and spaces have turned into underscores.
struct LinkCase {
  const char *what;
  Kind kind;
  bool readable;  // openRead gives a descriptor
};

// Just the last two rows end at a regular file inside the project, so they are the readable ones.
// The link inside counts as readable because its target stays within the real project folder.
const LinkCase kLinkCases[] = {
    {"link to a file outside", OUTSIDE_FILE, false},
    {"folder linked outside", OUTSIDE_FOLDER, false},
    {"dangling link", DANGLING, false},
    {"link loop", LOOP, false},
    {"FIFO", FIFO, false},
    {"link to a file inside", INSIDE_FILE, true},
    {"plain file", PLAIN, true},
};

// Each kind is built under the same relative name, Images/x.jpg, so the three tests can make
// identical calls and vary just their expectations by kind.
class ProjectFilesLinks : public ::testing::TestWithParam<LinkCase> {
protected:
  void SetUp() override {
    project_ = tmp_.file("Proj");
    outside_ = tmp_.file("outside");
    mkdir(project_.c_str(), 0755);
    mkdir(outside_.c_str(), 0755);
    mkdir((project_ + "/Data").c_str(), 0755);
    // The two texts differ in content and length (13 and 12 bytes), so a read shows which of the
    // files it reached.
    ASSERT_TRUE(daxtest::writeFile(outside_ + "/secret.jpg", "outside bytes"));
    ASSERT_TRUE(daxtest::writeFile(project_ + "/Data/real.jpg", "inside bytes"));
    outsideSum_ = checksum(outside_ + "/secret.jpg");
    // rel names the thing under test inside the project.
    switch (GetParam().kind) {
      case OUTSIDE_FILE:
        mkdir((project_ + "/Images").c_str(), 0755);
        symlink((outside_ + "/secret.jpg").c_str(), (project_ + "/Images/x.jpg").c_str());
        break;
      // Here the parent folder is the link and x.jpg lies outside as a second link. A check of the
      // last path component alone would miss this; the tests also look at whether that outer x.jpg
      // is still a link afterwards.
      case OUTSIDE_FOLDER:
        symlink(outside_.c_str(), (project_ + "/Images").c_str());
        symlink("secret.jpg", (outside_ + "/x.jpg").c_str());
        break;
      // The target is deliberately not created: reading has to fail, yet a replace must still
      // succeed by putting a file where the link was.
      case DANGLING:
        mkdir((project_ + "/Images").c_str(), 0755);
        symlink((outside_ + "/nothing.jpg").c_str(), (project_ + "/Images/x.jpg").c_str());
        break;
      // x.jpg and y.jpg name each other, so following either one ends in an error from the system
      // instead of a file.
      case LOOP:
        mkdir((project_ + "/Images").c_str(), 0755);
        symlink("y.jpg", (project_ + "/Images/x.jpg").c_str());
        symlink("x.jpg", (project_ + "/Images/y.jpg").c_str());
        break;
      case FIFO:
        mkdir((project_ + "/Images").c_str(), 0755);
        ASSERT_EQ(mkfifo((project_ + "/Images/x.jpg").c_str(), 0644), 0);
        break;
      case INSIDE_FILE:
        mkdir((project_ + "/Images").c_str(), 0755);
        // A relative target is resolved from the folder holding the link, so this is
        // Images/../Data/real.jpg, which stays in the project.
        symlink("../Data/real.jpg", (project_ + "/Images/x.jpg").c_str());
        break;
      case PLAIN:
        mkdir((project_ + "/Images").c_str(), 0755);
        ASSERT_TRUE(daxtest::writeFile(project_ + "/Images/x.jpg", "inside bytes"));
        break;
    }
  }
  daxtest::TempDir tmp_;
  std::string project_, outside_, outsideSum_;
};

TEST_P(ProjectFilesLinks, ReadsOnlyWhatIsInsideAndRegular) {
  const LinkCase &c = GetParam();
  // An ordinary open of a FIFO for reading waits until someone opens it for writing, and nobody
  // does here. The clock covers that case.
  auto start = std::chrono::steady_clock::now();
  // Starts at a value no file can have, so the check for 12 below proves that the call filled it
  // in.
  int64_t size = -1;
  int fd = TAVProjectFile_openRead(project_.c_str(), "Images/x.jpg", &size);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // never blocks
  EXPECT_EQ(fd >= 0, c.readable);
  EXPECT_EQ(TAVProjectFile_exists(project_.c_str(), "Images/x.jpg"), c.readable ? 1 : 0);
  if (fd >= 0) {
    // Zeroed and larger than the 12 bytes expected, so the text is terminated for the string
    // comparison.
    char buf[64] = {0};
    EXPECT_EQ(read(fd, buf, sizeof buf), 12);
    EXPECT_STREQ(buf, "inside bytes");
    EXPECT_EQ(size, 12);
    close(fd);
  }
  char real[4096];
  EXPECT_EQ(TAVProjectFile_realPath(project_.c_str(), "Images/x.jpg", real, sizeof real), c.readable ? 1 : 0);
  // Opening with the real path gives the same file the lookup names.
  char opened[4096] = "";
  // The size pointer may be null. The buffer real is compared just when this open succeeds, which
  // is expected in the same cases in which realPath filled it.
  int fd2 = TAVProjectFile_openReadReal(project_.c_str(), "Images/x.jpg", nullptr, opened, sizeof opened);
  EXPECT_EQ(fd2 >= 0, c.readable);
  if (fd2 >= 0) {
    EXPECT_STREQ(opened, real);
    close(fd2);
  }
  std::vector<uint8_t> bytes;
  // The bytes are plain text and not a JPEG, so the result depends on reaching the file and not on
  // decoding it.
  EXPECT_EQ(tavjpeg::readProjectFile(project_, "Images/x.jpg", bytes), c.readable);
  EXPECT_EQ(checksum(outside_ + "/secret.jpg"), outsideSum_);
}

TEST_P(ProjectFilesLinks, WritesReplaceTheLinkAndNeverWhatItNames) {
  const LinkCase &c = GetParam();
  // The length 3 counts the letters of "new" without the terminator. The result is 0 when the file
  // was replaced and 1 when the call refused.
  int r = TAVProjectFile_replace(project_.c_str(), "Images/x.jpg", "new", 3, TAV_REPLACE_SYNC);
  EXPECT_EQ(checksum(outside_ + "/secret.jpg"), outsideSum_) << "the outside file changed";
  EXPECT_EQ(readText(project_ + "/Data/real.jpg"), "inside bytes") << "written through a link";
  if (c.kind == OUTSIDE_FOLDER) {
    EXPECT_EQ(r, 1);  // the folder it would go into is not inside the project
    EXPECT_TRUE(isLink(outside_ + "/x.jpg"));
  } else if (c.kind == FIFO) {
    // A FIFO is neither a regular file nor a link, so it is refused and stays in place, which is
    // why the append below fails for it too.
    EXPECT_EQ(r, 1);
  } else {
    EXPECT_EQ(r, 0);
    // Since isRegular does not follow links, this shows that the link itself gave way to a file
    // holding the new bytes.
    EXPECT_TRUE(isRegular(project_ + "/Images/x.jpg"));
    EXPECT_EQ(readText(project_ + "/Images/x.jpg"), "new");
  }
  // Appending, as the journal does, follows the same rule.
  int fd = TAVProjectFile_openAppend(project_.c_str(), "Images/x.jpg");
  if (fd >= 0) {
    // One extra byte is enough: had the descriptor led to a link's target, the checksum or the
    // text of real.jpg below would differ.
    EXPECT_EQ(write(fd, "+", 1), 1);
    close(fd);
  }
  // Five of the seven kinds open, because the replace above has already turned them into regular
  // files. The other two are still what SetUp made.
  EXPECT_EQ(fd >= 0, c.kind != OUTSIDE_FOLDER && c.kind != FIFO);
  EXPECT_EQ(checksum(outside_ + "/secret.jpg"), outsideSum_);
  EXPECT_EQ(readText(project_ + "/Data/real.jpg"), "inside bytes");
}

// Unlike a replace, a removal also succeeds on the FIFO: taking a name out of a folder inside the
// project does not open what it names.
TEST_P(ProjectFilesLinks, RemovalRemovesTheLinkItself) {
  const LinkCase &c = GetParam();
  int r = TAVProjectFile_remove(project_.c_str(), "Images/x.jpg");
  EXPECT_EQ(checksum(outside_ + "/secret.jpg"), outsideSum_);
  EXPECT_EQ(readText(project_ + "/Data/real.jpg"), "inside bytes");
  if (c.kind == OUTSIDE_FOLDER) {
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(isLink(outside_ + "/x.jpg"));
  } else {
    EXPECT_EQ(r, 0);
    struct stat st;
    // With stat this would pass for a dangling link that is still there, since its target is
    // missing anyway; lstat fails only if the name itself is gone.
    EXPECT_NE(lstat((project_ + "/Images/x.jpg").c_str(), &st), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProjectFilesLinks, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase> &i) {
                           std::string n = i.param.what;
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // "link loop" becomes link_loop. The cast matters because isalnum is
                           // undefined for negative char values.
                           for (char &ch : n)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return n;
                         });

// The project is the folder sub and a.jpg lies beside it, so "../a.jpg" names a file that exists:
// a refusal cannot be mistaken for a missing file.
TEST(ProjectFiles, RelativePathsMustStayPlain) {
  daxtest::TempDir tmp;
  ASSERT_TRUE(daxtest::writeFile(tmp.file("a.jpg"), "x"));
  mkdir(tmp.file("sub").c_str(), 0755);
  std::string sub = tmp.file("sub");
  // In order: a parent step, an absolute path, an empty path, a dot component, an empty component,
  // and parent steps hidden behind a first plain component.
  const char *refused[] = {"../a.jpg", "/etc/passwd", "", "./a.jpg", "x//y", "x/../../a.jpg"};
  for (const char *rel : refused) {
    SCOPED_TRACE(rel);
    EXPECT_LT(TAVProjectFile_openRead(sub.c_str(), rel, nullptr), 0);
    EXPECT_EQ(TAVProjectFile_replace(sub.c_str(), rel, "y", 1, TAV_REPLACE_SYNC), 1);
    EXPECT_EQ(TAVProjectFile_remove(sub.c_str(), rel), 1);
  }
  EXPECT_EQ(readText(tmp.file("a.jpg")), "x");
  // A folder is never replaced nor removed.
  mkdir((sub + "/d").c_str(), 0755);
  EXPECT_EQ(TAVProjectFile_replace(sub.c_str(), "d", "y", 1, TAV_REPLACE_SYNC), 1);
  EXPECT_EQ(TAVProjectFile_remove(sub.c_str(), "d"), 1);
  struct stat st;
  EXPECT_EQ(stat((sub + "/d").c_str(), &st), 0);
}

TEST(ProjectFiles, ReplaceKeepsPermissionsAndLeavesNoTemporary) {
  daxtest::TempDir tmp;
  ASSERT_TRUE(daxtest::writeFile(tmp.file("a.dax"), "old"));
  // An unusual mode, so that a new file created with default permissions would be noticed.
  chmod(tmp.file("a.dax").c_str(), 0600);
  ASSERT_EQ(TAVProjectFile_replace(tmp.path().c_str(), "a.dax", "newer", 5, TAV_REPLACE_SYNC), 0);
  struct stat st;
  ASSERT_EQ(stat(tmp.file("a.dax").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type, which st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(readText(tmp.file("a.dax")), "newer");
  ASSERT_EQ(TAVProjectFile_replace(tmp.path().c_str(), "b.jpg", "fresh", 5, TAV_REPLACE_SYNC_LATER), 0);
  // The replace above asked for its sync to be put off; this call carries out what is waiting and
  // gives 0 on success.
  EXPECT_EQ(TAV_syncDeferredWrites(), 0);
  EXPECT_EQ(readText(tmp.file("b.jpg")), "fresh");
  // The result counts the files removed, so 0 means that neither replace left a temporary behind.
  EXPECT_EQ(TAVProjectFile_removeStaleTemporaries(tmp.path().c_str()), 0);
}

// What an interrupted save or picture write leaves behind goes when the project is opened;
// other files stay.
TEST(ProjectFiles, StaleTemporariesAreRemoved) {
  daxtest::TempDir tmp;
  for (const char *sub : {"Images", "Audio", "Data"}) mkdir(tmp.file(sub).c_str(), 0755);
  // Two shapes count as stale: a file name followed by .tmp- and six letters or digits, and
  // .dax-save-, a process id, a number and .tmp. The id 999999999 is above the largest Linux
  // allows, so no running process can own it.
  const char *stale[] = {"Garden.dax.tmp-a1B2c3", "Images/Image1.jpg.tmp-XyZ123",
                         "Data/h_1.slg.tmp-000000", "Images/.dax-save-999999999-3.tmp"};
  // Near misses: notes.tmp-1 has one character after the dash instead of six, and the last name
  // carries no process id to check.
  const char *kept[] = {"Garden.dax", "Images/Image1.jpg", "Audio/Audio1.mov", "Data/notes.tmp-1",
                        "Images/.dax-save-" /* no pid */};
  for (const char *f : stale) ASSERT_TRUE(daxtest::writeFile(tmp.file(f), "x"));
  for (const char *f : kept) ASSERT_TRUE(daxtest::writeFile(tmp.file(f), "x"));
  // A live writer's temporary (ours) stays.
  std::string live = "Images/.dax-save-" + std::to_string((long)getpid()) + "-1.tmp";
  ASSERT_TRUE(daxtest::writeFile(tmp.file(live), "x"));
  // Exactly the four names in stale; the five in kept and the live one are not counted.
  EXPECT_EQ(TAVProjectFile_removeStaleTemporaries(tmp.path().c_str()), 4);
  struct stat st;
  for (const char *f : stale) EXPECT_NE(stat(tmp.file(f).c_str(), &st), 0) << f;
  for (const char *f : kept) EXPECT_EQ(stat(tmp.file(f).c_str(), &st), 0) << f;
  EXPECT_EQ(stat(tmp.file(live).c_str(), &st), 0);
}

// ---- the journal ----

class JournalTest : public projtest::ProjectTest {
protected:
  std::string journal() const { return folder_ + "/" + name_ + ".dax-journal"; }
  // The project as the studio would open it after a crash: file, then journal.
  TAVProject *reopen(int *replayed = nullptr) {
    // Frames and tracks fetched before this call belong to the old project, so tests must fetch
    // them again afterwards.
    TAVProject_destroy(project_);
    project_ = TAVProject_create(name_.c_str(), folder_.c_str(), W, H);
    FILE *f = fopen((folder_ + "/" + name_ + ".dax").c_str(), "r");
    if (f) {
      TAVProject_loadFromFile(project_, f, nullptr);
      fclose(f);
    } else {
      // Without a saved file there is no clip yet, and the replay needs one to put frames into.
      TAVProject_addClip(project_);
    }
    // Must follow the load, because journaled positions refer to the list as it stood after the
    // saved frames.
    int n = TAVProject_replayJournal(project_);
    project_->currentClip = project_->firstClip;
    SetClipsByMemberID(project_);
    if (replayed) *replayed = n;
    return project_;
  }
};

TEST_F(JournalTest, FramesAddedSinceTheLastSaveComeBackInOrder) {
  newProject();
  TAVProject_setJournaling(project_, 1);
  for (int i = 0; i < 3; ++i) {
    image("Image" + std::to_string(i) + ".jpg", uint8_t(10 * i));
    // A frame goes in after the given index, so i - 1 appends: -1 puts the first in front of an
    // empty list, then 0 and 1 follow.
    append("Image" + std::to_string(i) + ".jpg", 100, i - 1);
  }
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  ASSERT_TRUE(TAVProject_lastSaveOK());
  struct stat st;
  EXPECT_NE(stat(journal().c_str(), &st), 0) << "a save removes the journal";
  // After the save: appended, one put first, one in the middle, then a sound.
  image("Late0.jpg", 1);
  image("Late1.jpg", 2);
  image("Late2.jpg", 3);
  // Image0 Image1 Image2 becomes Image0 Image1 Image2 Late0, then Late1 goes in front, then Late2
  // after index 1: Late1 Image0 Late2 Image1 Image2 Late0. Index 2 is therefore Late2 with its
  // time of 250, as checked after the replay.
  append("Late0.jpg", 150, 2);
  append("Late1.jpg", 200, -1);
  append("Late2.jpg", 250, 1, 0);
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Audio/Audio1.mov", "not really sound"));
  TAVProject_appendAudioTrack(project_, "Audio1.mov", 1, 300, 400, 200, 10, 20);
  std::vector<std::string> expected = order();
  ASSERT_EQ(stat(journal().c_str(), &st), 0);
  // A crash: nothing saved, the process gone.
  TAVProject_setJournaling(project_, 0);
  int replayed = 0;
  reopen(&replayed);
  // Three frames and one sound. The sound counts although its file holds no real audio, since its
  // record is kept all the same.
  EXPECT_EQ(replayed, 4);
  EXPECT_EQ(order(), expected);
  ASSERT_NE(TAVProject_getFrame(project_, 2), nullptr);
  EXPECT_EQ(TAVProject_getFrame(project_, 2)->visibleTime, 250);
  ASSERT_NE(project_->movie->firstTrack, nullptr);
  TAVTrack *t = project_->movie->firstTrack;
  EXPECT_STREQ(t->fileName, "Audio1.mov");
  EXPECT_EQ(t->backgroundFlag, 1);
  EXPECT_EQ(t->startTime, 300);
  EXPECT_EQ(t->volume, 200);
  // What came from the journal is not in the saved file yet, so the project must count as changed.
  EXPECT_EQ(project_->modified, 1);
  // Replaying again (a save finished but the journal stayed) adds nothing twice.
  EXPECT_EQ(TAVProject_replayJournal(project_), 0);
  EXPECT_EQ(order(), expected);
}

TEST_F(JournalTest, DamagedLinesAndMissingPicturesAreSkipped) {
  newProject();
  // Saved while still empty, so the frames below exist in the journal alone.
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  TAVProject_setJournaling(project_, 1);
  image("A.jpg", 1);
  image("B.jpg", 2);
  image("C.jpg", 3);
  append("A.jpg", 100, -1);
  append("B.jpg", 100, 0);
  append("C.jpg", 100, 1);
  TAVProject_setJournaling(project_, 0);
  std::string text = readText(journal());
  // Each newline closes one entry. first is the end of A's line, so first + 12 is the twelfth
  // character of B's.
  size_t first = text.find('\n'), second = text.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  // B's line damaged in its middle, C's picture gone, and a line cut short at the end.
  text[first + 12] ^= 1;
  // Half of A's line without a newline, as a write cut off by a crash would leave it. It must not
  // bring A back a second time.
  text += text.substr(0, first / 2);
  ASSERT_TRUE(daxtest::writeFile(journal(), text));
  unlink((folder_ + "/Images/C.jpg").c_str());
  int replayed = 0;
  reopen(&replayed);
  EXPECT_EQ(replayed, 1);
  EXPECT_EQ(order(), std::vector<std::string>({"A.jpg"}));
}

TEST_F(JournalTest, ReadOnlyAndLoadingJournalNothing) {
  newProject();
  image("A.jpg", 1);
  append("A.jpg", 100, -1);  // journaling is off until the project is open
  project_->readOnly = 1;
  TAVProject_setJournaling(project_, 1);
  // Journaling is switched on here, so it is readOnly that keeps the journal file from appearing.
  append("A.jpg", 100, 0);
  struct stat st;
  EXPECT_NE(stat(journal().c_str(), &st), 0);
}

// A picture linked from outside the project is not part of it: the loader leaves the frame
// out, and nothing outside is rewritten (a picture of another size would be, if it were read).
TEST_F(JournalTest, LoaderLeavesOutsidePicturesAlone) {
  newProject();
  image("A.jpg", 1);
  image("B.jpg", 2);
  append("A.jpg", 100, -1);
  append("B.jpg", 100, 0);
  TAVProject_saveProject(project_, folder_.c_str(), 0);
  std::string outside = tmp_.path() + "/outside.jpg";
  // 90 x 70 differs from the 160 x 120 of the project, which is what would trigger a rewrite.
  ASSERT_TRUE(projtest::writeBytes(outside, projtest::solidJpeg(90, 70, 200, 0, 0)));
  std::string before = checksum(outside);
  // symlink fails if the name exists, so the real picture has to go first.
  unlink((folder_ + "/Images/B.jpg").c_str());
  ASSERT_EQ(symlink(outside.c_str(), (folder_ + "/Images/B.jpg").c_str()), 0);
  reopen();
  EXPECT_EQ(order(), std::vector<std::string>({"A.jpg"}));
  EXPECT_EQ(project_->droppedFrames, 1);
  EXPECT_EQ(checksum(outside), before);
  // The frame is dropped from the list, but the link in the folder is left as it was.
  EXPECT_TRUE(isLink(folder_ + "/Images/B.jpg"));
}

} // namespace
