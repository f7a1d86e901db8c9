// Builds installer configurations and package archives at test time.
#pragma once
#include <plist/plist.h>
#include <string>
#include <vector>

namespace installertest {

struct PackageEntry {
  std::string name;           // English name ("" leaves the key out)
  std::string file;           // archive file name under packages/
  std::string type = "tar+sh";
  bool hidden = false;
  bool privileges = false;
};

// A plist dictionary {"en": text} (plus extra pairs) for names and error texts.
plist_t translations(const std::vector<std::pair<std::string, std::string>> &pairs);
bool writePlist(const std::string &path, plist_t node);  // XML, frees nothing
// Writes installer.plist into resources from the package list and the names to close.
bool writeConfiguration(const std::string &resources, const std::vector<PackageEntry> &packages,
                        const std::vector<std::string> &applicationsToClose = {}, const std::string &product = "Dax Test",
                        const std::string &version = "1.2");
// Makes <resources>/packages/<file>: a tar of install.sh (the script body) and, when
// errorsPlist is not null, Info.plist with {"Errors": errorsPlist}.
bool makeTarPackage(const std::string &resources, const std::string &file, const std::string &script,
                    plist_t errorsPlist = nullptr);

// One member of a hand-made tar archive.
struct TarMember {
  std::string name;
  char type;            // '0' file, '5' folder, '2' symbolic link
  std::string content;  // file bytes, or the link target
};
// Writes a ustar archive member by member, exactly as given (no name clean-up).
bool writeRawTar(const std::string &path, const std::vector<TarMember> &members);

// Runs argv and returns its exit status (-1 when it could not start).
int runArgv(const std::vector<std::string> &argv, const char *cwd = nullptr, std::string *out = nullptr);
// Polls cond every 20 ms until it holds or the deadline passes.
template <class F> bool waitFor(F cond, int ms);

} // namespace installertest

#include <chrono>
#include <thread>
template <class F> bool installertest::waitFor(F cond, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
