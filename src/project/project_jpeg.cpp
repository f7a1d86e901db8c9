// JPEG helpers of the project model (TurboJPEG). See project_jpeg.h.
#include "project/project_jpeg.h"

#include "image/image.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project/project_files.h"

namespace tavjpeg {

// Owns fd from the call on: an open one is closed on every return path, so callers must not close
// it. A negative fd gives false with bytes left empty.
static bool read_fd(int fd, int64_t size, std::vector<uint8_t> &bytes) {
  bytes.clear();
  if (fd < 0) return false;
  // Checked before reading: a huge (or sparse) file named as a picture is never read whole.
  if (size < 0 || size > kMaxFileBytes) {
    close(fd);
    return false;
  }
  bytes.resize(size_t(size));
  size_t got = 0;
  // One read may deliver less than asked, so it repeats until size bytes are in, the file ends or
  // an error other than EINTR occurs.
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  // If the file shrank after it was measured, say 600 of 1000 bytes arrive, bytes keeps those 600
  // and the result is false.
  bytes.resize(got);
  return got == size_t(size);
}

bool readFile(const std::string &path, std::vector<uint8_t> &bytes) {
  // O_NONBLOCK keeps open from waiting on a FIFO without a writer. The type is then checked on the
  // descriptor itself, so what was checked is what gets read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return read_fd(fd, fd >= 0 ? (int64_t)st.st_size : 0, bytes);
}

bool readProjectFile(const std::string &projectFolder, const std::string &relPath,
                     std::vector<uint8_t> &bytes, std::string *realPath) {
  int64_t size = 0;
  char real[4096];
  int fd = TAVProjectFile_openReadReal(projectFolder.c_str(), relPath.c_str(), &size,
                                       realPath ? real : nullptr, sizeof real);
  if (realPath) *realPath = fd >= 0 ? real : "";
  return read_fd(fd, size, bytes);
}

bool pictureSize(const uint8_t *bytes, size_t size, int *width, int *height) {
  // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
  return TAV_jpegPictureSize(bytes, size, width, height) == 0 && (int64_t)*width * *height <= kMaxPixels;
}

bool decodeTo(const uint8_t *bytes, size_t size, int width, int height, std::vector<uint8_t> &argb,
              bool *damaged) {
  if (width <= 0 || height <= 0) return false;
  // Decoded into a separate buffer and swapped in on success, so a failure leaves argb and damaged
  // untouched.
  std::vector<uint8_t> out(size_t(width) * height * 4);
  int bad = 0;
  if (TAV_decodeJPEGToARGBChecked(bytes, size, out.data(), long(width) * 4, width, height, &bad) != 0)
    return false;
  if (damaged) *damaged = bad != 0;
  argb.swap(out);
  return true;
}

bool encode(const uint8_t *argb, int width, int height, int quality, std::vector<uint8_t> &jpeg) {
  unsigned char *out = nullptr;
  unsigned long outSize = 0;
  if (TAV_encodeARGBToJPEG(argb, long(width) * 4, width, height, quality, &out, &outSize) != 0)
    return false;
  // The encoder's buffer is copied, then released with its own free function.
  jpeg.assign(out, out + outSize);
  TAV_freeJPEG(out);
  return true;
}

bool writeFileAtomic(const std::string &path, const uint8_t *bytes, size_t size) {
  return TAV_writeFileReplacing(path.c_str(), bytes, size) == 0;
}

} // namespace tavjpeg
