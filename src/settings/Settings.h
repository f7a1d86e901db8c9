// The per-user settings of the studio: a few string keys kept in the property list
// "daxanimation-app.config" in the user's configuration folder, and the workspace
// folder every project lives in. Read once when the shared instance is made, written
// whole (and atomically) after every change.
#pragma once

#include <map>
#include <mutex>
#include <string>

// Keys of the settings dictionary. Boolean values are the strings "true" and "false".
#define TAV_SETTINGS_CHANGE_WORKSPACE "TAVANIMATION-CWORKSPACE" // "true": ask for a new workspace at next launch
#define TAV_SETTINGS_WORKSPACE "TAVANIMATION-WORKSPACE"         // full path of the workspace folder
#define TAV_SETTINGS_FIRST_RUN "FIRST_RUN"                      // "false" once the first launch has been seen
#define TAV_SETTINGS_UPDATE_REMIND "UPDATE_REMIND"              // reminder preference of the update check
#define TAV_SETTINGS_IMPORT_SHAPE "IMPORT_SHAPE"                // "fit" or "crop": the import dialog's last shape choice

#define TAV_SETTINGS_FILE_NAME "daxanimation-app.config"

class Settings {
public:
  // The process-wide instance, made (and read from disk) on first use. Thread-safe.
  static Settings &sharedManager();
  static Settings &shared() { return sharedManager(); }

  // An instance bound to an explicit file, for tools and tests. The shared instance
  // uses Platform::getUserAppSupportDir() + "/" TAV_SETTINGS_FILE_NAME.
  explicit Settings(const std::string &filePath);

  // Fills the defaults for keys not present yet, then readSettings().
  void init();
  // When the file exists and holds a dictionary, its contents replace the settings
  // entirely (keys the file lacks are then missing). Otherwise nothing changes.
  void readSettings();
  // Writes every key to the file through a temporary file and a rename, so a failed
  // write leaves the previous file whole. Returns whether the file was written.
  bool saveSettings();

  void firstRun();                              // FIRST_RUN "true" -> "false", saved
  std::string getWorkspace();                   // empty when unset
  bool shouldChangeWorkspace();                 // CWORKSPACE is "true"
  void changeWorkspace();                       // CWORKSPACE = "true", saved
  void saveWorkspace(const std::string &path);  // WORKSPACE = path, CWORKSPACE = "false", saved
  bool checkForUpdates();                       // UPDATE_REMIND is "true"
  void dontCheckForUpdates();                   // UPDATE_REMIND = "false", saved

  // Plain access to the dictionary (found is false for a missing key).
  std::string valueForKey(const std::string &key, bool *found = nullptr);
  void setValueForKey(const std::string &key, const std::string &value); // not saved
  std::map<std::string, std::string> snapshot();

  const std::string &filePath() const { return filePath_; }

private:
  Settings();
  bool isTrue(const char *key);
  bool saveLocked();

  std::mutex lock_;
  std::string filePath_;                          // the property-list file
  std::map<std::string, std::string> settings_;   // key -> string value
};
