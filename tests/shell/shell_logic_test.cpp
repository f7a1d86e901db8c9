// The shell's display-free decisions: recent menu items, project names, the workspace
// choice, the first time-lapse firing, the window title and the import's kept shape choice.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "project/project_import.h"
#include "settings/Settings.h"
#include "shell/shell_logic.h"
#include "support/test_util.h"

namespace {

// Makes a minimal project: a folder holding a .dax file named after the folder's last component,
// so "/tmp/x/one" gets "/tmp/x/one/one.dax". Without a slash, rfind returns npos and adding 1
// wraps to 0, which makes the whole string the name. The parent must already exist, because mkdir
// creates one level only.
static void make_project(const std::string &folder) {
  mkdir(folder.c_str(), 0755);
  std::string name = folder.substr(folder.rfind('/') + 1);
  daxtest::writeFile(folder + "/" + name + ".dax", "<DAXAnimation/>");
}

// A tag encodes the slot in the list, not the position in the menu: it is 6 plus the entry's
// index. Slot 1 is skipped here, so the tags run 6, 8, 9 and a chosen item still leads back to its
// own entry. Slots 4 to 6 stay zeroed and give no items.
TEST(ShellLogic, RecentMenuSkipsMissingEntries) {
  daxtest::TempDir ws;
  char entries[7][256] = {};
  const char *names[] = {"one", "two", "three", "four"};
  for (int i = 0; i < 4; i++) {
    std::string folder = ws.file(names[i]);
    snprintf(entries[i], 256, "%s", folder.c_str());
    if (i != 1) make_project(folder);  // the second entry no longer exists
  }
  std::vector<RecentMenuItem> items = TAVShell_recentMenuItems(entries, 7);
  // Must be an ASSERT: the lines below index the vector, and a shorter one would be read past its
  // end.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].tag, 6);
  EXPECT_EQ(items[0].title, "one");
  EXPECT_EQ(items[1].tag, 8);
  EXPECT_EQ(items[1].title, "three");
  EXPECT_EQ(items[2].tag, 9);
  EXPECT_EQ(items[2].title, "four");
}

TEST(ShellLogic, RecentMenuEmptyListHasNoItems) {
  char entries[7][256] = {};
  EXPECT_TRUE(TAVShell_recentMenuItems(entries, 7).empty());
}

TEST(ShellLogic, ProjectNames) {
  // Trimming has to come after the unwanted characters are dropped. "Dino/2 ?*" first becomes
  // "dino2 " and only then loses its end space; "(  Rocket )" shows the same at the front. An
  // empty result means that nothing usable was typed.
  struct { const char *typed, *name; } cases[] = {
      {"  My Film  ", "my film"},
      {"\tHoliday 2024\n", "holiday 2024"},
      {"a/b", "ab"},                // a slash would leave the workspace
      {"../../etc", "etc"},
      {"   ", ""},
      {"?!.,", ""},
      {"", ""},
      {"Dino/2 ?*", "dino2"},       // no space left behind at the end
      {"(  Rocket )", "rocket"},
      {"Dino 2", "dino 2"},         // inner spaces stay
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(TAVShell_projectName(c.typed), c.name);
  }
  EXPECT_EQ(TAVShell_projectFolder("/w", "my film"), "/w/my film");
}

// Only the documents folder itself, with or without a trailing slash, is swapped for its
// sub-folder. A folder below it or elsewhere comes back unchanged.
TEST(ShellLogic, DocumentsStandsForItsSubFolder) {
  EXPECT_EQ(TAVShell_workspaceForChoice("/home/u/Documents", "/home/u/Documents"),
            "/home/u/Documents/DAX Animation");
  EXPECT_EQ(TAVShell_workspaceForChoice("/home/u/Documents/", "/home/u/Documents"),
            "/home/u/Documents/DAX Animation");
  EXPECT_EQ(TAVShell_workspaceForChoice("/home/u/Documents/Films", "/home/u/Documents"),
            "/home/u/Documents/Films");
  EXPECT_EQ(TAVShell_workspaceForChoice("/data", "/home/u/Documents"), "/data");
}

// A folder that does not exist yet counts as writable when its direct parent is. The allowance
// covers one missing level, so "a/b" fails while "a" is absent.
TEST(ShellLogic, WritableFolders) {
  daxtest::TempDir dir;
  EXPECT_TRUE(TAVShell_isWritableFolder(dir.path()));
  EXPECT_TRUE(TAVShell_isWritableFolder(dir.file("not yet made")));  // made in a writable parent
  EXPECT_FALSE(TAVShell_isWritableFolder(dir.file("a/b")));          // parent missing
  daxtest::writeFile(dir.file("plain"), "x");
  EXPECT_FALSE(TAVShell_isWritableFolder(dir.file("plain")));        // a file, not a folder
  EXPECT_FALSE(TAVShell_isWritableFolder(""));
  std::string ro = dir.file("read-only");
  mkdir(ro.c_str(), 0555);
  // The super-user can write in spite of mode 0555, so both remaining checks would fail for it.
  // GTEST_SKIP returns from the test here, after the checks above have already run.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  EXPECT_FALSE(TAVShell_isWritableFolder(ro));
  EXPECT_FALSE(TAVShell_isWritableFolder(ro + "/inside"));
}

// Arguments are the start time and the current time in seconds, the result is in milliseconds:
// 2005 - 2000 gives 5000. The quarter second is exact in binary, so an exact comparison is fine.
TEST(ShellLogic, TimelapseFirstFiring) {
  EXPECT_EQ(TAVShell_timelapseFirstDelayMs(1000.0, 2000.0), 0);  // start in the past: now
  EXPECT_EQ(TAVShell_timelapseFirstDelayMs(2000.0, 2000.0), 0);
  EXPECT_EQ(TAVShell_timelapseFirstDelayMs(2005.0, 2000.0), 5000);
  EXPECT_EQ(TAVShell_timelapseFirstDelayMs(2000.25, 2000.0), 250);
}

// The next time stays on the grid of due plus whole intervals and lies strictly after now. With
// due 100 and interval 10, now 104 gives 110, but now 110 gives 120, as a time equal to now counts
// as passed.
TEST(ShellLogic, TimelapseScheduleDropsMissedFirings) {
  struct Case {
    const char *what;
    double due, interval, now, next;
  } cases[] = {
      {"on time", 100, 10, 100.002, 110},
      {"a little late", 100, 10, 104, 110},
      {"a whole interval late", 100, 10, 110, 120},
      {"after three hours asleep", 100, 10, 100 + 3 * 3600, 100 + 3 * 3600 + 10},
      {"tenths", 5, 0.1, 5.05, 5.1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    double next = TAVShell_timelapseNextDue(c.due, c.interval, c.now);
    // A tenth has no exact binary form, so the "tenths" row needs a tolerance.
    EXPECT_NEAR(next, c.next, 1e-9);
    EXPECT_GT(next, c.now);                        // never a burst of make-up shots
    EXPECT_LE(next - c.now, c.interval + 1e-9);    // at most one interval after waking
  }
}

// The wait is the remaining time rounded up to whole milliseconds and held between 0 and 1000.
// 100.2504 - 100 is 250.4 ms, hence 251; an hour is cut to 1000. The end of a wait therefore does
// not prove that a shot is due, and the time has to be compared again.
TEST(ShellLogic, TimelapseTimerLooksAtLeastOnceASecond) {
  EXPECT_EQ(TAVShell_timelapseWaitMs(100, 100), 0);
  EXPECT_EQ(TAVShell_timelapseWaitMs(100, 101), 0);       // overdue: now
  EXPECT_EQ(TAVShell_timelapseWaitMs(100.25, 100), 250);
  EXPECT_EQ(TAVShell_timelapseWaitMs(100.2504, 100), 251);  // never wakes before it is due
  EXPECT_EQ(TAVShell_timelapseWaitMs(100 + 3600, 100), 1000);
}

// Takes the full year and a month counted from 1, unlike struct tm. Going back through localtime_r
// keeps the test independent of the machine's time zone.
TEST(ShellLogic, LocalDateAndTimeOfDay) {
  time_t t = TAVShell_localTime(2031, 3, 14, 15, 9, 26);
  struct tm local;
  localtime_r(&t, &local);
  EXPECT_EQ(local.tm_year + 1900, 2031);
  EXPECT_EQ(local.tm_mon + 1, 3);
  EXPECT_EQ(local.tm_mday, 14);
  EXPECT_EQ(local.tm_hour, 15);
  EXPECT_EQ(local.tm_min, 9);
  EXPECT_EQ(local.tm_sec, 26);
  EXPECT_EQ(TAVShell_localTime(2031, 3, 14, 15, 9, 27) - t, 1);
}

// The asterisk needs a project name to stand before: with an empty name the flag has no effect.
TEST(ShellLogic, WindowTitle) {
  EXPECT_EQ(TAVShell_windowTitle("", false), "DAX Animation");
  EXPECT_EQ(TAVShell_windowTitle("", true), "DAX Animation");
  EXPECT_EQ(TAVShell_windowTitle("my film", false), "my film - DAX Animation");
  EXPECT_EQ(TAVShell_windowTitle("my film", true), "*my film - DAX Animation");
}

TEST(ShellLogic, LastComponent) {
  EXPECT_EQ(TAVShell_lastComponent("/a/b/c"), "c");
  EXPECT_EQ(TAVShell_lastComponent("c"), "c");
  EXPECT_EQ(TAVShell_lastComponent("/a/"), "");
}

}  // namespace

// Widths and heights are parallel arrays, paired by index. The offer is sorted largest first
// without duplicates, and 640 x 480 is in it even when the camera lacks it. In these rows the
// chosen index is the first size that fits within 1920 x 1080: after 3840 x 2160 that is index 1.
TEST(ShellLogic, NewProjectSizes) {
  struct Case {
    const char *what;
    std::vector<int> w, h;
    std::vector<std::pair<int, int>> offered;
    int chosen;
  };
  const Case cases[] = {
      {"no camera", {}, {}, {{1920, 1080}, {1280, 720}, {640, 480}}, 0},
      {"test pattern", {1920, 1280, 640}, {1080, 720, 480}, {{1920, 1080}, {1280, 720}, {640, 480}}, 0},
      {"4K camera: 1080p preselected", {3840, 1920, 1280}, {2160, 1080, 720},
       {{3840, 2160}, {1920, 1080}, {1280, 720}, {640, 480}}, 1},
      {"720p camera without 640 x 480", {1280, 800}, {720, 600}, {{1280, 720}, {800, 600}, {640, 480}}, 0},
      {"odd and absurd sizes left out", {20000, 1281, 352}, {100, 720, 288}, {{640, 480}, {352, 288}}, 0},
      {"sizes no project can have left out", {7680, 7680, 16, 2000}, {7680, 4320, 4000, 400},
       {{7680, 4320}, {640, 480}}, 1},
      {"unsorted, duplicated", {640, 1280, 640}, {480, 960, 480}, {{1280, 960}, {640, 480}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // No row expects -1, so a call that leaves the index unset fails.
    int chosen = -1;
    std::vector<TAVFrameSize> sizes = TAVShell_newProjectSizes(c.w.data(), c.h.data(), (int)c.w.size(), &chosen);
    std::vector<std::pair<int, int>> got;
    // Pairs compare by value, so one EXPECT_EQ covers sizes, order and count.
    for (const TAVFrameSize &s : sizes) got.push_back({s.width, s.height});
    EXPECT_EQ(got, c.offered);
    EXPECT_EQ(chosen, c.chosen);
  }
}

// The match is on the whole text and is case-sensitive, so a stray space or newline already gives
// the letterbox. The explicit length 6 keeps the NUL inside "crop\0x"; a comparison that stopped
// at the NUL would wrongly see "crop".
TEST(ShellLogic, ImportShapeTextReadsOnlyItsTwoWords) {
  const struct {
    std::string text;
    int fit;
  } cases[] = {
      {"fit", TAV_IMPORT_LETTERBOX}, {"crop", TAV_IMPORT_CROP},  {"", TAV_IMPORT_LETTERBOX},
      {"Crop", TAV_IMPORT_LETTERBOX}, {"CROP", TAV_IMPORT_LETTERBOX}, {" crop", TAV_IMPORT_LETTERBOX},
      {"crop\n", TAV_IMPORT_LETTERBOX}, {"cropped", TAV_IMPORT_LETTERBOX}, {"1", TAV_IMPORT_LETTERBOX},
      {"true", TAV_IMPORT_LETTERBOX}, {std::string("crop\0x", 6), TAV_IMPORT_LETTERBOX},
      {"\xff\xfe\x01", TAV_IMPORT_LETTERBOX},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(TAVShell_importFitOfText(c.text), c.fit);
  }
  // Each choice comes back from its own text; anything else is written as the letterbox.
  for (int fit : {TAV_IMPORT_LETTERBOX, TAV_IMPORT_CROP})
    EXPECT_EQ(TAVShell_importFitOfText(TAVShell_importFitText(fit)), fit);
  EXPECT_STREQ(TAVShell_importFitText(7), "fit");
  EXPECT_STREQ(TAVShell_importFitText(-1), "fit");
}

// A settings file that says how the last import placed pictures: the choice a later run
// finds in it.
TEST(ShellLogic, ImportShapeKeptInTheSettingsFile) {
  daxtest::TempDir dir;
  const std::string path = dir.file("daxanimation-app.config");
  // Each call builds a new Settings on the same path, so it knows only what has reached the file.
  // That is how the test plays a later run within one process.
  const auto fresh = [&] {
    auto s = std::make_unique<Settings>(path);
    s->init();
    return s;
  };
  EXPECT_EQ(TAVShell_keptImportFit(*fresh()), TAV_IMPORT_LETTERBOX);  // nothing kept yet

  auto first = fresh();
  // Stores an unrelated setting first, so that the check on the second object can tell whether
  // keeping the shape disturbs it.
  first->saveWorkspace(dir.path());
  ASSERT_TRUE(TAVShell_keepImportFit(*first, TAV_IMPORT_CROP));
  EXPECT_EQ(TAVShell_keptImportFit(*first), TAV_IMPORT_CROP);
  auto second = fresh();
  EXPECT_EQ(TAVShell_keptImportFit(*second), TAV_IMPORT_CROP);
  EXPECT_EQ(second->valueForKey(TAV_SETTINGS_IMPORT_SHAPE), "crop");
  EXPECT_EQ(second->getWorkspace(), dir.path());  // the other settings stay as they were
  ASSERT_TRUE(TAVShell_keepImportFit(*second, TAV_IMPORT_LETTERBOX));
  EXPECT_EQ(TAVShell_keptImportFit(*fresh()), TAV_IMPORT_LETTERBOX);
  EXPECT_EQ(fresh()->valueForKey(TAV_SETTINGS_IMPORT_SHAPE), "fit");

  // Hand-edited or damaged values read as the letterbox, and the next choice replaces them.
  const char *const stored[] = {"<string>sideways</string>", "<string></string>", "<integer>1</integer>",
                                "<true/>", "<real>1.5</real>", "<dict/>"};
  // Covers an unknown word, an empty string and values that are not strings at all. Each round
  // overwrites the whole file, so nothing carries over from the previous one.
  for (const char *value : stored) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(daxtest::writeFile(path, std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                     "<key>IMPORT_SHAPE</key>") + value + "</dict></plist>"));
    auto s = fresh();
    EXPECT_EQ(TAVShell_keptImportFit(*s), TAV_IMPORT_LETTERBOX);
    ASSERT_TRUE(TAVShell_keepImportFit(*s, TAV_IMPORT_CROP));
    // Read through a new object, because the one in hand could answer from memory without the file
    // having been replaced.
    EXPECT_EQ(TAVShell_keptImportFit(*fresh()), TAV_IMPORT_CROP);
  }
}

// The same choice again writes nothing; a choice that cannot be written says so and still
// holds for the rest of the run.
TEST(ShellLogic, ImportShapeWrittenOnlyWhenItChanges) {
  daxtest::TempDir dir;
  // The parent folder is never made, so a write to this path fails. A true result below can then
  // only come from skipping the write.
  Settings missing(dir.file("no-such-folder/daxanimation-app.config"));
  missing.init();
  // A missing value already reads as the letterbox, yet this still tries to write: "unchanged" is
  // judged by what is stored, not by the default it reads as.
  EXPECT_FALSE(TAVShell_keepImportFit(missing, TAV_IMPORT_LETTERBOX));
  missing.setValueForKey(TAV_SETTINGS_IMPORT_SHAPE, "crop");
  EXPECT_TRUE(TAVShell_keepImportFit(missing, TAV_IMPORT_CROP));  // already kept: no write tried
  EXPECT_FALSE(TAVShell_keepImportFit(missing, TAV_IMPORT_LETTERBOX));
  // The value before was "crop", so reading the letterbox shows that the failed write did not undo
  // the choice in memory.
  EXPECT_EQ(TAVShell_keptImportFit(missing), TAV_IMPORT_LETTERBOX);
}
