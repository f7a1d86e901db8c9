// The settings file: defaults, the property-list round trip, partial and foreign
// files, and that a failed save never damages the file already on disk.
#include "settings/Settings.h"
#include "support/test_util.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <plist/plist.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A Settings holds exactly these four keys when no usable file was read. Tests compare the whole
// map with snapshot(), so a key added, dropped or renamed in the defaults has to change here too.
// Booleans are kept as the texts "true" and "false".
const std::map<std::string, std::string> kDefaults = {
  {"TAVANIMATION-CWORKSPACE", "false"},
  {"TAVANIMATION-WORKSPACE", ""},
  {"FIRST_RUN", "true"},
  {"UPDATE_REMIND", "true"},
};

// Pastes dictBody in unescaped, so the caller must pass well-formed XML, with & written as &amp;.
std::string plistFile(const std::string &dictBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n" + dictBody + "\n</plist>\n";
}

// GLib leaves out "." and ".." and promises no order, so comparing the result directly suits a
// folder with one entry. A folder that can't be opened gives an empty list.
std::vector<std::string> listDir(const std::string &dir) {
  std::vector<std::string> names;
  GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return names;
  while (const char *n = g_dir_read_name(d)) names.push_back(n);
  g_dir_close(d);
  return names;
}

class SettingsFile : public ::testing::Test {
protected:
  // Must stay above path: members are initialised in declaration order, and path's initialiser
  // calls dir.file().
  daxtest::TempDir dir;
  std::string path = dir.file("daxanimation-app.config");
};

TEST_F(SettingsFile, DefaultsWithoutAFileAndNothingWrittenByReading) {
  Settings s(path);
  s.init();
  EXPECT_EQ(s.snapshot(), kDefaults);
  EXPECT_FALSE(s.shouldChangeWorkspace());
  EXPECT_TRUE(s.checkForUpdates());
  EXPECT_EQ(s.getWorkspace(), "");
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SettingsFile, RoundTripThroughAnXmlPropertyList) {
  // A space, two-byte UTF-8 letters and XML's own & < > in one name: the save has to escape them
  // and the load has to restore the same bytes.
  const std::string ws = dir.path() + "/My Work \xC3\xA9t\xC3\xA9 & <co>";
  {
    Settings s(path);
    s.init();
    s.saveWorkspace(ws);
    s.dontCheckForUpdates();
    s.firstRun();
  }
  // The file is a real XML property list whose root dictionary holds strings.
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(path, bytes));
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" check.
  EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
  plist_t root = nullptr;
  plist_from_xml(bytes.data(), (uint32_t)bytes.size(), &root);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);
  plist_t node = plist_dict_get_item(root, "TAVANIMATION-WORKSPACE");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(plist_get_node_type(node), PLIST_STRING);
  char *value = nullptr;
  // Hands out an allocated copy, freed separately below; node itself belongs to root and goes with
  // plist_free.
  plist_get_string_val(node, &value);
  EXPECT_STREQ(value, ws.c_str());
  free(value);
  plist_free(root);

  Settings again(path);
  again.init();
  EXPECT_EQ(again.getWorkspace(), ws);
  EXPECT_FALSE(again.shouldChangeWorkspace());
  EXPECT_FALSE(again.checkForUpdates());
  EXPECT_EQ(again.valueForKey("FIRST_RUN"), "false");
  // A loaded file replaces the defaults instead of merging with them, so four keys here mean that
  // the save wrote them all.
  EXPECT_EQ(again.snapshot().size(), 4u);
}

TEST_F(SettingsFile, FirstRunIsRecordedOnce) {
  Settings s(path);
  s.init();
  s.firstRun();
  ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  Settings later(path);
  later.init();
  EXPECT_EQ(later.valueForKey("FIRST_RUN"), "false");
  later.firstRun(); // already seen: must not write again
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A save puts a new file in place of the old one, so a second write would show as a different
  // inode, however little time had passed.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(SettingsFile, ChangeWorkspaceIsClearedByTheNextChoice) {
  Settings s(path);
  s.init();
  s.saveWorkspace("/first");
  s.changeWorkspace();
  {
    Settings reread(path);
    reread.init();
    EXPECT_TRUE(reread.shouldChangeWorkspace());
    EXPECT_EQ(reread.getWorkspace(), "/first"); // the old one stays in use until replaced
  }
  s.saveWorkspace("/second");
  Settings reread(path);
  reread.init();
  EXPECT_FALSE(reread.shouldChangeWorkspace());
  EXPECT_EQ(reread.getWorkspace(), "/second");
}

TEST_F(SettingsFile, AFileLackingKeysReplacesTheDefaults) {
  ASSERT_TRUE(daxtest::writeFile(path, plistFile(
      "<dict><key>TAVANIMATION-WORKSPACE</key><string>/ws</string></dict>")));
  Settings s(path);
  s.init();
  EXPECT_FALSE(s.checkForUpdates()); // "UPDATE_REMIND" is missing, so not "true"
  // Starts as true, so the false expected below can only have come from valueForKey.
  bool found = true;
  s.valueForKey("FIRST_RUN", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(s.getWorkspace(), "/ws");
  EXPECT_EQ(s.snapshot().size(), 1u);
}

TEST_F(SettingsFile, UnreadableOrForeignFilesLeaveTheDefaults) {
  // The array and the lone string are valid property lists with the wrong root type; the others
  // don't parse. The cut-short one already names FIRST_RUN, so it also shows that nothing is taken
  // from a broken file.
  static const char *const cases[] = {
    "",
    "not a property list at all",
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>",
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>only text</string></plist>",
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>FIRST_RUN</key>", // cut short
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(daxtest::writeFile(path, text));
    Settings s(path);
    s.init();
    EXPECT_EQ(s.snapshot(), kDefaults);
  }
}

TEST_F(SettingsFile, HandEditedBooleansReadAsTheirText) {
  ASSERT_TRUE(daxtest::writeFile(path, plistFile(
      "<dict><key>UPDATE_REMIND</key><true/><key>TAVANIMATION-CWORKSPACE</key><false/></dict>")));
  Settings s(path);
  s.init();
  EXPECT_TRUE(s.checkForUpdates());
  EXPECT_EQ(s.valueForKey("TAVANIMATION-CWORKSPACE"), "false");
}

TEST_F(SettingsFile, SaveReportsAMissingFolder) {
  Settings s(dir.file("no-such-folder/daxanimation-app.config"));
  s.init();
  EXPECT_FALSE(s.saveSettings());
  EXPECT_FALSE(g_file_test(dir.file("no-such-folder").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SettingsFile, AFailedWriteLeavesThePreviousFileWhole) {
  Settings s(path);
  s.init();
  s.saveWorkspace("/kept/workspace");
  std::string before;
  ASSERT_TRUE(daxtest::readFile(path, before));
  // The limit below only bites if a save needs more than 64 bytes. "/lost/workspace" is as long as
  // "/kept/workspace", 15 characters, so the next save is no smaller.
  ASSERT_GT(before.size(), 64u);

  // Declared outside the block so that the result outlives the limit.
  bool saved = true;
  {
    // Files may not grow past 64 bytes: the write fails half-way, as on a full disk.
    daxtest::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    s.setValueForKey("TAVANIMATION-WORKSPACE", "/lost/workspace");
    saved = s.saveSettings();
  }
  EXPECT_FALSE(saved);
  std::string after;
  ASSERT_TRUE(daxtest::readFile(path, after));
  EXPECT_EQ(after, before);
  // No half-written temporary is left beside the file.
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"daxanimation-app.config"});

  Settings reread(path);
  reread.init();
  EXPECT_EQ(reread.getWorkspace(), "/kept/workspace");
}

TEST_F(SettingsFile, ASaveReplacesTheFileRatherThanRewritingIt) {
  Settings s(path);
  s.init();
  ASSERT_TRUE(s.saveSettings());
  // A reader holding the old file keeps seeing complete old contents.
  std::string old_bytes;
  ASSERT_TRUE(daxtest::readFile(path, old_bytes));
  // The open stream stays tied to the old file even after its name points to a new one. Nothing is
  // read through it before the save, so the bytes seen later can't come from a stdio buffer.
  FILE *held = fopen(path.c_str(), "rb");
  ASSERT_NE(held, nullptr);
  s.saveWorkspace(std::string(4000, 'w'));
  std::string seen;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, held)) > 0) seen.append(buf, n);
  fclose(held);
  EXPECT_EQ(seen, old_bytes);
  Settings reread(path);
  reread.init();
  EXPECT_EQ(reread.getWorkspace(), std::string(4000, 'w'));
}

TEST(SettingsShared, OneInstanceKeptInTheUserConfigFolder) {
  // Sized before any thread starts and never resized; each thread writes only its own slot, so no
  // lock is needed.
  std::vector<Settings *> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); i++)
    threads.emplace_back([&seen, i] { seen[i] = &Settings::sharedManager(); });
  // Joining first makes the threads' writes visible here before seen is read.
  for (auto &t : threads) t.join();
  for (Settings *p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(&Settings::shared(), seen[0]);

  const std::string expected =
      std::string(g_get_user_config_dir()) + "/dax-animation/daxanimation-app.config";
  EXPECT_EQ(Settings::shared().filePath(), expected);
  // Works on the real per-user path, which follows XDG_CONFIG_HOME if set. If an earlier run
  // already recorded the first run, nothing is written, but the checks below still hold because
  // the file is there.
  Settings::shared().firstRun();
  EXPECT_TRUE(g_file_test(expected.c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ(Settings::shared().valueForKey("FIRST_RUN"), "false");
}

} // namespace
