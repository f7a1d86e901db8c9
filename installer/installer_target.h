// The installer's engine: reads installer.plist, finds the running applications that must be
// closed, and installs the configured packages (tar archive + install.sh) one after another.
// Uses GLib for processes and libplist for property lists; knows nothing of GTK, so the
// silent mode and the tests run it without a display.
#pragma once
#include <plist/plist.h>
#include <memory>
#include <string>
#include <vector>

// Package error codes; any other non-zero code is the install script's own exit status.
enum {
  INSTALLER_ERROR_UNPACK = 2001,       // tar could not unpack the archive
  INSTALLER_ERROR_UNSUPPORTED = 2002,  // the package type is not "tar+sh"
  INSTALLER_ERROR_TEMP_DIR = 2003,     // the work folder could not be made
  INSTALLER_ERROR_RUN_SCRIPT = 2004,   // the install script could not be started
  INSTALLER_ERROR_INSTALL = 2005,      // reserved text
  INSTALLER_ERROR_PRIVILEGES = 2006,   // administrator rights were refused or cannot be asked for
  INSTALLER_ERROR_CONFIGURATION = 2007, // installer.plist is missing or not a dictionary
  INSTALLER_ERROR_PACKAGE_LIST = 2008, // "packages" of installer.plist is not an array
};

// Exit status of silent mode for an error code: 0 for 0; the installer's own errors 2001..2008
// as 241..248; an install script's own status 1..239 as it is, and 240 for any higher one, so
// that no script's status can pass for one of ours (README lists them).
int InstallerSilentExitCode(int errorCode);

// Where process() reports what it is doing; the wizard's progress page installs one.
// With none installed (silent mode, tests) the reports go nowhere.
struct InstallerProgressSink {
  void (*setMainIndicatorText)(void *cookie, const std::string &text);
  void (*setSecondaryIndicatorText)(void *cookie, const std::string &text);
  void *cookie;
};

// One running process whose name is in "applications_to_close".
struct InstallerRunningApplication {
  std::string description;  // path of its executable (empty when it cannot be read)
  std::string name;         // process name as the system lists it
  int pid;                  // process id, the target of the termination signal
};

class InstallerTargetInfo;

class InstallerTargetPackage {
public:
  InstallerTargetPackage(plist_t dictionary, InstallerTargetInfo *owner);  // copies dictionary
  ~InstallerTargetPackage();
  InstallerTargetPackage(const InstallerTargetPackage &) = delete;
  InstallerTargetPackage &operator=(const InstallerTargetPackage &) = delete;

  std::string packageName() const;      // translated "name", or empty
  std::string packageVersion() const;   // "version", or empty
  std::string fileName() const;         // "file", or empty
  std::string fullPackagePath() const;  // <resources>/packages/<file>
  int type() const;                     // 1 for "tar+sh", else 0
  bool isHidden() const;
  bool needRequestPrivileges() const;
  bool install();
  bool isSucceeded() const { return m_errorCode == 0; }
  bool installPackageWithTarAndSH();
  int errorCode() const { return m_errorCode; }
  std::string getErrorDescription(int code) const;  // from Info.plist's "Errors", else empty

private:
  plist_t m_descriptionDictionary;  // the package's entry of the configuration
  plist_t m_informationDictionary;  // Info.plist of the unpacked archive (empty dict before)
  int m_errorCode;                  // 0, or the reason of the failure
  InstallerTargetInfo *m_owner;     // for the temporary folder and the authorisation
};

class InstallerTargetInfo {
public:
  // resourceDir holds installer.plist and the folder "packages".
  explicit InstallerTargetInfo(const std::string &resourceDir);
  ~InstallerTargetInfo();
  InstallerTargetInfo(const InstallerTargetInfo &) = delete;
  InstallerTargetInfo &operator=(const InstallerTargetInfo &) = delete;
  static InstallerTargetInfo *sharedTargetInfo();  // the most recently created one

  void loadConfigurationFile();
  // 0 when the last load found a usable configuration, else INSTALLER_ERROR_CONFIGURATION or
  // INSTALLER_ERROR_PACKAGE_LIST.
  int configurationError() const { return m_configurationError; }
  std::string installerName() const;
  std::string installerVersion() const;
  const std::vector<std::unique_ptr<InstallerTargetPackage>> &packages() const { return m_packages; }
  const std::string &resourceDirectory() const { return m_resourceDir; }

  std::vector<InstallerRunningApplication> applicationsToClose() const;
  bool forceOpennedApplicationToQuit();

  bool createTemporaryFolder();
  const std::string &temporaryFolder() const { return m_temporaryFolder; }
  void cleanUptemporaryFolder();

  void process();
  bool isSuccessful() const;
  int failedPackageIndex() const;

  bool requestAuthorizationIfNeededForPackages();
  bool isAuthorizationNeededForPackages() const;
  bool requestUserAuthorization();
  void releaseUserAuthorization();
  const char *getUserAuthorizationData() const;  // the privilege helper, or null

  // The program that runs one command with administrator rights ("/usr/bin/pkexec" unless
  // changed, which only tests do). It gets the command as its arguments; when the user
  // refuses, it must not run the command, as pkexec does.
  void setPrivilegeHelper(const std::string &path) { m_privilegeHelper = path; }
  void setProgressSink(const InstallerProgressSink *sink);
  void reportMain(const std::string &text) const;
  void reportSecondary(const std::string &text) const;

private:
  plist_t m_configuration;                                   // root dictionary of installer.plist
  int m_configurationError = 0;                              // what the last load found wrong
  std::vector<std::unique_ptr<InstallerTargetPackage>> m_packages;  // in configuration order
  std::string m_resourceDir;                                 // folder of installer.plist
  std::string m_temporaryFolder;                             // private run folder, with a slash
  std::string m_authorizationRef;                            // helper to use, once obtained
  bool m_isAuthorizationRequested;                           // an authorisation is held
  std::string m_privilegeHelper;                             // pkexec or a stand-in
  InstallerProgressSink m_sink;                              // progress reports
};

// Text of a translation dictionary (language code -> string) for the user's languages;
// empty when nothing matches or the node is not a dictionary.
std::string InstallerGlobals_localizedStringFromTranslations(plist_t dictionary);

// Runs argv in cwd (null: inherit) and waits; the main loop keeps turning while it waits.
// Returns 0 when the command could not be started, else 1 with *status set to its exit
// status (128 + signal number when it was killed).
int InstallerRun(const std::vector<std::string> &argv, const char *cwd, int *status);

// Removes a folder and everything in it without following symbolic links. Returns 1 when
// nothing of it remains.
int InstallerRemoveTree(const std::string &path);
