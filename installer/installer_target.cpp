// Package installation: configuration, applications to close, administrator rights and
// the tar+sh installer of each package.
#include "installer_target.h"
#include "installer_globals.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads the configuration into a list of packages and installs them in order, stopping at the
// first failure. process() makes a private run folder and calls install() on each package; the
// package reaches back through its owner pointer for that folder, the resource path and the
// privilege helper, and keeps its result in m_errorCode. External programs go through
// InstallerRun, which turns the GLib main loop while it waits. loadConfigurationFile() has to come
// first, and any request for rights must precede process(), because packages look up the helper
// only when they install.
static InstallerTargetInfo *s_sharedTargetInfo = nullptr;

// InstallerRun does no PATH search, so programs are named by full path. The env entry is there to
// find kill, whose place is left to PATH.
static const char *const TAR_PATH = "/usr/bin/tar";
static const char *const SH_PATH = "/bin/sh";
static const char *const ENV_PATH = "/usr/bin/env";
static const char *const DEFAULT_PRIVILEGE_HELPER = "/usr/bin/pkexec";
// Property lists bigger than this are not ours; refuse them rather than read them whole.
static const goffset MAX_PLIST_BYTES = 4 * 1024 * 1024;

// ---------------------------------------------------------------- property-list helpers

static plist_t dict_item(plist_t dict, const char *key) {
  // Null and non-dictionary nodes are accepted, so lookups can be chained without checks in
  // between. The node returned still belongs to dict and must not be freed.
  if (!dict || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
  return plist_dict_get_item(dict, key);
}

static std::string string_value(plist_t node) {
  // A missing node and a node of another type both read as empty, so callers cannot tell an absent
  // key from an empty text.
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
  char *s = nullptr;
  // libplist hands out an allocated copy of the text, which is why it is freed once out holds it.
  plist_get_string_val(node, &s);
  std::string out(s ? s : "");
  free(s);
  return out;
}

// Booleans, and numbers by their value; anything else is false.
static bool bool_value(plist_t node) {
  if (!node) return false;
  switch (plist_get_node_type(node)) {
  case PLIST_BOOLEAN: {
    uint8_t b = 0;
    plist_get_bool_val(node, &b);
    return b != 0;
  }
  case PLIST_UINT: {
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    return v != 0;
  }
  case PLIST_REAL: {
    double v = 0;
    plist_get_real_val(node, &v);
    return v != 0.0;
  }
  default:
    return false;
  }
}

// A property list from a regular file (no device or fifo behind a link), or null.
static plist_t read_plist_file(const std::string &path) {
  GStatBuf st;
  if (g_lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_PLIST_BYTES)
    return nullptr;
  gchar *data = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return nullptr;
  plist_t root = nullptr;
  // The parser recognises XML and binary lists by itself. An empty file or a failed parse leaves
  // root null; otherwise the caller owns the tree. The cast loses nothing, as the size was limited
  // to 4 MiB above.
  if (len > 0) plist_from_memory(data, (uint32_t)len, &root);
  g_free(data);
  return root;
}

std::string InstallerGlobals_localizedStringFromTranslations(plist_t dictionary) {
  if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return std::string();
  // GLib lists the user's languages from most to least specific, for example de_DE.UTF-8, de_DE,
  // de.UTF-8, de, C. The first one with a text wins, so a dictionary with only "de" still serves a
  // de_DE user.
  const gchar *const *langs = g_get_language_names();
  for (int i = 0; langs && langs[i]; i++) {
    std::string code(langs[i]);
    // GLib ends every list with "C"; only a user who runs in the C locale itself means
    // English by it.
    if (code == "C" || code == "POSIX") {
      if (i > 0) break;
      code = "en";
    }
    std::vector<std::string> keys{code};
    std::string dashed(code);
    // Dictionaries may write a region with either sign: for pt_BR the key "pt_BR" is tried first,
    // then "pt-BR".
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    if (dashed != code) keys.push_back(dashed);
    for (const std::string &k : keys) {
      plist_t v = plist_dict_get_item(dictionary, k.c_str());
      if (v && plist_get_node_type(v) == PLIST_STRING) return string_value(v);
    }
  }
  // A user whose languages all miss gets an empty string, not the English text.
  return std::string();
}

// ---------------------------------------------------------------- processes and files

struct RunWait {
  GMainLoop *loop;
  int status;
};

static void child_exited(GPid pid, gint status, gpointer data) {
  RunWait *w = static_cast<RunWait *>(data);
  // The status is stored before the loop quits, because InstallerRun reads it as soon as
  // g_main_loop_run returns. That call also keeps w, a local of InstallerRun, alive until this
  // callback has run.
  w->status = status;
  g_spawn_close_pid(pid);
  g_main_loop_quit(w->loop);
}

int InstallerRun(const std::vector<std::string> &argv, const char *cwd, int *status) {
  std::vector<gchar *> args;
  // Only pointers are collected, so argv has to outlive the spawn call. GLib's signature wants
  // non-const strings, hence the cast.
  for (const std::string &a : argv) args.push_back(const_cast<gchar *>(a.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  GError *err = nullptr;
  // DO_NOT_REAP_CHILD is required for the child watch below; without it GLib would reap the
  // process itself and its exit status would be lost.
  if (!g_spawn_async(cwd, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &err)) {
    fprintf(stderr, "installer: cannot start %s: %s\n", argv.empty() ? "?" : argv[0].c_str(),
            err ? err->message : "unknown error");
    g_clear_error(&err);
    return 0;
  }
  // A nested loop rather than waitpid: the wizard keeps drawing its progress while a
  // package installs.
  RunWait w{g_main_loop_new(nullptr, FALSE), 0};
  // Timers and window events are dispatched while this loop runs, so code of the caller can be
  // entered again before InstallerRun returns. Callers stop or guard whatever must not happen in
  // that time.
  g_child_watch_add(pid, child_exited, &w);
  g_main_loop_run(w.loop);
  g_main_loop_unref(w.loop);
  // A plain exit 3 gives 3; a process ended by SIGTERM, signal 15, gives 143, as a shell would
  // report it.
  if (WIFEXITED(w.status)) *status = WEXITSTATUS(w.status);
  else if (WIFSIGNALED(w.status)) *status = 128 + WTERMSIG(w.status);
  else *status = 255;
  return 1;
}

static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  if (remove(path) != 0) fprintf(stderr, "installer: cannot remove %s\n", path);
  return 0;  // keep going: remove what can be removed
}

int InstallerRemoveTree(const std::string &path) {
  if (path.empty()) return 1;
  GStatBuf st;
  if (g_lstat(path.c_str(), &st) != 0) return 1;
  // FTW_DEPTH visits the contents before their folder, which remove() needs since it deletes only
  // empty folders. FTW_PHYS makes a link be removed as a link instead of walking into its target.
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  // Single failures were only logged, so the result comes from looking at the path again. lstat is
  // used so that a dangling link still counts as something left.
  return g_lstat(path.c_str(), &st) != 0;
}

// A fresh private folder (0700) named from prefix; returns it with a trailing slash.
static std::string make_private_folder(const std::string &prefix) {
  std::string tmpl = prefix + "XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return std::string();
  return std::string(buf.data()) + "/";
}

// Archives come from the packages folder only: no absolute names, no way up out of it.
static bool is_plain_relative(const std::string &name) {
  // Only whole components are compared with "..": "base/app.tar" and "a..b.tar" pass, while
  // "../app.tar" and "a/../b.tar" are refused.
  if (name.empty() || name[0] == '/' || name[0] == '-') return false;
  gchar **parts = g_strsplit(name.c_str(), "/", -1);
  bool ok = true;
  for (int i = 0; parts[i]; i++)
    if (strcmp(parts[i], "..") == 0) ok = false;
  g_strfreev(parts);
  return ok;
}

// ---------------------------------------------------------------- InstallerTargetPackage

InstallerTargetPackage::InstallerTargetPackage(plist_t dictionary, InstallerTargetInfo *owner)
    : m_descriptionDictionary(dictionary ? plist_copy(dictionary) : plist_new_dict()),
      m_informationDictionary(plist_new_dict()), m_errorCode(0), m_owner(owner) {}

InstallerTargetPackage::~InstallerTargetPackage() {
  // Both trees belong to the package, the first as a copy made in the constructor. m_owner is only
  // borrowed.
  plist_free(m_descriptionDictionary);
  plist_free(m_informationDictionary);
}

std::string InstallerTargetPackage::packageName() const {
  return InstallerGlobals_localizedStringFromTranslations(dict_item(m_descriptionDictionary, "name"));
}
std::string InstallerTargetPackage::packageVersion() const {
  return string_value(dict_item(m_descriptionDictionary, "version"));
}
std::string InstallerTargetPackage::fileName() const {
  return string_value(dict_item(m_descriptionDictionary, "file"));
}
std::string InstallerTargetPackage::fullPackagePath() const {
  return m_owner->resourceDirectory() + "/packages/" + fileName();
}
int InstallerTargetPackage::type() const {
  // A missing or misspelt type gives 0 as well, which install() turns into
  // INSTALLER_ERROR_UNSUPPORTED.
  return string_value(dict_item(m_descriptionDictionary, "type")) == "tar+sh" ? 1 : 0;
}
bool InstallerTargetPackage::isHidden() const { return bool_value(dict_item(m_descriptionDictionary, "hidden")); }
bool InstallerTargetPackage::needRequestPrivileges() const {
  return bool_value(dict_item(m_descriptionDictionary, "request_privileges"));
}

std::string InstallerTargetPackage::getErrorDescription(int code) const {
  // Works after the work folder is gone, since Info.plist was parsed into memory. The key is the
  // code in decimal, so exit status 3 looks up "3" under "Errors".
  plist_t errors = dict_item(m_informationDictionary, "Errors");
  return InstallerGlobals_localizedStringFromTranslations(dict_item(errors, std::to_string(code).c_str()));
}

bool InstallerTargetPackage::install() {
  // Each path through here and the tar+sh installer assigns m_errorCode, so a repeated install()
  // does not report the outcome of an earlier one.
  if (type() == 1) installPackageWithTarAndSH();
  else m_errorCode = INSTALLER_ERROR_UNSUPPORTED;
  return m_errorCode == 0;
}

bool InstallerTargetPackage::installPackageWithTarAndSH() {
  const std::string &temp = m_owner->temporaryFolder();
  // A fresh private folder per package rather than one named after the archive: nobody
  // else can put or swap files in it before the script runs.
  std::string work = temp.empty() ? std::string() : make_private_folder(temp + "pkg-");
  // An empty work also covers a run folder that could not be created, because process() goes on
  // without checking for that.
  if (work.empty()) {
    m_errorCode = INSTALLER_ERROR_TEMP_DIR;
    return false;
  }
  int status = 0;
  // The name is checked before tar starts. tar runs inside the work folder, which is where the
  // archive unpacks, so the resource folder has to be an absolute path: a relative one would be
  // looked up from there.
  if (!is_plain_relative(fileName()) || !InstallerRun({TAR_PATH, "xf", fullPackagePath()}, work.c_str(), &status) ||
      status != 0) {
    m_errorCode = INSTALLER_ERROR_UNPACK;
    InstallerRemoveTree(work);
    return false;
  }

  // Read before the script runs and kept even if it fails, so that getErrorDescription() can
  // explain the script's exit status.
  plist_t info = read_plist_file(work + "Info.plist");
  plist_free(m_informationDictionary);
  if (info && plist_get_node_type(info) == PLIST_DICT) {
    m_informationDictionary = info;
  } else {
    plist_free(info);
    // The member is never left null or holding another kind of node; without a usable Info.plist
    // the lookups simply find nothing.
    m_informationDictionary = plist_new_dict();
  }

  std::string script = work + "install.sh";
  const char *helper = m_owner->getUserAuthorizationData();
  if (needRequestPrivileges()) {
    // Rights were asked for: the script runs with them or not at all, never as the user.
    if (!helper) {
      fprintf(stderr, "installer: %s needs administrator rights and none could be asked for\n",
              fileName().c_str());
      m_errorCode = INSTALLER_ERROR_PRIVILEGES;
    } else {
      // The helper only gets this one fixed command with quoted paths of our own making.
      // The marker file tells a refused prompt apart from the script's own failure.
      std::string workDir = work.substr(0, work.size() - 1);
      // The marker lies beside the work folder, as in pkg-AbC123.granted next to pkg-AbC123/, so
      // no file unpacked into the work folder can be mistaken for it.
      std::string marker = workDir + ".granted";
      gchar *qm = g_shell_quote(marker.c_str());
      gchar *qw = g_shell_quote(work.c_str());
      gchar *qs = g_shell_quote(script.c_str());
      // The marker is written first, as proof that the command ran at all. The cd is repeated
      // because the helper need not keep the working directory, and exec lets the script's exit
      // status become that of the command.
      std::string command = std::string(": > ") + qm + " && cd " + qw + " && exec " + SH_PATH + " " + qs;
      g_free(qm);
      g_free(qw);
      g_free(qs);
      if (!InstallerRun({helper, SH_PATH, "-c", command}, work.c_str(), &status)) {
        m_errorCode = INSTALLER_ERROR_RUN_SCRIPT;
      } else if (g_file_test(marker.c_str(), G_FILE_TEST_EXISTS)) {
        m_errorCode = status;
      } else {
        fprintf(stderr, "installer: administrator rights refused for %s\n", fileName().c_str());
        m_errorCode = INSTALLER_ERROR_PRIVILEGES;
      }
      g_remove(marker.c_str());
    }
  } else {
    if (!InstallerRun({SH_PATH, script}, work.c_str(), &status)) m_errorCode = INSTALLER_ERROR_RUN_SCRIPT;
    else m_errorCode = status;
  }
  InstallerRemoveTree(work);
  return m_errorCode == 0;
}

// ---------------------------------------------------------------- InstallerTargetInfo

InstallerTargetInfo::InstallerTargetInfo(const std::string &resourceDir)
    : m_configuration(plist_new_dict()), m_resourceDir(resourceDir), m_isAuthorizationRequested(false),
      m_privilegeHelper(DEFAULT_PRIVILEGE_HELPER), m_sink{nullptr, nullptr, nullptr} {
  s_sharedTargetInfo = this;
}

InstallerTargetInfo::~InstallerTargetInfo() {
  releaseUserAuthorization();
  // The run folder is removed here too, in case it was created without process() reaching its end.
  cleanUptemporaryFolder();
  m_packages.clear();
  plist_free(m_configuration);
  // A newer object may have taken the shared place; destroying an older one must not clear it.
  if (s_sharedTargetInfo == this) s_sharedTargetInfo = nullptr;
}

InstallerTargetInfo *InstallerTargetInfo::sharedTargetInfo() { return s_sharedTargetInfo; }

void InstallerTargetInfo::loadConfigurationFile() {
  // A reload starts from nothing: packages and configuration of the previous load are dropped
  // first, so pointers to them do not survive this call.
  m_packages.clear();
  plist_free(m_configuration);
  m_configurationError = 0;
  m_configuration = read_plist_file(m_resourceDir + "/installer.plist");
  if (!m_configuration || plist_get_node_type(m_configuration) != PLIST_DICT) {
    if (m_configuration) plist_free(m_configuration);
    fprintf(stderr, "installer: no readable installer.plist in %s\n", m_resourceDir.c_str());
    // An empty dictionary stands in for the missing one, so the name, version and application
    // lookups stay valid and return nothing.
    m_configuration = plist_new_dict();
    m_configurationError = INSTALLER_ERROR_CONFIGURATION;
    return;
  }
  plist_t list = dict_item(m_configuration, "packages");
  if (!list) return;  // nothing to install
  if (plist_get_node_type(list) != PLIST_ARRAY) {
    fprintf(stderr, "installer: \"packages\" of installer.plist is not a list\n");
    m_configurationError = INSTALLER_ERROR_PACKAGE_LIST;
    return;
  }
  // An entry that is not a dictionary still becomes a package. All its lookups are empty, its type
  // is 0, and installing it fails as unsupported instead of being skipped silently.
  uint32_t n = plist_array_get_size(list);
  for (uint32_t i = 0; i < n; i++)
    m_packages.push_back(std::make_unique<InstallerTargetPackage>(plist_array_get_item(list, i), this));
}

std::string InstallerTargetInfo::installerName() const {
  return InstallerGlobals_localizedStringFromTranslations(dict_item(m_configuration, "name"));
}
std::string InstallerTargetInfo::installerVersion() const {
  return string_value(dict_item(m_configuration, "version"));
}

static std::string read_small_file(const std::string &path) {
  gchar *data = nullptr;
  gsize len = 0;
  // Processes can vanish during the scan of /proc; their files then read as empty and the caller
  // skips what it cannot use.
  if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return std::string();
  std::string s(data, len);
  g_free(data);
  return s;
}

std::vector<InstallerRunningApplication> InstallerTargetInfo::applicationsToClose() const {
  std::vector<InstallerRunningApplication> out;
  std::vector<std::string> names;
  plist_t list = dict_item(m_configuration, "applications_to_close");
  if (list && plist_get_node_type(list) == PLIST_ARRAY) {
    for (uint32_t i = 0; i < plist_array_get_size(list); i++) {
      std::string n = string_value(plist_array_get_item(list, i));
      if (!n.empty()) names.push_back(n);
    }
  }
  if (names.empty()) return out;

  std::vector<int> pids;
  DIR *d = opendir("/proc");
  if (!d) return out;
  while (struct dirent *e = readdir(d)) {
    char *end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    // Only names that are numbers to the last character are processes: "812" is taken, "self" and
    // "cpuinfo" are not.
    if (end && *end == '\0' && pid > 0) pids.push_back((int)pid);
  }
  closedir(d);
  // readdir promises no order; sorting keeps the listing steady from one check to the next.
  std::sort(pids.begin(), pids.end());

  const uid_t me = getuid();
  const int self = getpid();
  for (int pid : pids) {
    if (pid == self) continue;
    std::string dir = "/proc/" + std::to_string(pid);
    GStatBuf st;
    // Only this user's own applications: those of others cannot be asked to quit anyway.
    if (g_stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
    std::string stat = read_small_file(dir + "/stat");
    // The line looks like "812 (my (x)) S 1 ...". The name may itself hold parentheses, so the
    // last one is searched; the state letter stands two characters after it.
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) continue;
    char state = stat[paren + 2];
    if (state == 'Z' || state == 'X') continue;  // already gone, only not reaped yet
    std::string comm = read_small_file(dir + "/comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    gchar *exe = g_file_read_link((dir + "/exe").c_str(), nullptr);
    std::string path(exe ? exe : "");
    g_free(exe);
    gchar *base = path.empty() ? nullptr : g_path_get_basename(path.c_str());
    std::string exeName(base ? base : "");
    g_free(base);
    for (const std::string &n : names) {
      // comm is cut to 15 bytes; the executable's own name catches longer names.
      if (n == comm || (!exeName.empty() && n == exeName)) {
        out.push_back({path, n == comm ? comm : exeName, pid});
        // One entry per process, even if both its names are configured.
        break;
      }
    }
  }
  return out;
}

bool InstallerTargetInfo::forceOpennedApplicationToQuit() {
  for (const InstallerRunningApplication &app : applicationsToClose()) {
    int status = 0;
    // SIGTERM only asks, and nothing here waits for the applications to end. The result is always
    // true, so callers must look at applicationsToClose() again.
    InstallerRun({ENV_PATH, "kill", "-TERM", std::to_string(app.pid)}, nullptr, &status);
  }
  return true;
}

bool InstallerTargetInfo::createTemporaryFolder() {
  // A second call keeps the existing folder.
  if (!m_temporaryFolder.empty()) return true;
  // Private and unique: nobody else may put or swap files in it before a script runs.
  gchar *prefix = g_build_filename(g_get_tmp_dir(), "dax-installer-", nullptr);
  m_temporaryFolder = make_private_folder(prefix);
  g_free(prefix);
  if (m_temporaryFolder.empty()) fprintf(stderr, "installer: cannot create a temporary folder\n");
  return !m_temporaryFolder.empty();
}

void InstallerTargetInfo::cleanUptemporaryFolder() {
  if (m_temporaryFolder.empty()) return;
  InstallerRemoveTree(m_temporaryFolder.substr(0, m_temporaryFolder.size() - 1));
  // Clearing the name lets a later createTemporaryFolder() make a new folder.
  m_temporaryFolder.clear();
}

void InstallerTargetInfo::setProgressSink(const InstallerProgressSink *sink) {
  // The struct is copied, so the caller's may be a local. What cookie points to must live until
  // the sink is replaced.
  if (sink) m_sink = *sink;
  else m_sink = InstallerProgressSink{nullptr, nullptr, nullptr};
}

void InstallerTargetInfo::reportMain(const std::string &text) const {
  if (m_sink.setMainIndicatorText) m_sink.setMainIndicatorText(m_sink.cookie, text);
}
void InstallerTargetInfo::reportSecondary(const std::string &text) const {
  if (m_sink.setSecondaryIndicatorText) m_sink.setSecondaryIndicatorText(m_sink.cookie, text);
}

void InstallerTargetInfo::process() {
  createTemporaryFolder();
  reportMain(InstallerGlobals_localizedString("Installing packages..."));
  for (auto &p : m_packages) {
    reportSecondary(p->isHidden() ? std::string() : p->packageName());
    // Later packages are not tried after a failure and keep code 0, so failedPackageIndex() points
    // at the one that stopped the run.
    if (!p->install()) break;
  }
  cleanUptemporaryFolder();
}

int InstallerSilentExitCode(int errorCode) {
  if (errorCode == 0) return 0;
  // For example 2006 becomes 246, while a script's own 246 becomes 240. A script killed by SIGKILL
  // arrives as 137 and stays 137.
  if (errorCode >= INSTALLER_ERROR_UNPACK && errorCode <= INSTALLER_ERROR_PACKAGE_LIST)
    return 241 + (errorCode - INSTALLER_ERROR_UNPACK);
  if (errorCode >= 1 && errorCode <= 239) return errorCode;
  return 240;
}

// An empty package list counts as success; a configuration that failed to load shows only in
// configurationError().
bool InstallerTargetInfo::isSuccessful() const { return failedPackageIndex() < 0; }

int InstallerTargetInfo::failedPackageIndex() const {
  for (size_t i = 0; i < m_packages.size(); i++)
    if (m_packages[i]->errorCode() != 0) return (int)i;
  return -1;
}

bool InstallerTargetInfo::isAuthorizationNeededForPackages() const {
  for (const auto &p : m_packages)
    if (p->needRequestPrivileges()) return true;
  return false;
}

bool InstallerTargetInfo::requestAuthorizationIfNeededForPackages() {
  // False means either that no package needs rights or that no helper was found. In the second
  // case the package concerned fails by itself with INSTALLER_ERROR_PRIVILEGES.
  if (!isAuthorizationNeededForPackages()) return false;
  return requestUserAuthorization();
}

bool InstallerTargetInfo::requestUserAuthorization() {
  // Like an authorisation with nothing granted in advance: the helper asks the user when
  // the privileged command runs. Here we only make sure there is a helper to ask.
  releaseUserAuthorization();
  if (!g_file_test(m_privilegeHelper.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
    fprintf(stderr, "installer: no privilege helper at %s\n", m_privilegeHelper.c_str());
    return false;
  }
  m_authorizationRef = m_privilegeHelper;
  m_isAuthorizationRequested = true;
  return true;
}

void InstallerTargetInfo::releaseUserAuthorization() {
  m_authorizationRef.clear();
  m_isAuthorizationRequested = false;
}

const char *InstallerTargetInfo::getUserAuthorizationData() const {
  // The pointer leads into m_authorizationRef and is good only until the authorisation is released
  // or requested again.
  return m_isAuthorizationRequested ? m_authorizationRef.c_str() : nullptr;
}
