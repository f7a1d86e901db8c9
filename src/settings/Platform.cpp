// Host-system helpers: folders, trash, file checks, machine identifier.
#include "settings/Platform.h"
#include "settings/Settings.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#define TAV_APP_DIR_NAME "dax-animation"
#define TAV_FALLBACK_TRASH ".dax-trash"

bool Platform::findOrCreateDirectory(const std::string &base, const std::string &component,
                                     std::string &path, std::string &error) {
  if (base.empty()) {
    error = "no base folder";
    return false;
  }
  path = component.empty() ? base : base + "/" + component;
  if (g_mkdir_with_parents(path.c_str(), 0755) != 0 || !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    error = std::string(path) + ": " + strerror(errno ? errno : ENOTDIR);
    path.clear();
    return false;
  }
  return true;
}

std::string Platform::getUserAppSupportDir() {
  std::string path, error;
  if (!findOrCreateDirectory(g_get_user_config_dir(), TAV_APP_DIR_NAME, path, error)) {
    fprintf(stderr, "Unable to find or create application support directory:\n%s\n", error.c_str());
    return std::string();
  }
  return path;
}

static std::string special_dir(GUserDirectory which, const char *fallback) {
  const char *dir = g_get_user_special_dir(which);
  if (dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/" + fallback;
}

std::string Platform::userDocumentsDir() { return special_dir(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }
std::string Platform::userPicturesDir() { return special_dir(G_USER_DIRECTORY_PICTURES, "Pictures"); }
std::string Platform::userMoviesDir() { return special_dir(G_USER_DIRECTORY_VIDEOS, "Videos"); }
std::string Platform::userMusicDir() { return special_dir(G_USER_DIRECTORY_MUSIC, "Music"); }
std::string Platform::userDesktopDir() { return special_dir(G_USER_DIRECTORY_DESKTOP, "Desktop"); }
std::string Platform::userHomeDir() { return g_get_home_dir(); }

bool Platform::fileExist(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Strips trailing slashes so "a/b/" and "a/b" name the same entry.
static std::string without_trailing_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// True when path names root itself or something below it (plain text comparison
// after making both absolute; the caller passes real paths of the workspace).
static bool path_is_within(const std::string &path, const std::string &root) {
  if (root.empty()) return false;
  if (path == root) return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         (root.back() == '/' || path[root.size()] == '/');
}

static std::string absolute_path(const std::string &p) {
  if (p.empty()) return p;
  char *canon = g_canonicalize_filename(p.c_str(), nullptr);
  std::string out = canon;
  g_free(canon);
  return out;
}

std::string Platform::fallbackTrashDir(const std::string &path, const std::string &workspace) {
  std::string file = absolute_path(without_trailing_slash(path));
  std::string ws = absolute_path(without_trailing_slash(workspace));
  if (!ws.empty() && file != ws && path_is_within(file, ws))
    return ws + "/" TAV_FALLBACK_TRASH;
  char *parent = g_path_get_dirname(file.c_str());
  std::string dir = parent;
  g_free(parent);
  return (dir == "/" ? std::string() : dir) + "/" TAV_FALLBACK_TRASH;
}

// Renames without ever replacing an existing entry.
static int rename_noreplace(const char *from, const char *to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // The file system cannot refuse for us: check first (a small race, but no overwrite
  // of anything that existed when we looked).
  struct stat st;
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

bool Platform::moveToFallbackTrash(const std::string &path, const std::string &trashDir,
                                   std::string *movedTo) {
  std::string from = absolute_path(without_trailing_slash(path));
  std::string trash = absolute_path(without_trailing_slash(trashDir));
  struct stat st;
  if (from.empty() || lstat(from.c_str(), &st) != 0) {
    fprintf(stderr, "platform: nothing to trash at %s\n", path.c_str());
    return false;
  }
  // Moving the trash into itself (or a folder into its own trash) cannot work.
  if (path_is_within(trash, from) || path_is_within(from, trash)) {
    fprintf(stderr, "platform: cannot move %s into %s\n", from.c_str(), trash.c_str());
    return false;
  }
  if (g_mkdir_with_parents(trash.c_str(), 0700) != 0) {
    fprintf(stderr, "platform: cannot create %s: %s\n", trash.c_str(), strerror(errno));
    return false;
  }

  char *base = g_path_get_basename(from.c_str());
  std::string name = base;
  g_free(base);
  // Split "Image0001.jpg" into stem and extension so a second copy reads
  // "Image0001 (2).jpg"; folders and dot-files keep their whole name as the stem.
  std::string stem = name, ext;
  size_t dot = name.rfind('.');
  if (!S_ISDIR(st.st_mode) && dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }

  for (int n = 1; n < 10000; n++) {
    std::string target = trash + "/" + (n == 1 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    if (rename_noreplace(from.c_str(), target.c_str()) == 0) {
      if (movedTo) *movedTo = target;
      return true;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      fprintf(stderr, "platform: cannot move %s to %s: %s\n", from.c_str(), target.c_str(), strerror(errno));
      return false;
    }
  }
  fprintf(stderr, "platform: no free name for %s in %s\n", from.c_str(), trash.c_str());
  return false;
}

bool Platform::CopyFileToTrash(const std::string &path) {
  return CopyFileToTrash(path, Settings::sharedManager().getWorkspace());
}

bool Platform::CopyFileToTrash(const std::string &path, const std::string &workspace) {
  if (!fileExist(path)) {
    struct stat st; // a dangling link still deserves the trash
    if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  }
  GFile *file = g_file_new_for_path(path.c_str());
  GError *err = nullptr;
  gboolean trashed = g_file_trash(file, nullptr, &err);
  g_object_unref(file);
  if (trashed) return true;
  fprintf(stderr, "platform: desktop trash refused %s (%s), using %s\n", path.c_str(),
          err ? err->message : "unknown error", TAV_FALLBACK_TRASH);
  if (err) g_error_free(err);

  std::string trash = fallbackTrashDir(path, workspace);
  if (moveToFallbackTrash(path, trash)) return true;
  // A workspace on another file system than the file: its own folder still works.
  std::string local = fallbackTrashDir(path, std::string());
  return local != trash && moveToFallbackTrash(path, local);
}

std::string Platform::getUID() {
  static const char *const sources[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  for (const char *src : sources) {
    gchar *data = nullptr;
    if (!g_file_get_contents(src, &data, nullptr, nullptr)) continue;
    std::string id = g_strstrip(data);
    g_free(data);
    if (!id.empty()) return id;
  }
  return std::string();
}
