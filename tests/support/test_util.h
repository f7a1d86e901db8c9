// Small helpers shared by the tests: temporary folders and files.
#pragma once
#include <string>
#include <vector>
#include <cstdint>
#include <sys/resource.h>

namespace daxtest {

// A fresh folder under $TMPDIR, removed with its contents when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// While alive, files this process writes may not grow past `bytes`: a write beyond fails with
// EFBIG, the way it fails on a full disk (SIGXFSZ is ignored meanwhile, so the process lives).
// The old limit and handler come back at lift() or when the object dies.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  // Whether the limit took.
  bool ok() const { return ok_; }
  // Restores the old limit and handler now; later calls (and the destructor) do nothing.
  void lift();

private:
  struct rlimit saved_ = {};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
  bool active_ = false;
};

bool writeFile(const std::string &path, const std::string &bytes);
bool readFile(const std::string &path, std::string &bytes);
// Where tests leave pictures and logs worth looking at: <build>/test-output/<sub>.
std::string outputDir(const std::string &sub);
// Runs a shell command, returns its exit status (or -1).
int run(const std::string &command);
// The file's MD5 in hex (md5sum), empty when it cannot be read: proof that a file is unchanged.
std::string md5(const std::string &path);

} // namespace daxtest
