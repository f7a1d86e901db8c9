/*
 * Gives tests throwaway folders, a temporary cap on file size, whole-file reads and writes, and
 * shell commands with their results. The two classes take effect in their constructors and undo it
 * in their destructors, so a scope bounds each effect.
 */
#include "support/test_util.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <sstream>
#include <sys/wait.h>

namespace daxtest {

TempDir::TempDir() {
  GError *err = nullptr;
  char *p = g_dir_make_tmp("daxtest-XXXXXX", &err);
  if (p) { path_ = p; g_free(p); }
  if (err) g_error_free(err);
}

TempDir::~TempDir() {
  // An empty path means the constructor got no folder, so there is nothing to remove.
  if (path_.empty() || getenv("DAX_KEEP_TEMP")) return;
  gchar *quoted = g_shell_quote(path_.c_str());
  std::string cmd = std::string("rm -rf ") + quoted;
  g_free(quoted);
  if (system(cmd.c_str()) != 0) fprintf(stderr, "test: cannot remove %s\n", path_.c_str());
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // Ignored before the limit drops, so no write can meet the new limit while the signal's default
  // action would still end the process.
  old_handler_ = signal(SIGXFSZ, SIG_IGN);
  active_ = true;
  if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
  struct rlimit small = saved_;
  // Only the soft limit changes; lowering the hard one could not be undone by an unprivileged
  // process.
  small.rlim_cur = bytes;
  ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() { lift(); }

void FileSizeLimit::lift() {
  if (!active_) return;
  active_ = false;
  if (ok_) setrlimit(RLIMIT_FSIZE, &saved_);
  signal(SIGXFSZ, old_handler_);
}

bool writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)f;
}

bool readFile(const std::string &path, std::string &bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  bytes = ss.str();
  return true;
}

std::string outputDir(const std::string &sub) {
  std::string dir = std::string(TAV_TEST_BUILD_DIR) + "/test-output/" + sub;
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir;
}

int run(const std::string &command) {
  int st = system(command.c_str());
  // A shell ended by a signal has no exit status, so it also gives -1.
  if (st == -1 || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

std::string md5(const std::string &path) {
  std::string out;
  FILE *p = popen(("md5sum '" + path + "' 2>/dev/null").c_str(), "r");
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out.substr(0, 32);
}

} // namespace daxtest
