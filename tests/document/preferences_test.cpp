// The launch preferences file: what a file's contents turn into, the file the studio
// writes, and the failures.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "document/document.h"
#include "support/test_util.h"

namespace {

// Drives the preferences reader and writer on bare zeroed records, with a temporary folder as the
// workspace, so no window, sound or project is involved. A table of file contents is read through
// one parameterised test. Separate tests then follow a record through write, change and read
// again, and through writes that cannot succeed. The failure and change tests collect the
// document's requests in a shared list, which has to be cleared before the call under test. The
// text below is compared byte for byte with the file the studio creates, so both must change
// together.
const char kDefaultFile[] =
    "DAXSettings.txt\n"
    "This file sets preferences at launch.\n"
    "You may disable specific tabs by setting the appropriate value to 0.\n"
    "$ENABLE_SNAPSHOT 1\n"
    "$ENABLE_AUDIO 1\n"
    "$ENABLE_TIMELAPSE 1\n"
    "$ENABLE_MANAGER 1\n"
    "$ENABLE_FRAMEEDIT 1\n"
    "You may also specify a default tab:\n"
    "Snapshot = 1, Audio = 2, Timelapse = 3,Timeline Manager = 4\n"
    "$DEFAULT_TAB 1\n"
    "You may also specify the millisecond wait for movie refresh during playback. \n"
    "You may want to increase this for older computers\n"
    "$MUTE_WHILE_RECORD 0\n"
    "$APPEND_MODE 1\n"
    "\n"
    "IMPORTANT: You must restart the application to apply changes.\n"
    "Playback: loop (0 or 1), and the frames of a short play (1 to 50).\n"
    "$LOOP_PLAYBACK 0\n"
    "$SHORT_PLAY_FRAMES 6\n";

// One row of the table: the file's text and the record expected from it. Rows that stop after
// appendMode expect looping off and the default frame count.
struct FileCase {
  const char *name;
  const char *contents;
  int defaultTab, enabledTabs, muteWhileRecord, appendMode;
  int loopPlayback = 0, shortPlayFrames = TAV_SHORT_PLAY_DEFAULT;  // kept within 1 to 50 frames
};

// A tab without its key is off, while a missing append key means on. The default tab is clamped to
// 1 to 4 and then switched on even if its own key says 0: "$DEFAULT_TAB 9" becomes 4 and enables
// the manager tab. Text that is not a number reads as 0, so "x3" ends up as tab 1, and oversized
// numbers land on the upper limit instead of wrapping round.
const FileCase kCases[] = {
    {"only the default tab 3", "$DEFAULT_TAB 3\n", 3, TAV_TAB_TIMELAPSE, 0, 1},
    {"capture off but default", "$ENABLE_SNAPSHOT 0\n$DEFAULT_TAB 1\n", 1, TAV_TAB_SNAPSHOT, 0, 1},
    {"default tab 9", "$DEFAULT_TAB 9\n", 4, TAV_TAB_MANAGER, 0, 1},
    {"default tab -2", "$DEFAULT_TAB -2\n", 1, TAV_TAB_SNAPSHOT, 0, 1},
    {"append mode off", "$ENABLE_AUDIO 1\n$APPEND_MODE 0\n", 1, TAV_TAB_SNAPSHOT | TAV_TAB_AUDIO, 0, 0},
    {"no append key keeps it on", "$ENABLE_AUDIO 1\n", 1, TAV_TAB_SNAPSHOT | TAV_TAB_AUDIO, 0, 1},
    {"mute on", "$MUTE_WHILE_RECORD 7\n", 1, TAV_TAB_SNAPSHOT, 1, 1},
    {"malformed number reads as 0", "$DEFAULT_TAB x3\n$ENABLE_AUDIO yes\n", 1, TAV_TAB_SNAPSHOT, 0, 1},
    {"number after blanks, stops at a non-digit", "$ENABLE_MANAGER    12abc\n$DEFAULT_TAB 2.9\n", 2,
     TAV_TAB_AUDIO | TAV_TAB_MANAGER, 0, 1},
    {"comments and unknown keys are ignored",
     "ENABLE_AUDIO 1\n # $ENABLE_TIMELAPSE 1\n$UNKNOWN 5\n$ENABLE_FRAMEEDIT 1\n", 1,
     TAV_TAB_SNAPSHOT | TAV_TAB_FRAME_EDIT, 0, 1},
    {"huge default tab", "$DEFAULT_TAB 99999999999999999999\n", 4, TAV_TAB_MANAGER, 0, 1},
    {"empty file", "", 1, TAV_TAB_SNAPSHOT, 0, 1},
    {"the default file", kDefaultFile, 1, TAV_TAB_ALL, 0, 1},
    {"loop on", "$LOOP_PLAYBACK 1\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 1, 6},
    {"any other number is on", "$LOOP_PLAYBACK 3\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 1, 6},
    {"loop off and twelve frames", "$LOOP_PLAYBACK 0\n$SHORT_PLAY_FRAMES 12\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 12},
    {"the fewest frames", "$SHORT_PLAY_FRAMES 1\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 1},
    {"the most frames", "$SHORT_PLAY_FRAMES 50\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 50},
    {"zero frames become one", "$SHORT_PLAY_FRAMES 0\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 1},
    {"negative frames become one", "$SHORT_PLAY_FRAMES -4\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 1},
    {"51 frames become fifty", "$SHORT_PLAY_FRAMES 51\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 50},
    {"huge frames become fifty", "$SHORT_PLAY_FRAMES 99999999999\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 50},
    {"malformed frames read as 0, so one", "$SHORT_PLAY_FRAMES six\n", 1, TAV_TAB_SNAPSHOT, 0, 1, 0, 1},
};

// A bare document record on a workspace, as the preferences see it.
struct PrefsDoc {
  // Zeroed memory means no request handler, views or project, and preferences that all start at 0.
  // A nonzero value seen after a read was therefore put there by the reader.
  explicit PrefsDoc(const std::string &workspace) : doc((TAVDocument *)calloc(1, sizeof(TAVDocument))) {
    snprintf(doc->workspace, sizeof doc->workspace, "%s", workspace.c_str());
  }
  // The record belongs to this wrapper; tests only borrow the pointer and must not free it.
  ~PrefsDoc() { free(doc); }
  TAVDocument *doc;
};

class PreferencesFileTest : public ::testing::TestWithParam<FileCase> {};

// Each row runs as its own test with a new folder and record, so no row can inherit another's
// settings.
TEST_P(PreferencesFileTest, ContentsGiveTheRecord) {
  const FileCase &c = GetParam();
  daxtest::TempDir ws;
  ASSERT_TRUE(daxtest::writeFile(ws.file("DAXSettings.txt"), c.contents));
  PrefsDoc d(ws.path());
  TAVDocument_readINIFile(d.doc);
  const TAVPreferences *p = &d.doc->preferences;
  EXPECT_EQ(p->defaultTab, c.defaultTab);
  EXPECT_EQ(p->enabledTabs, c.enabledTabs);
  EXPECT_EQ(p->muteWhileRecord, c.muteWhileRecord);
  EXPECT_EQ(p->appendMode, c.appendMode);
  EXPECT_EQ(p->primaryColors, 0);
  EXPECT_EQ(p->loopPlayback, c.loopPlayback);
  EXPECT_EQ(p->shortPlayFrames, c.shortPlayFrames);
  // Reading never rewrites an existing file.
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(ws.file("DAXSettings.txt"), bytes));
  EXPECT_EQ(bytes, c.contents);
}

INSTANTIATE_TEST_SUITE_P(Files, PreferencesFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase> &info) {
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique. "default tab -2" becomes "default_tab__2", so two rows must
                           // not differ in punctuation alone.
                           std::string name;
                           // The cast matters because isalnum is undefined for negative char
                           // values.
                           for (const char *s = info.param.name; *s; s++)
                             name += isalnum((unsigned char)*s) ? *s : '_';
                           return name;
                         });

// The panel hands over any number; the record keeps it within range, and the file keeps
// what the record holds.
TEST(Preferences, ShortPlayAndLoopSurviveAChangeAndTheNextLaunch) {
  daxtest::TempDir ws;
  PrefsDoc d(ws.path());
  TAVDocument *doc = d.doc;
  doc->currentInterface = TAV_INTERFACE_SPLASH;
  // A reference into the record, so the checks below see what each change and each read leaves
  // there.
  TAVPreferences &prefs = doc->preferences;
  // Both ends of the range, 1 and 50, stay as asked; 0 is raised to 1 and 80 lowered to 50.
  struct { int asked, kept; uint8_t loop; } cases[] = {{25, 25, 1}, {0, 1, 0}, {80, 50, 1}, {1, 1, 0}, {50, 50, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.asked);
    TAVPreferences next = prefs;
    next.shortPlayFrames = c.asked;
    next.loopPlayback = c.loop;
    TAVDocument_changeINIFile(doc, next);
    EXPECT_EQ(prefs.shortPlayFrames, c.kept);
    std::string bytes;
    ASSERT_TRUE(daxtest::readFile(ws.file("DAXSettings.txt"), bytes));
    // The newline in the searched text makes the number match whole: a kept 1 would otherwise also
    // be found in 12.
    EXPECT_NE(bytes.find("$SHORT_PLAY_FRAMES " + std::to_string(c.kept) + "\n"), std::string::npos);
    EXPECT_NE(bytes.find(std::string("$LOOP_PLAYBACK ") + (c.loop ? "1" : "0") + "\n"), std::string::npos);
    // Spoil both values first. No case keeps 3 and the loop flag is inverted, so the checks pass
    // only if the read really restores them from the file.
    prefs.shortPlayFrames = 3;
    prefs.loopPlayback = !c.loop;
    TAVDocument_readINIFile(doc);  // the next launch
    EXPECT_EQ(prefs.shortPlayFrames, c.kept);
    EXPECT_EQ(prefs.loopPlayback, c.loop);
  }
}

// A missing file differs from an empty one: here all tabs come on, whereas empty contents enable
// just the capture tab.
TEST(Preferences, MissingFileGivesDefaultsAndWritesTheDefaultFile) {
  daxtest::TempDir ws;
  PrefsDoc d(ws.path());
  TAVDocument_readINIFile(d.doc);
  const TAVPreferences *p = &d.doc->preferences;
  EXPECT_EQ(p->defaultTab, 1);
  EXPECT_EQ(p->enabledTabs, TAV_TAB_ALL);
  EXPECT_EQ(p->muteWhileRecord, 0);
  EXPECT_EQ(p->appendMode, 1);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(ws.file("DAXSettings.txt"), bytes));
  EXPECT_EQ(bytes, kDefaultFile);
}

TEST(Preferences, WrittenFileReadsBackTheSameRecord) {
  daxtest::TempDir ws;
  PrefsDoc d(ws.path());
  TAVPreferences *p = &d.doc->preferences;
  p->defaultTab = 2;
  p->enabledTabs = TAV_TAB_AUDIO | TAV_TAB_MANAGER;
  p->muteWhileRecord = 1;
  // Off is the opposite of what a missing key gives, so reading 0 back depends on the key having
  // been written.
  p->appendMode = 0;
  p->primaryColors = 1;
  TAVDocument_writeINIFile(d.doc);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(ws.file("DAXSettings.txt"), bytes));
  // One search string over five lines also fixes the order of the keys and that nothing stands
  // between them.
  EXPECT_NE(bytes.find("$ENABLE_SNAPSHOT 0\n$ENABLE_AUDIO 1\n$ENABLE_TIMELAPSE 0\n$ENABLE_MANAGER 1\n"
                       "$ENABLE_FRAMEEDIT 0\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("$DEFAULT_TAB 2\n"), std::string::npos);
  TAVDocument_readINIFile(d.doc);
  EXPECT_EQ(p->defaultTab, 2);
  EXPECT_EQ(p->enabledTabs, TAV_TAB_AUDIO | TAV_TAB_MANAGER);
  EXPECT_EQ(p->muteWhileRecord, 1);
  EXPECT_EQ(p->appendMode, 0);
  EXPECT_EQ(p->primaryColors, 0);  // not kept in the file
}

// Requests in the order they were sent, shared by the tests below.
std::vector<std::pair<int, std::string>> gSent;
// Copies the data as text, so it outlives the call. This suits only requests whose data is a C
// string or null.
void record(TAVDocument *document, int code, void *data, void *cookie) {
  gSent.push_back({code, data ? (const char *)data : ""});
}

// The workspace names folders that do not exist, so the file cannot be created. An explicit write
// sends one warning with the full path; a read stays silent and still fills in the defaults.
TEST(Preferences, UnwritableFileIsReportedWhenWrittenNotWhenRead) {
  daxtest::TempDir ws;
  std::string missing = ws.file("no/such/folder");
  PrefsDoc d(missing);
  TAVDocument *doc = d.doc;
  TAVDocument_setRequestProc(doc, record, nullptr);
  gSent.clear();
  TAVDocument_writeINIFile(doc);
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].first, TAV_REQUEST_ALERT_WARNING);
  EXPECT_EQ(gSent[0].second, "Error creating settings file at " + missing + "/DAXSettings.txt.");
  gSent.clear();
  TAVDocument_readINIFile(doc);  // missing file, and the fresh one cannot be written either
  EXPECT_TRUE(gSent.empty());
  EXPECT_EQ(doc->preferences.enabledTabs, TAV_TAB_ALL);
}

// A failed save must warn once and keep the previous settings file intact, neither cut short nor
// partly replaced.
TEST(Preferences, FailedWriteLeavesTheOldFileWhole) {
  daxtest::TempDir ws;
  PrefsDoc d(ws.path());
  TAVDocument *doc = d.doc;
  TAVDocument_readINIFile(doc);  // writes the default file
  std::string before;
  ASSERT_TRUE(daxtest::readFile(ws.file("DAXSettings.txt"), before));
  TAVDocument_setRequestProc(doc, record, nullptr);
  gSent.clear();
  // Makes the new contents differ from the old, so the final comparison would notice if the write
  // had gone through.
  doc->preferences.enabledTabs = TAV_TAB_SNAPSHOT;
  {
    // A disk that fills up mid-write: files may not grow past 64 bytes.
    daxtest::FileSizeLimit limit(64);
    // Without the limit in force the write would succeed and the test would prove nothing, so stop
    // here.
    ASSERT_TRUE(limit.ok());
    TAVDocument_writeINIFile(doc);
  }
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].first, TAV_REQUEST_ALERT_WARNING);
  std::string after;
  ASSERT_TRUE(daxtest::readFile(ws.file("DAXSettings.txt"), after));
  EXPECT_EQ(after, before);
}

TEST(Preferences, ChangeWritesTheFileValidatesAndAsksForMenus) {
  daxtest::TempDir ws;
  PrefsDoc d(ws.path());
  TAVDocument *doc = d.doc;
  doc->currentInterface = TAV_INTERFACE_SPLASH;
  TAVDocument_setRequestProc(doc, record, nullptr);
  gSent.clear();
  // Filled by position, so reordering the fields of TAVPreferences changes what is asked for here.
  // Fields not listed are zero.
  TAVPreferences next = {7, TAV_TAB_AUDIO, 1, 1, 0};
  TAVDocument_changeINIFile(doc, next);
  // Exactly one request, the menu update, also shows that saving raised no warning.
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].first, TAV_REQUEST_UPDATE_MENUS);
  const TAVPreferences *p = &doc->preferences;
  EXPECT_EQ(p->defaultTab, 4);  // an impossible tab is clamped like a file's
  // Only audio was asked for; tab 7 was clamped to 4, and the default tab is always enabled, which
  // adds the manager.
  EXPECT_EQ(p->enabledTabs, TAV_TAB_AUDIO | TAV_TAB_MANAGER);
  EXPECT_EQ(p->primaryColors, 1);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(ws.file("DAXSettings.txt"), bytes));
  // The file receives the clamped 4, not the 7 that was passed in.
  EXPECT_NE(bytes.find("$DEFAULT_TAB 4\n"), std::string::npos);
  EXPECT_NE(bytes.find("$APPEND_MODE 0\n"), std::string::npos);
}

}  // namespace
