// JPEG helpers of the project model (TurboJPEG). See project_jpeg.h.
#include "project/project_jpeg.h"

#include "image/image.h"

#include <cstdio>

namespace tavjpeg {

bool readFile(const std::string &path, std::vector<uint8_t> &bytes) {
  bytes.clear();
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  if (fseek(f, 0, SEEK_END) != 0) { fclose(f); return false; }
  long n = ftell(f);
  if (n < 0 || fseek(f, 0, SEEK_SET) != 0) { fclose(f); return false; }
  bytes.resize(size_t(n));
  size_t got = n ? fread(bytes.data(), 1, size_t(n), f) : 0;
  fclose(f);
  bytes.resize(got);
  return got == size_t(n);
}

bool pictureSize(const uint8_t *bytes, size_t size, int *width, int *height) {
  return TAV_jpegPictureSize(bytes, size, width, height) == 0;
}

bool decodeTo(const uint8_t *bytes, size_t size, int width, int height, std::vector<uint8_t> &argb) {
  if (width <= 0 || height <= 0) return false;
  std::vector<uint8_t> out(size_t(width) * height * 4);
  if (TAV_decodeJPEGToARGB(bytes, size, out.data(), long(width) * 4, width, height) != 0) return false;
  argb.swap(out);
  return true;
}

bool encode(const uint8_t *argb, int width, int height, int quality, std::vector<uint8_t> &jpeg) {
  unsigned char *out = nullptr;
  unsigned long outSize = 0;
  if (TAV_encodeARGBToJPEG(argb, long(width) * 4, width, height, quality, &out, &outSize) != 0)
    return false;
  jpeg.assign(out, out + outSize);
  TAV_freeJPEG(out);
  return true;
}

bool writeFileAtomic(const std::string &path, const uint8_t *bytes, size_t size) {
  return TAV_writeFileReplacing(path.c_str(), bytes, size) == 0;
}

} // namespace tavjpeg
