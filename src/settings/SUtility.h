// Small utilities shared across the studio: resource lookup, a file test, the
// string helpers for project names and form values, and the start-up update check.
#pragma once

#ifdef __cplusplus
#include <string>
#endif

#ifdef __cplusplus
extern "C" {
#endif
// Writes "<resource folder>/<name>" into path (a buffer of 1024 bytes). The resource
// folder is found once, relative to the running executable (<bindir>/../share/
// dax-animation), which holds in the build tree and after installation.
void TAV_resourceFilePath(const char *name, char *path);
// 1 if the file can be opened for reading (folders excluded), else 0.
int exists(const char *path);
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus

// What doUpdate did; the shell acts on it (quit, or tell the user the address).
enum TAVUpdateAction {
  TAV_UPDATE_NOTHING = 0,     // "No" chosen, or no download address known
  TAV_UPDATE_OPENED = 1,      // the browser was asked to open the address: quit now
  TAV_UPDATE_OPEN_FAILED = 2  // the address could not be opened: show it to the user
};

// The "download_url" of the last check that got an answer (empty when it had none).
extern std::string update_download_url;

class SUtility {
public:
  // Asks the update service whether a newer version exists. True when it answered
  // with a JSON object (the shell then shows the prompt). No service configured, no
  // network, a time-out, an error status or any other answer: false, quietly.
  static bool checkForUpdate();
  // The same against an explicit service address and time-out (milliseconds).
  static bool checkForUpdate(const std::string &serviceAddress, long timeoutMs);
  // The address checkForUpdate() uses: the build's service address, unless the
  // environment variable DAX_UPDATE_URL is set; time-out 60 s unless
  // DAX_UPDATE_TIMEOUT_MS is set.
  static std::string updateServiceAddress();
  static long updateTimeoutMs();
  // The full request address for a service address (query appended, escaped).
  static std::string updateRequestURL(const std::string &serviceAddress);

  // Follows up the prompt: when yes was chosen and a download address is known,
  // opens it with the default browser (http and https addresses only).
  static TAVUpdateAction doUpdate(bool yesChosen);
  // Replaces the browser launcher (tests); nullptr restores the desktop default.
  typedef bool (*URILauncher)(const char *uri);
  static void setURILauncher(URILauncher launcher);

  // Lower case, white space and line breaks removed at both ends.
  static std::string trimWhiteSpace(const std::string &s);
  // Every one of the characters <>!@#$%^&*()-_+=,.?/;:'| removed; all else kept.
  static std::string trimSpecialChars(const std::string &s);
  // Percent-escapes a UTF-8 string for a URL or form value: everything except letters,
  // digits and -_.!~*'() becomes %XX (non-ASCII text byte by byte).
  static std::string encodeString(const std::string &s);

  // The resource folder (no trailing slash), and how it is derived from an executable
  // path; an empty result means that layout has no resource folder.
  static std::string resourceDir();
  static std::string resourceDirForExecutable(const std::string &exePath);
};

#endif
