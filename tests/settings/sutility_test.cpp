// String helpers, the file test and the resource lookup.
#include "settings/SUtility.h"
#include "support/test_util.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// One table row: the text handed to a helper and the text expected back.
struct Case { const char *in, *out; };

// The letters É are two bytes each in UTF-8 and the no-break space is C2 A0, so the seventh row
// only passes if lowering and trimming work on whole characters and not on ASCII bytes. White
// space between words stays as it is, even a newline, as the last row shows.
TEST(StringHelpers, TrimWhiteSpaceLowersAndTrims) {
  const Case rows[] = {
    {"  My Movie\n", "my movie"},
    {"\t\tHELLO World \r\n", "hello world"},
    {"already clean", "already clean"},
    {"inner   spaces   stay", "inner   spaces   stay"},
    {"", ""},
    {" \n\t ", ""},
    {"\xC3\x89T\xC3\x89 Caf\xC3\x89\xC2\xA0", "\xC3\xA9t\xC3\xA9 caf\xC3\xA9"}, // "ÉTÉ CafÉ" + no-break space
    {"\n\nLine\nBreak\n\n", "line\nbreak"},
  };
  for (const Case &c : rows) {
    // All rows share one EXPECT line, so the trace adds the row's input to a failure message.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SUtility::trimWhiteSpace(c.in), c.out);
  }
}

// Listed characters vanish without a replacement, so "my-movie_v2.final" closes up to
// "mymoviev2final". The space is not listed, and the bytes of é and è come through whole.
TEST(StringHelpers, TrimSpecialCharsRemovesExactlyTheListedCharacters) {
  const Case rows[] = {
    {"my-movie_v2.final", "mymoviev2final"},
    {"keep the spaces", "keep the spaces"},
    {"<>!@#$%^&*()-_+=,.?/;:'|", ""},
    {"(holiday) 2024!", "holiday 2024"},
    {"a~b`c[d]e{f}g\"h\\i", "a~b`c[d]e{f}g\"h\\i"}, // not in the list: kept
    {"caf\xC3\xA9-cr\xC3\xA8me", "caf\xC3\xA9" "cr\xC3\xA8me"},
    {"", ""},
  };
  for (const Case &c : rows) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SUtility::trimSpecialChars(c.in), c.out);
  }
}

// The first row goes from "  My-Cool_Movie.2 \n" to "my-cool_movie.2" in the inner call, then
// loses the hyphen, underscore and dot to become "mycoolmovie2".
TEST(StringHelpers, ProjectNamesGoThroughBothTrims) {
  const Case rows[] = {
    {"  My-Cool_Movie.2 \n", "mycoolmovie2"},
    {"\tSCHOOL Project: Lesson 1\n", "school project lesson 1"},
    {"...", ""}, // the new-project dialog then asks for a valid name
  };
  for (const Case &c : rows) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SUtility::trimSpecialChars(SUtility::trimWhiteSpace(c.in)), c.out);
  }
}

// Escaping goes byte by byte over UTF-8, so é gives two escapes, %C3%A9. A space becomes %20 and
// not "+", and the percent sign itself becomes %25, without which the text could not be decoded
// unambiguously.
TEST(StringHelpers, EncodeStringEscapesReservedAndNonAscii) {
  const Case rows[] = {
    {"plain", "plain"},
    {"a b", "a%20b"},
    {";/?:@&=$+{}<>,", "%3B%2F%3F%3A%40%26%3D%24%2B%7B%7D%3C%3E%2C"},
    {"-_.!~*'()", "-_.!~*'()"},
    {"100%", "100%25"},
    {"caf\xC3\xA9", "caf%C3%A9"},
    {"line\nbreak", "line%0Abreak"},
    {"tag#1", "tag%231"},
    {"", ""},
  };
  for (const Case &c : rows) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SUtility::encodeString(c.in), c.out);
  }
}

TEST(StringHelpers, EncodeStringDecodesBackToEveryByte) {
  std::string all;
  // Byte 0 is left out because the text passes through C strings, which a zero byte would end.
  for (int b = 1; b < 256; b++) all += (char)b;
  std::string enc = SUtility::encodeString(all);
  // Only unescaped letters, digits, the marks and escapes remain.
  for (char c : enc)
    EXPECT_TRUE(g_ascii_isalnum(c) || strchr("-_.!~*'()%", c)) << c;
  char *dec = g_uri_unescape_string(enc.c_str(), nullptr);
  // This has to stop the test on null, since building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(std::string(dec), all);
  g_free(dec);
}

// An empty file still counts as existing, so size plays no part, while a folder does not. The
// empty path and a null pointer must both give 0 rather than crash.
TEST(FileTest, ExistsMeansReadableFile) {
  daxtest::TempDir dir;
  ASSERT_TRUE(daxtest::writeFile(dir.file("sound.wav"), "RIFF"));
  ASSERT_TRUE(daxtest::writeFile(dir.file("empty"), ""));
  EXPECT_EQ(exists(dir.file("sound.wav").c_str()), 1);
  EXPECT_EQ(exists(dir.file("empty").c_str()), 1);
  EXPECT_EQ(exists(dir.file("missing.wav").c_str()), 0);
  EXPECT_EQ(exists(dir.path().c_str()), 0);
  EXPECT_EQ(exists(""), 0);
  EXPECT_EQ(exists(nullptr), 0);
}

// Gives the absolute path with symbolic links resolved, so that two spellings of one folder
// compare equal. A path that does not exist gives an empty string.
std::string realPath(const std::string &p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

TEST(Resources, PathIsTheResourceFolderASlashAndTheName) {
  char path[1024];
  TAV_resourceFilePath("cameraShutter.wav", path);
  const std::string dir = SUtility::resourceDir();
  EXPECT_EQ(std::string(path), dir + "/cameraShutter.wav");
  // The test program runs from the build's bin folder, so the lookup relative to the
  // executable lands on the build's resource folder.
  EXPECT_EQ(dir, realPath(TAV_BUILD_RESOURCE_DIR));
  TAV_resourceFilePath("arial.ttf", path);
  EXPECT_EQ(exists(path), 1);
}

TEST(Resources, LongNamesAreCutToTheBuffer) {
  // The 16 extra bytes are a guard zone behind the 1024 the function may fill. Everything is
  // preset to 'x', so a byte written too far would show.
  char path[1024 + 16];
  memset(path, 'x', sizeof path);
  TAV_resourceFilePath(std::string(3000, 'n').c_str(), path);
  // 1023 characters plus the terminating zero use up the 1024 bytes exactly.
  EXPECT_EQ(strlen(path), 1023u);
  EXPECT_EQ(path[1024], 'x'); // nothing written past the 1024 bytes
}

// From prefix/bin/dax-animation the lookup goes to prefix/share/dax-animation. The executable is
// never created here, so its path alone must be enough. The "bare" tree has a bin folder but no
// share folder and therefore gives an empty string.
TEST(Resources, FolderFoundRelativeToTheExecutable) {
  daxtest::TempDir dir;
  ASSERT_EQ(g_mkdir_with_parents(dir.file("prefix/bin").c_str(), 0755), 0);
  ASSERT_EQ(g_mkdir_with_parents(dir.file("prefix/share/dax-animation").c_str(), 0755), 0);
  ASSERT_EQ(g_mkdir_with_parents(dir.file("bare/bin").c_str(), 0755), 0);
  EXPECT_EQ(SUtility::resourceDirForExecutable(dir.file("prefix/bin/dax-animation")),
            realPath(dir.file("prefix/share/dax-animation")));
  EXPECT_EQ(SUtility::resourceDirForExecutable(dir.file("bare/bin/dax-animation")), "");
  EXPECT_EQ(SUtility::resourceDirForExecutable(""), "");
}

TEST(Resources, InstalledProgramFindsInstalledResources) {
  // The program's and the resources' install steps of this build, staged under a
  // scratch folder (DESTDIR keeps even absolute destinations inside it).
  daxtest::TempDir dir;
  // DESTDIR is put in front of the install prefix, so /opt/dax ends up at stage/opt/dax, which is
  // the path built here.
  const std::string prefix = dir.file("stage") + "/opt/dax";
  gchar *qd = g_shell_quote(dir.file("stage").c_str());
  int rc = 0;
  for (const char *part : {"src/shell", "resources"}) {
    gchar *qs = g_shell_quote((std::string(TAV_TEST_BUILD_DIR) + "/" + part + "/cmake_install.cmake").c_str());
    // Or-ing the results keeps a failure of the first install step visible even if the second
    // succeeds.
    rc |= daxtest::run(std::string("DESTDIR=") + qd + " cmake -DCMAKE_INSTALL_PREFIX=/opt/dax -P " + qs + " >/dev/null");
    g_free(qs);
  }
  g_free(qd);
  ASSERT_EQ(rc, 0);
  const std::string exe = prefix + "/bin/dax-animation";
  ASSERT_TRUE(g_file_test(exe.c_str(), G_FILE_TEST_IS_EXECUTABLE));
  const std::string res = SUtility::resourceDirForExecutable(exe);
  EXPECT_EQ(res, realPath(prefix + "/share/dax-animation"));
  EXPECT_EQ(exists((res + "/arial.ttf").c_str()), 1);
}

} // namespace
