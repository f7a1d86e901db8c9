// Reading, writing and removing the files of a project folder without ever leaving it, and the
// background thread that puts new files on disk. See project_files.h.
#include "project/project_files.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "image/image.h"
#include "project/project_jpeg.h"

namespace {

// A relative path of plain parts: not empty, not absolute, no "", "." or ".." part.
bool valid_relative(const char *rel) {
  if (!rel || !*rel || rel[0] == '/') return false;
  const char *p = rel;
  while (*p) {
    const char *slash = strchr(p, '/');
    size_t n = slash ? size_t(slash - p) : strlen(p);
    if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return false;
    if (!slash) break;
    p = slash + 1;
  }
  return true;
}

bool real_path(const std::string &path, std::string &out) {
  char *r = realpath(path.c_str(), nullptr);
  if (!r) return false;
  out = r;
  free(r);
  return true;
}

bool real_folder(const char *folder, std::string &out) {
  struct stat st;
  if (!folder || !*folder || !real_path(folder, out)) return false;
  return stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// path lies strictly inside root (both real).
bool inside(const std::string &path, const std::string &root) {
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// The real folder relPath's last part is in (the project folder itself or a folder inside
// it), and that last part.
bool resolve_parent(const char *folder, const char *rel, std::string &parent, std::string &base) {
  std::string root;
  if (!valid_relative(rel) || !real_folder(folder, root)) return false;
  std::string r(rel);
  size_t slash = r.rfind('/');
  base = slash == std::string::npos ? r : r.substr(slash + 1);
  if (slash == std::string::npos) {
    parent = root;
    return true;
  }
  struct stat st;
  if (!real_path(root + "/" + r.substr(0, slash), parent) || stat(parent.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return false;
  return parent == root || inside(parent, root);
}

// The real path of a regular file inside the project; errno set on failure.
bool resolve_file(const char *folder, const char *rel, std::string &real) {
  std::string root;
  if (!valid_relative(rel) || !real_folder(folder, root)) {
    errno = ENOENT;
    return false;
  }
  if (!real_path(root + "/" + rel, real) || !inside(real, root)) {
    errno = ENOENT;  // missing, dangling, a loop, or outside: all the same to a reader
    return false;
  }
  return true;
}

std::string join(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool copy_to(char *dst, size_t size, const std::string &s) {
  if (!dst || s.size() + 1 > size) return false;
  memcpy(dst, s.c_str(), s.size() + 1);
  return true;
}

bool write_all(int fd, const void *bytes, size_t size) {
  const unsigned char *p = (const unsigned char *)bytes;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Opens a regular file without blocking on a FIFO or a device, then makes it blocking.
int open_regular(const std::string &path, int flags) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// A link of the target's name goes, so that nothing is written through it; anything else that
// is not a regular file is refused.
bool clear_link(const std::string &target) {
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return true;
  if (S_ISLNK(st.st_mode)) return unlink(target.c_str()) == 0 || errno == ENOENT;
  return S_ISREG(st.st_mode);
}

// Files whose wait for the disk was left to a background thread. On a busy disk fsync can
// take half a second while a write into the page cache takes well under a millisecond, and
// the capture screen must keep showing the live picture meanwhile.
struct PendingSync {
  int fd;
  std::string path;
};

class DeferredSyncs {
public:
  // Takes fd and closes it once it is on disk.
  void add(int fd, const std::string &path) {
    std::unique_lock<std::mutex> hold(lock_);
    // A disk that cannot keep up at all slows the writer down rather than piling up files.
    drained_.wait(hold, [this] { return queue_.size() < kMaxPending; });
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    queue_.push_back({fd, path});
    wake_.notify_one();
  }
  int flush() {
    std::unique_lock<std::mutex> hold(lock_);
    drained_.wait(hold, [this] { return queue_.empty() && !busy_; });
    int result = failed_ ? 1 : 0;
    failed_ = false;
    return result;
  }
  ~DeferredSyncs() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
  }

private:
  static constexpr size_t kMaxPending = 64;
  void run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, with everything synced
      PendingSync next = queue_.front();
      queue_.pop_front();
      busy_ = true;
      hold.unlock();
      bool ok = fsync(next.fd) == 0;
      if (close(next.fd) != 0) ok = false;
      if (!ok) fprintf(stderr, "files: %s may not be on disk: %s\n", next.path.c_str(), strerror(errno));
      hold.lock();
      busy_ = false;
      if (!ok) failed_ = true;
      drained_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_, drained_;
  std::deque<PendingSync> queue_;
  std::thread worker_;
  bool busy_ = false, failed_ = false, stopping_ = false;
};

DeferredSyncs &deferred_syncs() {
  static DeferredSyncs syncs;
  return syncs;
}

// "<anything>.tmp-XXXXXX", the shape of our temporary files.
bool is_temporary_name(const char *name) {
  size_t n = strlen(name);
  return n > 11 && strncmp(name + n - 11, ".tmp-", 5) == 0;
}

// Older temporary names carried the writer's process id: ".dax-save-PID-N.tmp" and
// ".NAME.partPID". Stale once that process is gone.
bool is_dead_writer_temporary(const char *name) {
  long pid = 0;
  if (!strncmp(name, ".dax-save-", 10)) pid = strtol(name + 10, nullptr, 10);
  else if (const char *part = name[0] == '.' ? strstr(name, ".part") : nullptr) {
    while (const char *again = strstr(part + 1, ".part")) part = again;
    pid = strtol(part + 5, nullptr, 10);
  }
  if (pid <= 0) return false;
  return kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

} // namespace

extern "C" {

int TAVProjectFile_openRead(const char *projectFolder, const char *relPath, int64_t *size) {
  return TAVProjectFile_openReadReal(projectFolder, relPath, size, nullptr, 0);
}

int TAVProjectFile_openReadReal(const char *projectFolder, const char *relPath, int64_t *size,
                                char *realOut, size_t realSize) {
  std::string real;
  if (!resolve_file(projectFolder, relPath, real)) return -1;
  if (realOut && !copy_to(realOut, realSize, real)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = open_regular(real, O_RDONLY);
  if (fd < 0) return -1;
  if (size) {
    struct stat st;
    *size = fstat(fd, &st) == 0 ? (int64_t)st.st_size : 0;
  }
  return fd;
}

FILE *TAVProjectFile_fopenRead(const char *projectFolder, const char *relPath) {
  int fd = TAVProjectFile_openRead(projectFolder, relPath, nullptr);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

int TAVProjectFile_exists(const char *projectFolder, const char *relPath) {
  std::string real;
  struct stat st;
  return resolve_file(projectFolder, relPath, real) && stat(real.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

int TAVProjectFile_realPath(const char *projectFolder, const char *relPath, char *out,
                            size_t outSize) {
  std::string real;
  struct stat st;
  if (!resolve_file(projectFolder, relPath, real) || stat(real.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return 0;
  return copy_to(out, outSize, real) ? 1 : 0;
}

int TAVFile_beginReplaceIn(const char *realFolder, const char *name, TAVFileWriter *w) {
  if (!w) return 1;
  w->fd = -1;
  if (!realFolder || !name || !*name || strchr(name, '/') || !strcmp(name, ".") ||
      !strcmp(name, ".."))
    return 1;
  std::string target = join(realFolder, name);
  struct stat st;
  w->hadFile = 0;
  w->mode = 0644;
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      w->hadFile = 1;
      w->mode = st.st_mode & 07777;
    } else if (!S_ISLNK(st.st_mode)) {
      return 1;  // a folder, a FIFO, a device: never replaced
    }
  }
  // The temporary name must stay within a file name's 255 bytes.
  std::string tmp = join(realFolder, std::string(name).substr(0, 200) + ".tmp-XXXXXX");
  if (!copy_to(w->target, sizeof w->target, target) || tmp.size() + 1 > sizeof w->tmp) return 1;
  memcpy(w->tmp, tmp.c_str(), tmp.size() + 1);
  w->fd = mkostemp(w->tmp, O_CLOEXEC);
  return w->fd < 0 ? 1 : 0;
}

int TAVProjectFile_beginReplace(const char *projectFolder, const char *relPath, TAVFileWriter *w) {
  if (w) w->fd = -1;
  std::string parent, base;
  if (!w || !resolve_parent(projectFolder, relPath, parent, base)) return 1;
  return TAVFile_beginReplaceIn(parent.c_str(), base.c_str(), w);
}

void TAVFile_abandonReplace(TAVFileWriter *w) {
  if (!w || w->fd < 0) return;
  close(w->fd);
  unlink(w->tmp);
  w->fd = -1;
}

int TAVFile_finishReplace(TAVFileWriter *w, int syncMode) {
  if (!w || w->fd < 0) return 1;
  int fd = w->fd;
  w->fd = -1;
  bool ok = fchmod(fd, (mode_t)w->mode) == 0;
  struct stat st;
  bool fresh = lstat(w->target, &st) != 0;
  if (ok && syncMode == TAV_REPLACE_SYNC_LATER && fresh) {
    // Nothing that was on disk before can be lost by a crash before this sync.
    if (rename(w->tmp, w->target) == 0) {
      TAVFile_syncInBackground(fd, w->target);
      return 0;
    }
    ok = false;
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(w->tmp, w->target) != 0) ok = false;
  if (!ok) unlink(w->tmp);
  return ok ? 0 : 1;
}

int TAVProjectFile_replace(const char *projectFolder, const char *relPath, const void *bytes,
                           size_t size, int syncMode) {
  TAVFileWriter w;
  if ((!bytes && size) || TAVProjectFile_beginReplace(projectFolder, relPath, &w) != 0) return 1;
  if (!write_all(w.fd, bytes, size)) {
    TAVFile_abandonReplace(&w);
    return 1;
  }
  return TAVFile_finishReplace(&w, syncMode);
}

int TAVProjectFile_writeTarget(const char *projectFolder, const char *relPath, char *out,
                               size_t outSize) {
  std::string parent, base;
  if (!resolve_parent(projectFolder, relPath, parent, base)) return 0;
  std::string target = join(parent, base);
  if (!clear_link(target)) return 0;
  return copy_to(out, outSize, target) ? 1 : 0;
}

int TAVProjectFile_freeImageName(const char *projectFolder, long seconds, int number, char *out,
                                 size_t outSize) {
  const std::string images = std::string(projectFolder ? projectFolder : "") + "/Images/";
  struct stat st;
  for (;; number++) {
    snprintf(out, outSize, "Image%04lx%d.jpg", seconds, number);
    // lstat: a link of that name is taken too
    if (lstat((images + out).c_str(), &st) != 0 && lstat((images + "ck_" + out).c_str(), &st) != 0)
      return number;
  }
}

int TAVProjectFile_openAppend(const char *projectFolder, const char *relPath) {
  std::string parent, base;
  if (!resolve_parent(projectFolder, relPath, parent, base)) return -1;
  std::string target = join(parent, base);
  if (!clear_link(target)) {
    errno = EINVAL;
    return -1;
  }
  return open_regular(target, O_WRONLY | O_APPEND | O_CREAT);
}

int TAVProjectFile_copy(const char *projectFolder, const char *fromRel, const char *toRel) {
  std::vector<uint8_t> bytes;
  if (!tavjpeg::readProjectFile(projectFolder ? projectFolder : "", fromRel ? fromRel : "", bytes))
    return 1;
  return TAVProjectFile_replace(projectFolder, toRel, bytes.data(), bytes.size(), TAV_REPLACE_SYNC_LATER);
}

int TAVProjectFile_remove(const char *projectFolder, const char *relPath) {
  std::string parent, base;
  if (!resolve_parent(projectFolder, relPath, parent, base)) return 1;
  std::string target = join(parent, base);
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : 1;
  if (S_ISDIR(st.st_mode)) return 1;
  return unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : 1;
}

int TAVProjectFile_removeStaleTemporaries(const char *projectFolder) {
  static const char *const kFolders[] = {nullptr, "Images", "Audio", "Data"};
  int removed = 0;
  for (const char *sub : kFolders) {
    std::string root, folder;
    if (!real_folder(projectFolder, root)) return 0;
    if (!sub) folder = root;
    else if (!real_path(root + "/" + sub, folder) || !inside(folder, root)) continue;
    DIR *d = opendir(folder.c_str());
    if (!d) continue;
    while (struct dirent *e = readdir(d)) {
      if (!is_temporary_name(e->d_name) && !is_dead_writer_temporary(e->d_name)) continue;
      std::string path = join(folder, e->d_name);
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0)
        ++removed;
    }
    closedir(d);
  }
  return removed;
}

void TAVFile_syncInBackground(int fd, const char *path) {
  if (fd < 0) return;
  deferred_syncs().add(fd, path ? path : "");
}

} // extern "C"

int TAV_syncDeferredWrites(void) { return deferred_syncs().flush(); }
