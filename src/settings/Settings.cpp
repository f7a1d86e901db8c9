// The settings manager: a string dictionary mirrored in an XML property list.
#include "settings/Settings.h"
#include "image/image.h"
#include "settings/Platform.h"

#include <plist/plist.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// Keeps string settings in a map and mirrors them in an XML property list. init puts the defaults
// below into the map, then readSettings swaps in the file's dictionary if there is a usable one.
// The mutators that save change the map and call saveLocked under the same lock, so the file gets
// the state that call produced. One non-recursive mutex guards the map, while the path is set only
// by the constructors and read without it.
static const char *const kDefaults[][2] = {
  {TAV_SETTINGS_CHANGE_WORKSPACE, "false"},
  {TAV_SETTINGS_WORKSPACE, ""},
  {TAV_SETTINGS_FIRST_RUN, "true"},
  {TAV_SETTINGS_UPDATE_REMIND, "true"},
};

// init runs inside the initializer, so no caller can receive an instance whose file has not been
// read yet. The object is never deleted, which keeps the reference valid while other statics are
// destroyed at exit.
Settings &Settings::sharedManager() {
  // A function-local static is built exactly once even with racing first callers.
  static Settings *instance = [] {
    Settings *s = new Settings();
    s->init();
    return s;
  }();
  return *instance;
}

Settings::Settings() {
  std::string dir = Platform::getUserAppSupportDir();
  // Without a folder the path stays empty: reads find nothing and saves report failure.
  if (!dir.empty()) filePath_ = dir + "/" TAV_SETTINGS_FILE_NAME;
}

Settings::Settings(const std::string &filePath) : filePath_(filePath) {}

void Settings::init() {
  {
    // This scope must end before readSettings, which takes the same mutex and would otherwise
    // deadlock. emplace leaves keys already present alone, so calling init again does not reset
    // them to defaults.
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto &d : kDefaults)
      settings_.emplace(d[0], d[1]);
  }
  readSettings();
}

// Reads a whole small file; false when it cannot be read.
static bool read_whole_file(const std::string &path, std::string &out) {
  gchar *data = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return false;
  out.assign(data, len);
  g_free(data);
  return true;
}

// Parses into a local map without the lock and takes it only for the final swap. Each early return
// leaves the current settings untouched.
void Settings::readSettings() {
  if (filePath_.empty()) return;
  std::string xml;
  if (!read_whole_file(filePath_, xml) || xml.empty()) return;

  plist_t root = nullptr;
  plist_from_xml(xml.data(), (uint32_t)xml.size(), &root);
  if (!root) return;
  if (plist_get_node_type(root) != PLIST_DICT) {
    plist_free(root);
    return;
  }

  std::map<std::string, std::string> loaded;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  while (it) {
    char *key = nullptr;
    plist_t val = nullptr;
    plist_dict_next_item(root, it, &key, &val);
    // The iterator signals its end with a null key. The key is a copy to be freed here, while val
    // still belongs to root and goes with it.
    if (!key) break;
    switch (plist_get_node_type(val)) {
    case PLIST_STRING: {
      char *s = nullptr;
      plist_get_string_val(val, &s);
      loaded[key] = s ? s : "";
      free(s);
      break;
    }
    case PLIST_BOOLEAN: { // a hand-edited file may say <true/> where we write "true"
      uint8_t b = 0;
      plist_get_bool_val(val, &b);
      loaded[key] = b ? "true" : "false";
      break;
    }
    // The number 1 becomes the string "1", which isTrue does not accept as true; only "true" or a
    // boolean node counts.
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(val, &u);
      loaded[key] = std::to_string(u);
      break;
    }
    default: // other kinds have no string form in this dictionary
      break;
    }
    free(key);
  }
  free(it);
  plist_free(root);

  std::lock_guard<std::mutex> hold(lock_);
  // The defaults go too: with a file holding only the workspace key, UPDATE_REMIND is missing
  // afterwards and checkForUpdates returns false.
  settings_ = std::move(loaded);
}

// The whole new file or the old one, never half of either (the image module's replacing writer).
static bool write_atomically(const std::string &path, const std::string &bytes) {
  if (TAV_writeFileReplacing(path.c_str(), (const unsigned char *)bytes.data(), bytes.size()) == 0)
    return true;
  fprintf(stderr, "settings: cannot write %s: %s\n", path.c_str(), strerror(errno));
  return false;
}

// The caller must already hold lock_, since taking it again here would deadlock. An empty map
// still writes a valid, empty dictionary.
bool Settings::saveLocked() {
  if (filePath_.empty()) return false;
  plist_t root = plist_new_dict();
  for (const auto &kv : settings_)
    plist_dict_set_item(root, kv.first.c_str(), plist_new_string(kv.second.c_str()));
  char *xml = nullptr;
  uint32_t len = 0;
  plist_to_xml(root, &xml, &len);
  plist_free(root);
  if (!xml) return false;
  std::string bytes(xml, len);
  plist_to_xml_free(xml);
  return write_atomically(filePath_, bytes);
}

bool Settings::saveSettings() {
  std::lock_guard<std::mutex> hold(lock_);
  return saveLocked();
}

// The match is exact and case-sensitive; a missing key, "True" and "1" all count as false.
bool Settings::isTrue(const char *key) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = settings_.find(key);
  return it != settings_.end() && it->second == "true";
}

void Settings::firstRun() {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = settings_.find(TAV_SETTINGS_FIRST_RUN);
  // Only an exact "true" is flipped, so later calls return here without writing the file again.
  if (it == settings_.end() || it->second != "true") return;
  it->second = "false";
  saveLocked();
}

std::string Settings::getWorkspace() { return valueForKey(TAV_SETTINGS_WORKSPACE); }

bool Settings::shouldChangeWorkspace() { return isTrue(TAV_SETTINGS_CHANGE_WORKSPACE); }

void Settings::changeWorkspace() {
  std::lock_guard<std::mutex> hold(lock_);
  settings_[TAV_SETTINGS_CHANGE_WORKSPACE] = "true";
  saveLocked();
}

void Settings::saveWorkspace(const std::string &path) {
  std::lock_guard<std::mutex> hold(lock_);
  settings_[TAV_SETTINGS_WORKSPACE] = path;
  // Both keys change under one lock and go out in one write, so no reader or file sees the new
  // workspace with the change request still pending.
  settings_[TAV_SETTINGS_CHANGE_WORKSPACE] = "false";
  saveLocked();
}

bool Settings::checkForUpdates() { return isTrue(TAV_SETTINGS_UPDATE_REMIND); }

void Settings::dontCheckForUpdates() {
  std::lock_guard<std::mutex> hold(lock_);
  settings_[TAV_SETTINGS_UPDATE_REMIND] = "false";
  saveLocked();
}

std::string Settings::valueForKey(const std::string &key, bool *found) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = settings_.find(key);
  // found separates a missing key from one stored as an empty string, since both return an empty
  // result.
  if (found) *found = it != settings_.end();
  return it == settings_.end() ? std::string() : it->second;
}

void Settings::setValueForKey(const std::string &key, const std::string &value) {
  std::lock_guard<std::mutex> hold(lock_);
  settings_[key] = value;
}

std::map<std::string, std::string> Settings::snapshot() {
  std::lock_guard<std::mutex> hold(lock_);
  return settings_;
}
