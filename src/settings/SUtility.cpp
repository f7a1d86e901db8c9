// Resource lookup, file test and string helpers shared by the studio.
#include "settings/SUtility.h"

#include <glib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The parent folder of the running program, resolved through /proc.
static std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

std::string SUtility::resourceDirForExecutable(const std::string &exePath) {
  if (exePath.empty()) return std::string();
  char *bindir = g_path_get_dirname(exePath.c_str());
  std::string candidate = std::string(bindir) + "/" TAV_RESOURCE_RELDIR;
  g_free(bindir);
  char resolved[PATH_MAX];
  if (!realpath(candidate.c_str(), resolved)) return std::string();
  if (!g_file_test(resolved, G_FILE_TEST_IS_DIR)) return std::string();
  return resolved;
}

std::string SUtility::resourceDir() {
  static std::once_flag once;
  static std::string dir;
  std::call_once(once, [] {
    dir = resourceDirForExecutable(executable_path());
    // A program that was moved away from its share folder still runs from the build.
    if (dir.empty()) dir = TAV_BUILD_RESOURCE_DIR;
    if (dir.size() >= 1024) {
      fprintf(stderr, "utility: resource folder path too long\n");
      dir = TAV_BUILD_RESOURCE_DIR;
    }
  });
  return dir;
}

extern "C" void TAV_resourceFilePath(const char *name, char *path) {
  snprintf(path, 1024, "%s/%s", SUtility::resourceDir().c_str(), name ? name : "");
}

extern "C" int exists(const char *path) {
  if (!path) return 0;
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  // A folder opens for reading too, yet nobody asking this wants one.
  struct stat st;
  int ok = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
  fclose(f);
  return ok;
}

std::string SUtility::trimWhiteSpace(const std::string &s) {
  // Names come from text fields and files; repair stray bytes rather than drop the name.
  gchar *valid = g_utf8_make_valid(s.data(), (gssize)s.size());
  gchar *lower = g_utf8_strdown(valid, -1);
  g_free(valid);

  const gchar *begin = lower;
  while (*begin && g_unichar_isspace(g_utf8_get_char(begin)))
    begin = g_utf8_next_char(begin);
  const gchar *end = begin + strlen(begin);
  while (end > begin) {
    const gchar *prev = g_utf8_find_prev_char(begin, end);
    if (!prev || !g_unichar_isspace(g_utf8_get_char(prev))) break;
    end = prev;
  }
  std::string out(begin, (size_t)(end - begin));
  g_free(lower);
  return out;
}

std::string SUtility::trimSpecialChars(const std::string &s) {
  static const char special[] = "<>!@#$%^&*()-_+=,.?/;:'|";
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!strchr(special, c) || c == '\0') out += c;
  return out;
}

std::string SUtility::encodeString(const std::string &s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (c != '\0' && (g_ascii_isalnum(c) || strchr("-_.!~*'()", c))) {
      out += (char)c;
      continue;
    }
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}
