// Package installation: configuration, tar+sh packages, error codes and texts, progress,
// administrator rights, applications to close, and archives that try to leave their folder.
#include "installer_fixture.h"
#include "installer_globals.h"
#include "installer_target.h"
#include "support/test_util.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <clocale>
#include <unistd.h>

using namespace installertest;

namespace {

// Quotes a path for use inside a shell script. GLib allocates the quoted text, so it is copied and
// then freed.
std::string q(const std::string &s) {
  gchar *t = g_shell_quote(s.c_str());
  std::string r(t);
  g_free(t);
  return r;
}

bool exists(const std::string &p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); }

// The result of the read is dropped, so a missing file looks like an empty one. helperCalls counts
// on that when the helper never ran and left no log.
std::string slurp(const std::string &p) {
  std::string s;
  daxtest::readFile(p, s);
  return s;
}

// Scripts report into out/, which lies outside every folder the installer makes.
class InstallerTest : public ::testing::Test {
protected:
  // Runs before each test, so a LANGUAGE value that an earlier test set in this process does not
  // carry over into the next.
  void SetUp() override {
    res = tmp.path() + "/res";
    out = tmp.path() + "/out";
    g_mkdir_with_parents(res.c_str(), 0755);
    g_mkdir_with_parents(out.c_str(), 0755);
    g_setenv("LANGUAGE", "en", TRUE);
  }
  // A script that records that it ran, then exits with code.
  std::string script(const std::string &tag, int code = 0) {
    // The marker has an absolute path because the script runs in a work folder that is gone
    // afterwards. It is written before the exit, so a failing script still shows that it was
    // started.
    return "echo ran > " + q(out + "/" + tag) + "\nexit " + std::to_string(code) + "\n";
  }
  daxtest::TempDir tmp;
  std::string res, out;
};

struct SinkLog {
  std::vector<std::string> main, secondary;
};
// The context pointer comes back untyped, so it has to be the SinkLog that was put into the sink
// next to these functions.
void log_main(void *c, const std::string &t) { static_cast<SinkLog *>(c)->main.push_back(t); }
void log_secondary(void *c, const std::string &t) { static_cast<SinkLog *>(c)->secondary.push_back(t); }

} // namespace

// A configuration that lists no packages installs nothing; one that cannot be read, or whose
// "packages" is not a list, is an error of its own (silent mode exits with it).
TEST_F(InstallerTest, ConfigurationWithoutPackagesInstallsNothing) {
  // The cases share one resource folder and run in order; each puts installer.plist into the state
  // it needs, by overwriting or removing what the case before it left.
  struct Case {
    const char *what;
    std::function<bool(const std::string &)> write;
    int error;
  };
  const Case cases[] = {
      {"no packages key",
       [](const std::string &r) {
         plist_t root = plist_new_dict();
         plist_dict_set_item(root, "version", plist_new_string("3"));
         bool ok = writePlist(r + "/installer.plist", root);
         plist_free(root);
         return ok;
       },
       0},
      {"packages is a string",
       [](const std::string &r) {
         plist_t root = plist_new_dict();
         plist_dict_set_item(root, "packages", plist_new_string("oops"));
         bool ok = writePlist(r + "/installer.plist", root);
         plist_free(root);
         return ok;
       },
       INSTALLER_ERROR_PACKAGE_LIST},
      {"no installer.plist", [](const std::string &r) { return g_remove((r + "/installer.plist").c_str()) == 0 || true; },
       INSTALLER_ERROR_CONFIGURATION},
      {"not a property list", [](const std::string &r) { return daxtest::writeFile(r + "/installer.plist", "garbage"); },
       INSTALLER_ERROR_CONFIGURATION},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.write(res));
    InstallerTargetInfo info(res);
    info.loadConfigurationFile();
    EXPECT_TRUE(info.packages().empty());
    EXPECT_EQ(c.error, info.configurationError());
    // Internal errors map to exit statuses in step with their codes, starting at 241 for the
    // unpack error. The configuration error lies six codes further on and must give 247.
    EXPECT_EQ(c.error ? 241 + (c.error - INSTALLER_ERROR_UNPACK) : 0, InstallerSilentExitCode(c.error));
    // With no packages the run counts as successful even when the configuration could not be read.
    // Callers therefore learn of that error from configurationError, not from isSuccessful.
    info.process();
    EXPECT_TRUE(info.isSuccessful());
    EXPECT_EQ(-1, info.failedPackageIndex());
    EXPECT_EQ(std::string(), info.installerName());
    EXPECT_TRUE(info.temporaryFolder().empty()) << "temporary folder left behind";
  }
}

TEST_F(InstallerTest, ReadsNameVersionAndPackageFields) {
  // The second entry has an empty name, so writeConfiguration leaves its "name" key out; the
  // package must then report an empty name rather than fail to load.
  ASSERT_TRUE(writeConfiguration(res, {{"First", "a.tar", "tar+sh", true, true}, {"", "b.zip", "zip"}}, {}, "Dax Animation", "2.5"));
  InstallerTargetInfo info(res);
  info.loadConfigurationFile();
  EXPECT_EQ(&info, InstallerTargetInfo::sharedTargetInfo());
  EXPECT_EQ("Dax Animation", info.installerName());
  EXPECT_EQ("2.5", info.installerVersion());
  ASSERT_EQ(2u, info.packages().size());
  const InstallerTargetPackage &a = *info.packages()[0], &b = *info.packages()[1];
  EXPECT_EQ("First", a.packageName());
  EXPECT_EQ("1.0", a.packageVersion());
  EXPECT_EQ(res + "/packages/a.tar", a.fullPackagePath());
  // The type text becomes a number: "tar+sh" gives 1 and "zip" gives 0.
  EXPECT_EQ(1, a.type());
  EXPECT_TRUE(a.isHidden());
  EXPECT_TRUE(a.needRequestPrivileges());
  EXPECT_EQ("", b.packageName());
  EXPECT_EQ(0, b.type());
  EXPECT_FALSE(b.isHidden());
  // One package that asks for rights is enough to make the whole run need them.
  EXPECT_TRUE(info.isAuthorizationNeededForPackages());
  // The function is given the text alone, so the name and version have to reach it through shared
  // state, which is why the configuration is loaded first.
  EXPECT_EQ("Install Dax Animation 2.5", InstallerGlobals_localizedStringFromTemplate("Install <product_name> <product_version>"));
}

TEST_F(InstallerTest, FlagsThatAreNotBooleansOrNumbersCountAsFalse) {
  struct Row {
    const char *what;
    plist_t (*make)();
    bool expect;
  };
  const Row rows[] = {
      {"true", [] { return plist_new_bool(1); }, true},
      {"false", [] { return plist_new_bool(0); }, false},
      {"number 1", [] { return plist_new_uint(1); }, true},
      {"number 0", [] { return plist_new_uint(0); }, false},
      {"string YES", [] { return plist_new_string("YES"); }, false},
      {"dictionary", [] { return plist_new_dict(); }, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    plist_t d = plist_new_dict();
    // make is called once per key because the dictionary takes ownership of the node; one node set
    // under two keys would be freed twice.
    plist_dict_set_item(d, "hidden", r.make());
    plist_dict_set_item(d, "request_privileges", r.make());
    InstallerTargetInfo info(res);
    InstallerTargetPackage p(d, &info);
    // The source dictionary goes away before the getters are called, so the package has to keep
    // its own copy of what it needs from it.
    plist_free(d);
    EXPECT_EQ(r.expect, p.isHidden());
    EXPECT_EQ(r.expect, p.needRequestPrivileges());
  }
}

TEST_F(InstallerTest, TranslationsFollowTheUsersLanguages) {
  plist_t d = translations({{"en", "Hello"}, {"de", "Hallo"}, {"pt-BR", "Ola"}});
  plist_dict_set_item(d, "fr", plist_new_uint(5));  // not a string: skipped
  struct Row {
    const char *language;
    const char *expect;
  };
  // A language list is tried from left to right: "fr:de" passes over the number stored for fr and
  // gives "Hallo". "pt_BR" finds the key "pt-BR" although the separator differs. "it" has no entry
  // and gives an empty text, with no fall back to English, while "C" does give the English one.
  const Row rows[] = {{"de", "Hallo"}, {"fr:de", "Hallo"}, {"en", "Hello"}, {"pt_BR", "Ola"}, {"it", ""}, {"fr", ""}, {"C", "Hello"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.language);
    g_setenv("LANGUAGE", r.language, TRUE);
    EXPECT_EQ(r.expect, InstallerGlobals_localizedStringFromTranslations(d));
  }
  plist_t s = plist_new_string("plain");
  EXPECT_EQ("", InstallerGlobals_localizedStringFromTranslations(s)) << "a name that is not a dictionary";
  plist_free(s);
  plist_free(d);
}

TEST_F(InstallerTest, InstallsInOrderAndStopsAtUnsupportedType) {
  ASSERT_TRUE(writeConfiguration(res, {{"One", "one.tar"}, {"Zip", "two.zip", "zip"}, {"Three", "three.tar"}}));
  ASSERT_TRUE(makeTarPackage(res, "one.tar", script("one")));
  ASSERT_TRUE(makeTarPackage(res, "three.tar", script("three")));
  // The content is no archive at all, yet the expected error is the unsupported type and not a
  // failed unpacking: the type from the configuration decides before the file is unpacked.
  ASSERT_TRUE(daxtest::writeFile(res + "/packages/two.zip", "PK not a tar"));
  InstallerTargetInfo info(res);
  info.loadConfigurationFile();
  info.process();
  EXPECT_TRUE(exists(out + "/one"));
  EXPECT_FALSE(exists(out + "/three")) << "a package after the failure was installed";
  EXPECT_EQ(0, info.packages()[0]->errorCode());
  EXPECT_EQ(INSTALLER_ERROR_UNSUPPORTED, info.packages()[1]->errorCode());
  // A package that was never reached keeps the code 0, so 0 on its own does not prove that a
  // package was installed. The failed index tells where the run stopped.
  EXPECT_EQ(0, info.packages()[2]->errorCode());
  EXPECT_FALSE(info.isSuccessful());
  // The index counts from zero, so 1 is the second package, "Zip".
  EXPECT_EQ(1, info.failedPackageIndex());
  EXPECT_EQ("Installation failed with error 2002 (\"Unsupported package type\") in \"Zip\" package.",
            InstallerGlobals_failureDescription(info));
}

TEST_F(InstallerTest, ScriptExitStatusBecomesTheErrorWithItsOwnText) {
  plist_t errors = plist_new_dict();
  // Error texts are keyed by the script's exit status written as decimal text, so "3" answers for
  // "exit 3".
  plist_dict_set_item(errors, "3", translations({{"en", "Disk is full"}, {"de", "Platte voll"}}));
  ASSERT_TRUE(writeConfiguration(res, {{"Base", "base.tar"}, {"Second", "second.tar"}}));
  ASSERT_TRUE(makeTarPackage(res, "base.tar", script("base")));
  ASSERT_TRUE(makeTarPackage(res, "second.tar", script("second", 3), errors));
  // Can be freed here because makeTarPackage put a copy into the archive.
  plist_free(errors);
  InstallerTargetInfo info(res);
  info.loadConfigurationFile();
  info.process();
  ASSERT_EQ(1, info.failedPackageIndex());
  const InstallerTargetPackage &p = *info.packages()[1];
  EXPECT_TRUE(exists(out + "/second"));
  EXPECT_EQ(3, p.errorCode());
  EXPECT_EQ("", InstallerGlobals_localizedErrorDescription(3)) << "3 is the script's own code";
  EXPECT_EQ("Disk is full", p.getErrorDescription(3));
  // A status without an entry gives an empty text, not the text of some other code.
  EXPECT_EQ("", p.getErrorDescription(4));
  EXPECT_EQ("Installation failed with error 3 (\"Disk is full\") in \"Second\" package.", InstallerGlobals_failureDescription(info));
  g_setenv("LANGUAGE", "de", TRUE);
  // The language is looked up at the time of the call and not when the package was installed. The
  // package therefore has to keep the translations after the archive's unpacked files are gone.
  EXPECT_EQ("Platte voll", p.getErrorDescription(3));
}

TEST_F(InstallerTest, FailuresOfEachStepHaveTheirCodes) {
  struct Row {
    const char *what;
    std::function<bool(const std::string &)> make;  // builds packages/p.tar
    int code;  // -1: any status of the shell's own
  };
  const Row rows[] = {
      {"archive missing", [](const std::string &) { return true; }, INSTALLER_ERROR_UNPACK},
      {"archive is not a tar", [](const std::string &r) { return daxtest::writeFile(r + "/packages/p.tar", std::string(2000, 'x')); },
       INSTALLER_ERROR_UNPACK},
      {"no install.sh", [](const std::string &r) { return writeRawTar(r + "/packages/p.tar", {{"readme", '0', "hi"}}); }, -1},
      {"exit 42", [](const std::string &r) { return makeTarPackage(r, "p.tar", "exit 42\n"); }, 42},
      // A script killed by a signal has failed, although it has no exit status of its own.
      {"killed", [](const std::string &r) { return makeTarPackage(r, "p.tar", "kill -9 $$\n"); }, 128 + SIGKILL},
      {"exit 0", [](const std::string &r) { return makeTarPackage(r, "p.tar", "exit 0\n"); }, 0},
  };
  // An archive named from outside the packages folder is never unpacked, even if it is there.
  ASSERT_TRUE(makeTarPackage(res, "../../outside.tar", script("outside")));
  // The name is appended to res/packages/, so two steps up lead to the folder that holds res. This
  // check proves that the archive is really there, and that a failure below is not just a missing
  // file.
  ASSERT_TRUE(exists(tmp.path() + "/outside.tar"));
  // The second name starts with a plain folder and climbs out later: "sub/.." cancels out and the
  // remaining "../.." leads to the same archive. Looking at the start of the name would not be
  // enough to refuse it.
  for (const char *file : {"../../outside.tar", "sub/../../../outside.tar"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(writeConfiguration(res, {{"P", file}}));
    InstallerTargetInfo info(res);
    info.loadConfigurationFile();
    info.process();
    EXPECT_EQ(INSTALLER_ERROR_UNPACK, info.packages()[0]->errorCode());
    EXPECT_FALSE(exists(out + "/outside"));
  }
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // Rows share the name p.tar. Without the removal the "archive missing" row could find an
    // archive left by an earlier step.
    g_remove((res + "/packages/p.tar").c_str());
    ASSERT_TRUE(writeConfiguration(res, {{"P", "p.tar"}}));
    ASSERT_TRUE(r.make(res));
    InstallerTargetInfo info(res);
    info.loadConfigurationFile();
    info.process();
    int got = info.packages()[0]->errorCode();
    // When install.sh is missing, the shell reports the failure, and its status depends on the
    // shell. The range tells it apart from success, 0, and from the installer's own codes, which
    // lie above 255.
    if (r.code < 0) {
      EXPECT_TRUE(got > 0 && got < 256) << got;
    } else {
      EXPECT_EQ(r.code, got);
    }
    // Success has to follow from the code in every row, including the killed script, whose code is
    // 128 + 9 = 137.
    EXPECT_EQ(r.code == 0, info.isSuccessful());
  }
  EXPECT_EQ("Failed to unpack the package", InstallerGlobals_localizedErrorDescription(INSTALLER_ERROR_UNPACK));
  EXPECT_EQ("Failed to create temporary directory", InstallerGlobals_localizedErrorDescription(INSTALLER_ERROR_TEMP_DIR));
  EXPECT_EQ("Failed to run the installation script", InstallerGlobals_localizedErrorDescription(INSTALLER_ERROR_RUN_SCRIPT));
  EXPECT_EQ("Failed to install package", InstallerGlobals_localizedErrorDescription(INSTALLER_ERROR_INSTALL));
}

TEST_F(InstallerTest, HiddenPackageReportsEmptyNameAndIsLabelledByIndex) {
  ASSERT_TRUE(writeConfiguration(res, {{"Shown", "a.tar"}, {"Secret", "b.tar", "tar+sh", true}}));
  ASSERT_TRUE(makeTarPackage(res, "a.tar", script("a")));
  ASSERT_TRUE(makeTarPackage(res, "b.tar", script("b", 9)));
  InstallerTargetInfo info(res);
  info.loadConfigurationFile();
  SinkLog log;
  // The sink is passed on by address, so it and the log must outlive the call to process.
  InstallerProgressSink sink{log_main, log_secondary, &log};
  info.setProgressSink(&sink);
  info.process();
  ASSERT_EQ(1u, log.main.size());
  EXPECT_EQ("Installing packages...", log.main[0]);
  // The main text is sent once for the run, the secondary text once per package. A hidden package
  // still sends its turn, but with an empty text in place of "Secret".
  EXPECT_EQ((std::vector<std::string>{"Shown", ""}), log.secondary);
  // "#1" is the zero-based index of the second package. Its archive has no text for status 9, so
  // the place of the description stays empty and two spaces remain.
  EXPECT_EQ("Installation failed with error 9  in package #1.", InstallerGlobals_failureDescription(info));
}

TEST_F(InstallerTest, FoldersArePrivateUniqueAndRemoved) {
  // The script reports the mode of its work folder and of the run's folder above it.
  ASSERT_TRUE(writeConfiguration(res, {{"P", "p.tar"}, {"Q", "q.tar"}}));
  // The script uses "." and "..", so it also relies on being started in its work folder, with the
  // run's temporary folder directly above. The reports go to out because both folders are removed.
  ASSERT_TRUE(makeTarPackage(res, "p.tar", "stat -c %a . > " + q(out + "/work") + "; stat -c %a .. > " + q(out + "/temp") +
                                               "; pwd > " + q(out + "/pwd") + "\n"));
  ASSERT_TRUE(makeTarPackage(res, "q.tar", "exit 5\n"));
  // Both objects use the same resources and hold their folders at the same time, so a folder name
  // derived from the resource path alone would clash here.
  InstallerTargetInfo a(res), b(res);
  ASSERT_TRUE(a.createTemporaryFolder());
  ASSERT_TRUE(b.createTemporaryFolder());
  EXPECT_NE(a.temporaryFolder(), b.temporaryFolder());
  struct stat st;
  ASSERT_EQ(0, stat(a.temporaryFolder().c_str(), &st));
  // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0700.
  EXPECT_EQ(0700u, st.st_mode & 07777);
  a.cleanUptemporaryFolder();
  b.cleanUptemporaryFolder();

  InstallerTargetInfo info(res);
  info.loadConfigurationFile();
  info.process();
  // The second package fails on purpose, so the checks below cover clean-up after an error and not
  // just after a good run.
  EXPECT_EQ(5, info.packages()[1]->errorCode());
  EXPECT_EQ("700\n", slurp(out + "/work"));
  EXPECT_EQ("700\n", slurp(out + "/temp"));
  std::string pwd = slurp(out + "/pwd");
  ASSERT_FALSE(pwd.empty());
  // Drops the newline that pwd prints. With it the path would name nothing, and the check below
  // would pass whatever was left behind.
  pwd.pop_back();
  EXPECT_FALSE(exists(pwd)) << "work folder left behind";
  gchar *parent = g_path_get_dirname(pwd.c_str());
  EXPECT_FALSE(exists(parent)) << "temporary folder left behind after a failure";
  g_free(parent);
}

// Stand-ins for pkexec: one lets the command run, one refuses like a dismissed prompt.
class PrivilegeTest : public InstallerTest {
protected:
  void SetUp() override {
    // The base class creates res and out, which the lines below write into.
    InstallerTest::SetUp();
    granted = tmp.path() + "/granted-helper";
    refused = tmp.path() + "/refused-helper";
    // The helper adds a line to the log and then replaces itself with the command, so the script's
    // exit status comes back unchanged as the helper's own.
    ASSERT_TRUE(daxtest::writeFile(granted, "#!/bin/sh\necho \"$@\" >> " + q(out + "/helper.log") + "\nexec \"$@\"\n"));
    // Logs the call too, so a refused attempt can be told apart from one that was never made, then
    // ends without running the command.
    ASSERT_TRUE(daxtest::writeFile(refused, "#!/bin/sh\necho \"$@\" >> " + q(out + "/helper.log") + "\nexit 126\n"));
    chmod(granted.c_str(), 0755);
    chmod(refused.c_str(), 0755);
    // The privileged package comes first, so the marker of the second one shows whether the run
    // went on after a failure.
    ASSERT_TRUE(writeConfiguration(res, {{"Admin", "admin.tar", "tar+sh", false, true}, {"User", "user.tar"}}));
    ASSERT_TRUE(makeTarPackage(res, "admin.tar", "pwd > " + q(out + "/admin") + "\nexit 0\n"));
    ASSERT_TRUE(makeTarPackage(res, "user.tar", script("user")));
  }
  // Counts newlines, so one call is one line as long as no argument contains a line break itself.
  int helperCalls() {
    std::string log = slurp(out + "/helper.log");
    return (int)std::count(log.begin(), log.end(), '\n');
  }
  std::string granted, refused;
};

TEST_F(PrivilegeTest, GrantedRightsRunTheScriptThroughTheHelper) {
  InstallerTargetInfo info(res);
  info.setPrivilegeHelper(granted);
  info.loadConfigurationFile();
  // Rights have to be requested between loading, which tells whether a package needs them, and
  // process, which uses them.
  ASSERT_TRUE(info.requestAuthorizationIfNeededForPackages());
  EXPECT_STREQ(granted.c_str(), info.getUserAuthorizationData());
  info.process();
  EXPECT_TRUE(info.isSuccessful());
  // The count covers the request as well as the run, so asking for rights must not start the
  // helper by itself.
  EXPECT_EQ(1, helperCalls()) << "only the privileged package goes through the helper";
  EXPECT_NE(std::string::npos, slurp(out + "/helper.log").find("/bin/sh -c"));
  EXPECT_TRUE(exists(out + "/admin"));
  EXPECT_TRUE(exists(out + "/user"));
  info.releaseUserAuthorization();
  // After the release no helper is on record any more, the same state as before a request.
  EXPECT_EQ(nullptr, info.getUserAuthorizationData());
}

TEST_F(PrivilegeTest, GrantedRightsKeepTheScriptsExitStatus) {
  // Replaces the archive from SetUp, whose script would have ended with 0.
  ASSERT_TRUE(makeTarPackage(res, "admin.tar", "exit 7\n"));
  InstallerTargetInfo info(res);
  info.setPrivilegeHelper(granted);
  info.loadConfigurationFile();
  ASSERT_TRUE(info.requestAuthorizationIfNeededForPackages());
  info.process();
  EXPECT_EQ(7, info.packages()[0]->errorCode());
  EXPECT_EQ(1, helperCalls()) << "a failing privileged script is not run a second time";
}

// Rights are had through the helper or the package fails: its script never runs as the user.
TEST_F(PrivilegeTest, RefusedOrMissingRightsFailThePackage) {
  struct Row {
    const char *what;
    bool request;      // ask for rights before installing (the wizard and silent mode do)
    bool useRefused;   // helper that refuses, else a helper that does not exist
    int helperCalls;
  };
  // A refusing helper exists, so it is started once and its status 126 has to turn into the
  // privileges error. A missing helper and a missing request both end in the same error without a
  // helper call.
  const Row rows[] = {{"prompt refused", true, true, 1}, {"no helper", true, false, 0}, {"not requested", false, true, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share the out folder, so markers and log lines from the row before would spoil the
    // checks below.
    g_remove((out + "/helper.log").c_str());
    g_remove((out + "/admin").c_str());
    g_remove((out + "/user").c_str());
    InstallerTargetInfo info(res);
    info.setPrivilegeHelper(r.useRefused ? refused : tmp.path() + "/no-such-helper");
    info.loadConfigurationFile();
    if (r.request) {
      // The request succeeds for the refusing helper, as the refusal shows up only when the script
      // is to be run. It fails at once when the helper file does not exist.
      EXPECT_EQ(r.useRefused, info.requestAuthorizationIfNeededForPackages());
    }
    info.process();
    EXPECT_FALSE(info.isSuccessful());
    EXPECT_EQ(0, info.failedPackageIndex());
    EXPECT_EQ(INSTALLER_ERROR_PRIVILEGES, info.packages()[0]->errorCode());
    EXPECT_FALSE(exists(out + "/admin")) << "the privileged package's script ran without the rights";
    EXPECT_FALSE(exists(out + "/user")) << "installing went on after a failed package";
    EXPECT_EQ(r.helperCalls, helperCalls());
  }
}

// Silent mode's exit statuses: each internal error its own, none of them a script's.
TEST(InstallerExitCodes, EachKindHasItsOwnStatus) {
  struct Row {
    int error, status;
  };
  // Script codes pass through up to 240; anything larger that is not an internal error, such as
  // 255 or 2000, is cut to 240. This keeps 241 to 248 free, so a caller that sees 243 knows it was
  // the temporary folder and not a script.
  const Row rows[] = {{0, 0},     {1, 1},     {3, 3},     {239, 239}, {240, 240}, {255, 240}, {2000, 240},
                      {INSTALLER_ERROR_UNPACK, 241},     {INSTALLER_ERROR_UNSUPPORTED, 242},
                      {INSTALLER_ERROR_TEMP_DIR, 243},   {INSTALLER_ERROR_RUN_SCRIPT, 244},
                      {INSTALLER_ERROR_INSTALL, 245},    {INSTALLER_ERROR_PRIVILEGES, 246},
                      {INSTALLER_ERROR_CONFIGURATION, 247}, {INSTALLER_ERROR_PACKAGE_LIST, 248}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.error);
    EXPECT_EQ(r.status, InstallerSilentExitCode(r.error));
  }
}

TEST_F(InstallerTest, NoAuthorizationWhenNoPackageAsksForIt) {
  ASSERT_TRUE(writeConfiguration(res, {{"User", "user.tar"}}));
  InstallerTargetInfo info(res);
  // A helper that exists is set, so the false below comes from the packages not needing rights.
  // False from the request thus does not always mean a refusal.
  info.setPrivilegeHelper("/bin/true");
  info.loadConfigurationFile();
  EXPECT_FALSE(info.isAuthorizationNeededForPackages());
  EXPECT_FALSE(info.requestAuthorizationIfNeededForPackages());
  EXPECT_EQ(nullptr, info.getUserAuthorizationData());
}

TEST_F(InstallerTest, ArchivesCannotWriteOutsideTheirWorkFolder) {
  const std::string outside = tmp.path() + "/outside";
  g_mkdir_with_parents(outside.c_str(), 0755);
  struct Row {
    const char *what;
    // Order matters: the link has to be unpacked before "link/pwned" for that name to lead through
    // it.
    std::vector<TarMember> members;
    std::string forbidden;  // must not exist afterwards
  };
  const std::vector<Row> rows = {
      {"dot-dot member", {{"../../../outside/escape", '0', "x"}, {"install.sh", '0', "exit 0\n"}}, outside + "/escape"},
      {"absolute member", {{outside + "/abs", '0', "x"}, {"install.sh", '0', "exit 0\n"}}, outside + "/abs"},
      {"through a symbolic link",
       {{"link", '2', outside}, {"link/pwned", '0', "x"}, {"install.sh", '0', "exit 0\n"}},
       outside + "/pwned"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(writeConfiguration(res, {{"Bad", "bad.tar"}}));
    // Written by hand because the system tar would alter such names while creating the archive,
    // for instance by dropping a leading slash.
    ASSERT_TRUE(writeRawTar(res + "/packages/bad.tar", r.members));
    InstallerTargetInfo info(res);
    info.loadConfigurationFile();
    info.process();
    // The outcome of the run is left open: refusing the whole archive and skipping the one member
    // both meet the rule, as long as the file does not appear outside.
    EXPECT_FALSE(exists(r.forbidden));
    EXPECT_TRUE(exists(outside)) << "clean-up followed a link out of the work folder";
  }
}

// A copy of sleep under a name of our choosing stands in for a running application.
class RunningApplicationTest : public InstallerTest {
protected:
  void TearDown() override {
    // The check matters because kill with a pid of -1 signals every process the user may signal.
    // After the kill the child is waited for, so that it does not stay behind as a zombie.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  void start(const std::string &name) {
    exe = tmp.path() + "/" + name;
    // A real copy gives the process an executable path that ends in the chosen name, which the
    // test later compares with the description.
    ASSERT_EQ(0, runArgv({"/bin/cp", "/bin/sleep", exe}));
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The argument of 30 seconds bounds the life of the process, should the test end without
      // reaching TearDown.
      execl(exe.c_str(), name.c_str(), "30", (char *)nullptr);
      // Reached only when execl fails. _exit skips the exit handlers and buffered output that the
      // child inherited from the test program.
      _exit(127);
    }
  }
  pid_t pid = -1;
  std::string exe;
};

// Names carry our process id, so test runs side by side never see each other's processes.
static std::string unique_name(const char *stem) { return std::string(stem) + "-" + std::to_string(getpid()); }

TEST_F(RunningApplicationTest, ListsTheNamedApplicationAndForcesItToQuit) {
  const std::string name = unique_name("dxprobe");
  start(name);
  ASSERT_TRUE(writeConfiguration(res, {}, {"no-such-app-here", name}));
  InstallerTargetInfo info(res);
  info.loadConfigurationFile();
  std::vector<InstallerRunningApplication> apps;
  // Until execl has taken effect the child is still a copy of the test program, so the name may
  // take a moment to appear. The list is kept from inside the condition, so the checks below see
  // the very one that ended the wait.
  ASSERT_TRUE(waitFor([&] { apps = info.applicationsToClose(); return !apps.empty(); }, 5000));
  // The name that is not running adds no entry, not even an empty one.
  ASSERT_EQ(1u, apps.size());
  EXPECT_EQ(name, apps[0].name);
  EXPECT_EQ(pid, apps[0].pid);
  EXPECT_EQ(exe, apps[0].description);

  EXPECT_TRUE(info.forceOpennedApplicationToQuit());
  int status = 0;
  // The child must be reaped before the list is read again, since a process that has ended keeps
  // its pid until its parent waits for it.
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  // The pid is free for reuse now, so TearDown must not signal it.
  pid = -1;
  ASSERT_TRUE(WIFSIGNALED(status));
  // The application is ended by SIGTERM, which a program can catch to shut down in order, and not
  // by SIGKILL.
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
  EXPECT_TRUE(info.applicationsToClose().empty());
}

TEST_F(RunningApplicationTest, NamesThatAreNotRunningGiveAnEmptyList) {
  const std::string name = unique_name("dxother");
  start(name);
  // Two of the names are near misses: "dxother" is the start of the running name, and the last one
  // extends it. Neither may match, so comparing by prefix in either direction would fail here.
  const std::vector<std::vector<std::string>> lists = {{}, {"no-such-app-here"}, {"dxother"}, {name + "-longer"}};
  for (const auto &names : lists) {
    SCOPED_TRACE(names.empty() ? std::string("empty list") : names[0]);
    ASSERT_TRUE(writeConfiguration(res, {}, names));
    InstallerTargetInfo info(res);
    info.loadConfigurationFile();
    EXPECT_TRUE(info.applicationsToClose().empty());
  }
}

TEST(InstallerTextTest, FillFormatNeverTrustsTheFormat) {
  struct Row {
    const char *format;
    std::vector<std::string> args;
    const char *expect;
  };
  // Both %d and %@ take the next argument as plain text, in order, and "%%" becomes a single
  // percent sign. In the third row %d uses up "a", so %@ is replaced by nothing and the result
  // ends in a space. Arguments left over are ignored, and a percent sign at the very end is kept.
  const Row rows[] = {
      {"error %d %@ in %@.", {"3", "(\"x\")", "\"P\" package"}, "error 3 (\"x\") in \"P\" package."},
      {"100%% %d", {"7"}, "100% 7"},
      {"%s %n %d %@", {"a"}, "%s %n a "},  // extra placeholders stay empty, printf codes stay text
      {"no placeholders", {"5"}, "no placeholders"},
      {"trailing %", {}, "trailing %"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.format);
    EXPECT_EQ(r.expect, InstallerGlobals_fillFormat(r.format, r.args));
  }
}

// The installer's own text domain, found in locale/ beside its resource folder.
TEST_F(InstallerTest, TextsGoThroughTheInstallersOwnCatalogue) {
  // gettext looks for <language>/LC_MESSAGES/<domain>.mo below its base folder; here that base is
  // a sibling of res.
  const std::string dir = tmp.path() + "/locale/de/LC_MESSAGES";
  g_mkdir_with_parents(dir.c_str(), 0755);
  // The entry with the empty msgid is the catalogue header. Its charset tells gettext how the
  // bytes of the translations are encoded, which the umlaut in the last entry depends on.
  ASSERT_TRUE(daxtest::writeFile(tmp.path() + "/de.po",
                                 "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                 "msgid \"Next\"\nmsgstr \"Weiter\"\n\n"
                                 "msgid \"Install <product_name> <product_version>\"\n"
                                 "msgstr \"<product_name> <product_version> installieren\"\n\n"
                                 "msgid \"Unsupported package type\"\nmsgstr \"Paketart wird nicht unterst\xC3\xBCtzt\"\n"));
  // msgfmt is found through PATH; when it is not installed runArgv gives -1 and the test fails
  // here.
  ASSERT_EQ(0, runArgv({"msgfmt", tmp.path() + "/de.po", "-o", dir + "/" INSTALLER_TEXT_DOMAIN ".mo"}));
  ASSERT_TRUE(writeConfiguration(res, {}, {}, "Dax Test", "1.2"));
  InstallerTargetInfo info(res);
  info.loadConfigurationFile();
  // The resource folder is passed in because the catalogue's place is worked out from it.
  InstallerGlobals_initLocalization(res);
  // gettext ignores LANGUAGE in the plain C locale; C.UTF-8 is always there.
  std::string saved = setlocale(LC_MESSAGES, nullptr);
  ASSERT_NE(nullptr, setlocale(LC_MESSAGES, "C.UTF-8"));
  // Texts come from the German catalogue, while the product name falls through to the second
  // language of the list.
  g_setenv("LANGUAGE", "de:en", TRUE);  // the product's name exists in English only
  EXPECT_EQ("Weiter", InstallerGlobals_localizedString("Next"));
  // The template is translated first and filled in afterwards, so the German text can put the
  // product name at the front.
  EXPECT_EQ("Dax Test 1.2 installieren", InstallerGlobals_localizedStringFromTemplate("Install <product_name> <product_version>"));
  EXPECT_EQ("Paketart wird nicht unterst\xC3\xBCtzt", InstallerGlobals_localizedErrorDescription(INSTALLER_ERROR_UNSUPPORTED));
  // A text without an entry comes back unchanged, so a gap in the catalogue shows English and not
  // an empty label.
  EXPECT_EQ("Not in the catalogue", InstallerGlobals_localizedString("Not in the catalogue"));
  EXPECT_EQ("", InstallerGlobals_localizedString("")) << "the empty key must not give the catalogue header";
  // The locale belongs to the whole process, so later tests would inherit it. The checks above are
  // EXPECTs, which let a failing test go on to this line; the old name was copied because
  // setlocale may overwrite the text it returned.
  setlocale(LC_MESSAGES, saved.c_str());
}
