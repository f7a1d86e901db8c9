// Platform helpers: the trash (desktop trash and the fallback folder), file checks,
// the machine identifier and the user's folders.
#include "settings/Platform.h"
#include "support/test_util.h"

#include <gtest/gtest.h>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the platform helpers against real files and folders and checks both what they return and
// what is left on disk. The trash tests call the fallback folder's functions directly first, then
// CopyFileToTrash, which tries the desktop trash and falls back to a folder near the projects.
// Files are given distinct contents, so that a test can tell which one ended up where. Tests that
// depend on the machine, such as on a desktop trash refusing a file system, skip themselves where
// that does not hold.
bool isDir(const std::string &p) { return g_file_test(p.c_str(), G_FILE_TEST_IS_DIR); }
bool exists(const std::string &p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); }
// A missing file yields a visible marker instead of an empty string, so it cannot be mistaken for
// an empty file in a comparison.
std::string contents(const std::string &p) {
  std::string s;
  return daxtest::readFile(p, s) ? s : std::string("<unreadable>");
}

TEST(PlatformFiles, FileExist) {
  daxtest::TempDir dir;
  ASSERT_TRUE(daxtest::writeFile(dir.file("a.txt"), "a"));
  ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
  struct Row { std::string path; bool expected; };
  // The last four must all be false: a missing name, a path that treats a file as a folder, a link
  // whose target does not exist, and the empty path.
  const Row rows[] = {
    {dir.file("a.txt"), true},
    {dir.path(), true},
    {dir.file("missing.txt"), false},
    {dir.file("a.txt/inside"), false},
    {dir.file("dangling"), false},
    {"", false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(Platform::fileExist(r.path), r.expected);
  }
}

TEST(PlatformFiles, MachineIdentifierIsTheTrimmedMachineId) {
  std::string raw;
  if (!daxtest::readFile("/etc/machine-id", raw)) GTEST_SKIP() << "no /etc/machine-id here";
  std::string uid = Platform::getUID();
  ASSERT_FALSE(uid.empty());
  EXPECT_EQ(uid.find_first_of(" \t\r\n"), std::string::npos);
  // Searching backwards from position 0 can only match at the very start, so this says that the
  // file begins with the identifier.
  EXPECT_EQ(raw.rfind(uid, 0), 0u);
  EXPECT_EQ(Platform::getUID(), uid); // stable
}

TEST(PlatformFolders, AppSupportFolderIsCreatedInTheConfigFolder) {
  const std::string expected = std::string(g_get_user_config_dir()) + "/dax-animation";
  // Takes away an empty folder left by an earlier call, so that the helper has to create it again.
  g_rmdir(expected.c_str());
  EXPECT_EQ(Platform::getUserAppSupportDir(), expected);
  EXPECT_TRUE(isDir(expected));
}

TEST(PlatformFolders, AppSupportFolderFailureIsLoggedAndEmpty) {
  const std::string dir = std::string(g_get_user_config_dir()) + "/dax-animation";
  // The parent must exist for the blocking file to be written. That file then takes the folder's
  // name, so the folder cannot be created.
  ASSERT_EQ(g_mkdir_with_parents(g_get_user_config_dir(), 0755), 0);
  daxtest::run("rm -rf '" + dir + "'");
  ASSERT_TRUE(daxtest::writeFile(dir, "a file where the folder belongs"));
  testing::internal::CaptureStderr();
  const std::string got = Platform::getUserAppSupportDir();
  const std::string log = testing::internal::GetCapturedStderr();
  // Removed before the checks, so that the blocking file does not stay in the way of later users
  // of this config folder.
  g_unlink(dir.c_str());
  EXPECT_EQ(got, "");
  EXPECT_EQ(log.rfind("Unable to find or create application support directory:\n", 0), 0u) << log;
}

TEST(PlatformFolders, FindOrCreateDirectory) {
  daxtest::TempDir dir;
  std::string path, error;
  EXPECT_TRUE(Platform::findOrCreateDirectory(dir.path(), "a/b/c", path, error));
  EXPECT_EQ(path, dir.path() + "/a/b/c");
  EXPECT_TRUE(isDir(path));

  ASSERT_TRUE(daxtest::writeFile(dir.file("plain"), "x"));
  // A plain file cannot hold a folder. path still has the result of the successful call, so
  // finding it empty shows that failure clears it.
  EXPECT_FALSE(Platform::findOrCreateDirectory(dir.file("plain"), "sub", path, error));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(error.empty());
  // With nothing to append, the base path itself exists, but it is a file and so still does not
  // count as a directory.
  EXPECT_FALSE(Platform::findOrCreateDirectory(dir.file("plain"), "", path, error));
}

TEST(PlatformFolders, UserFoldersFollowTheDesktopConfiguration) {
  // The test main gives every program its own HOME and config folder, so writing the
  // desktop's folder table here touches nobody else.
  const std::string home = g_get_home_dir();
  const std::string config = g_get_user_config_dir();
  ASSERT_EQ(g_mkdir_with_parents(config.c_str(), 0755), 0);
  ASSERT_TRUE(daxtest::writeFile(config + "/user-dirs.dirs",
      "XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\nXDG_PICTURES_DIR=\"$HOME/Photos\"\n"));
  // GLib keeps the folder table in memory once read, so the file just written would go unnoticed
  // without this.
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(Platform::userDocumentsDir(), home + "/My Papers");
  EXPECT_EQ(Platform::userPicturesDir(), home + "/Photos");
  // Folders the table leaves out fall back to the usual names in the home folder.
  EXPECT_EQ(Platform::userMusicDir(), home + "/Music");
  EXPECT_EQ(Platform::userMoviesDir(), home + "/Videos");
  EXPECT_EQ(Platform::userHomeDir(), home);
}

// ---- trash ----

TEST(PlatformTrash, FallbackFolderSitsInTheWorkspace) {
  struct Row { std::string path, workspace, expected; };
  // A path inside the workspace uses the trash at the workspace's top, and one outside it uses a
  // trash beside itself. Folders are compared by whole names: "/w/spaceship/proj" begins with the
  // text "/w/space" but is not inside it. The workspace itself goes to a trash in its parent,
  // since it cannot be moved into a folder within itself.
  const Row rows[] = {
    {"/w/space/proj", "/w/space", "/w/space/.dax-trash"},
    {"/w/space/proj/Images/Image0001.jpg", "/w/space", "/w/space/.dax-trash"},
    {"/w/space/proj/", "/w/space/", "/w/space/.dax-trash"},
    {"/w/space", "/w/space", "/w/.dax-trash"},        // the workspace itself
    {"/w/spaceship/proj", "/w/space", "/w/spaceship/.dax-trash"},
    {"/elsewhere/a.wav", "/w/space", "/elsewhere/.dax-trash"},
    {"/elsewhere/a.wav", "", "/elsewhere/.dax-trash"},
    {"/top", "", "/.dax-trash"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.path + " in " + r.workspace);
    EXPECT_EQ(Platform::fallbackTrashDir(r.path, r.workspace), r.expected);
  }
}

// Three files of the same name go into one trash. The number is put before the extension and
// starts at 2, and each file must keep its own contents.
TEST(PlatformTrash, SameNamesAreKeptSideBySide) {
  daxtest::TempDir dir;
  const std::string trash = dir.file(".dax-trash");
  const char *const folders[] = {"p1", "p2", "p3"};
  std::vector<std::string> moved;
  for (const char *f : folders) {
    ASSERT_EQ(g_mkdir_with_parents(dir.file(f).c_str(), 0755), 0);
    const std::string file = dir.file(std::string(f) + "/Image0001.jpg");
    ASSERT_TRUE(daxtest::writeFile(file, std::string("picture from ") + f));
    std::string to;
    ASSERT_TRUE(Platform::moveToFallbackTrash(file, trash, &to));
    EXPECT_FALSE(exists(file));
    moved.push_back(to);
  }
  EXPECT_EQ(moved[0], trash + "/Image0001.jpg");
  EXPECT_EQ(moved[1], trash + "/Image0001 (2).jpg");
  EXPECT_EQ(moved[2], trash + "/Image0001 (3).jpg");
  for (size_t i = 0; i < moved.size(); i++)
    EXPECT_EQ(contents(moved[i]), std::string("picture from ") + folders[i]);
}

TEST(PlatformTrash, FoldersKeepTheirWholeNameOnACollision) {
  daxtest::TempDir dir;
  const std::string trash = dir.file("ws/.dax-trash");
  std::string first, second;
  // The folder is moved away on the first pass, so the second builds it again under the same name.
  // Comparing to with &first decides which text is written.
  for (std::string *to : {&first, &second}) {
    ASSERT_EQ(g_mkdir_with_parents(dir.file("ws/my.movie/Images").c_str(), 0755), 0);
    ASSERT_TRUE(daxtest::writeFile(dir.file("ws/my.movie/my.movie.dax"), to == &first ? "one" : "two"));
    ASSERT_TRUE(Platform::moveToFallbackTrash(dir.file("ws/my.movie"), trash, to));
  }
  EXPECT_EQ(first, trash + "/my.movie");
  // The dot in a folder's name does not start an extension, so the result is "my.movie (2)" and
  // not "my (2).movie".
  EXPECT_EQ(second, trash + "/my.movie (2)");
  EXPECT_EQ(contents(first + "/my.movie.dax"), "one");
  EXPECT_EQ(contents(second + "/my.movie.dax"), "two");
  EXPECT_TRUE(isDir(second + "/Images"));
}

TEST(PlatformTrash, ImpossibleMovesLeaveTheFileInPlace) {
  daxtest::TempDir dir;
  ASSERT_TRUE(daxtest::writeFile(dir.file("keep.jpg"), "keep"));
  // A plain file where the trash folder should be: nothing can go in.
  ASSERT_TRUE(daxtest::writeFile(dir.file("blocked"), "not a folder"));
  EXPECT_FALSE(Platform::moveToFallbackTrash(dir.file("keep.jpg"), dir.file("blocked")));
  EXPECT_EQ(contents(dir.file("keep.jpg")), "keep");
  EXPECT_EQ(contents(dir.file("blocked")), "not a folder");

  // The trash cannot go into itself, nor a folder into a trash inside it.
  const std::string trash = dir.file(".dax-trash");
  ASSERT_TRUE(Platform::moveToFallbackTrash(dir.file("keep.jpg"), trash));
  // Three refusals: the trash itself, a file already in it, and the folder that contains it. The
  // file inside must survive all three.
  EXPECT_FALSE(Platform::moveToFallbackTrash(trash, trash));
  EXPECT_FALSE(Platform::moveToFallbackTrash(trash + "/keep.jpg", trash));
  EXPECT_FALSE(Platform::moveToFallbackTrash(dir.path(), trash));
  EXPECT_EQ(contents(trash + "/keep.jpg"), "keep");

  EXPECT_FALSE(Platform::moveToFallbackTrash(dir.file("missing"), trash));
  EXPECT_FALSE(Platform::CopyFileToTrash(dir.file("missing"), dir.path()));
}

TEST(PlatformTrash, DesktopTrashIsUsedWhereItWorks) {
  // HOME is private to this program and lives on the same file system as the temp
  // folder, so the desktop trash accepts the file.
  daxtest::TempDir dir;
  // The process number keeps the name from colliding with an earlier file in the same desktop
  // trash, so it can be looked up below under its unchanged name.
  const std::string file = dir.file("trash-me-" + std::to_string(getpid()) + ".jpg");
  ASSERT_TRUE(daxtest::writeFile(file, "desktop trash"));
  ASSERT_TRUE(Platform::CopyFileToTrash(file, dir.path()));
  EXPECT_FALSE(exists(file));
  // The fallback folder must not appear when the desktop trash has taken the file.
  EXPECT_FALSE(exists(dir.file(".dax-trash")));
  const std::string trashed = std::string(g_get_user_data_dir()) + "/Trash/files/" +
                              file.substr(file.rfind('/') + 1);
  EXPECT_EQ(contents(trashed), "desktop trash");
}

TEST(PlatformTrash, RefusedTrashFallsBackBesideTheProjects) {
  // /dev/shm is a tmpfs the desktop trash refuses ("system internal mount").
  if (!isDir("/dev/shm") || access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
  gchar *tmp = g_build_filename("/dev/shm", "daxws-XXXXXX", nullptr);
  ASSERT_NE(g_mkdtemp(tmp), nullptr);
  const std::string ws = tmp;
  g_free(tmp);
  // Skips and failed assertions return from the test early; the destructor still removes the
  // folder from shared memory in those cases.
  struct Cleanup {
    std::string path;
    ~Cleanup() { daxtest::run("rm -rf '" + path + "'"); }
  } cleanup{ws};
  const std::string project = ws + "/movie";
  ASSERT_EQ(g_mkdir_with_parents((project + "/Images").c_str(), 0755), 0);
  ASSERT_TRUE(daxtest::writeFile(project + "/Images/Image0001.jpg", "frame"));

  ASSERT_TRUE(daxtest::writeFile(ws + "/probe", "p"));
  GFile *probe = g_file_new_for_path((ws + "/probe").c_str());
  // Asks the desktop trash directly with a throwaway file. If it accepts files from here, the
  // fallback would not be used and the rest has nothing to check.
  bool desktop_trash_works = g_file_trash(probe, nullptr, nullptr);
  g_object_unref(probe);
  if (desktop_trash_works) GTEST_SKIP() << "the desktop trash accepts /dev/shm here";

  EXPECT_TRUE(Platform::CopyFileToTrash(project + "/Images/Image0001.jpg", ws));
  EXPECT_EQ(contents(ws + "/.dax-trash/Image0001.jpg"), "frame");
  EXPECT_FALSE(exists(project + "/Images/Image0001.jpg"));
  // A second frame of the same name joins the first instead of replacing it.
  ASSERT_TRUE(daxtest::writeFile(project + "/Images/Image0001.jpg", "retake"));
  EXPECT_TRUE(Platform::CopyFileToTrash(project + "/Images/Image0001.jpg", ws));
  EXPECT_EQ(contents(ws + "/.dax-trash/Image0001.jpg"), "frame");
  EXPECT_EQ(contents(ws + "/.dax-trash/Image0001 (2).jpg"), "retake");
  // The whole project follows its pictures into the same trash, with its now empty Images folder
  // kept.
  EXPECT_TRUE(Platform::CopyFileToTrash(project, ws));
  EXPECT_FALSE(exists(project));
  EXPECT_TRUE(isDir(ws + "/.dax-trash/movie/Images"));
}

} // namespace
