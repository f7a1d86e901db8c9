// Helpers around the host system: the user's folders, moving files to the trash,
// file checks and a stable machine identifier. No dialogs live here.
#pragma once

#include <string>

class Platform {
public:
  // <user config dir>/dax-animation, created with its parents when missing. Empty on
  // failure, after logging "Unable to find or create application support directory:".
  static std::string getUserAppSupportDir();
  // base/component (component may be empty), created with intermediate folders.
  // Returns false and fills error when the folder cannot be made.
  static bool findOrCreateDirectory(const std::string &base, const std::string &component,
                                    std::string &path, std::string &error);

  // The user's folders as the desktop names them (xdg user dirs), falling back to
  // ~/Documents, ~/Pictures, ... when the desktop has none configured.
  static std::string userDocumentsDir();
  static std::string userPicturesDir();
  static std::string userMoviesDir();
  static std::string userMusicDir();
  static std::string userDesktopDir();
  static std::string userHomeDir();

  // Moves the file or folder at path to the desktop trash. Where the trash is refused
  // (tmpfs and other internal mounts), moves it into the fallback trash folder instead
  // (see fallbackTrashDir). Never deletes anything. Returns true once the file has
  // left path; false leaves it where it was.
  static bool CopyFileToTrash(const std::string &path);
  // Same, with the workspace given instead of taken from the settings.
  static bool CopyFileToTrash(const std::string &path, const std::string &workspace);

  // The fallback trash for path: "<workspace>/.dax-trash" when path lies inside the
  // workspace (so the move is a rename on one file system), else ".dax-trash" in the
  // folder holding path.
  static std::string fallbackTrashDir(const std::string &path, const std::string &workspace);
  // Moves path into trashDir (created when missing) under its own name, or under a
  // fresh "name (2).ext"-style name when that is taken; an existing entry is never
  // replaced. The final location goes to movedTo. Returns false and leaves the file
  // in place when the move cannot be made.
  static bool moveToFallbackTrash(const std::string &path, const std::string &trashDir,
                                  std::string *movedTo = nullptr);

  static bool fileExist(const std::string &path);
  // The machine's identifier (/etc/machine-id), empty when none can be read.
  static std::string getUID();
};
