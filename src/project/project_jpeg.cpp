// JPEG helpers of the project model (TurboJPEG). See project_jpeg.h.
#include "project/project_jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavjpeg {

namespace {

// One decompressor per thread: handles are cheap to keep and costly to make per picture.
struct Handle {
  tjhandle h = nullptr;
  ~Handle() { if (h) tjDestroy(h); }
};
tjhandle decompressor() {
  thread_local Handle d;
  if (!d.h) d.h = tjInitDecompress();
  return d.h;
}
tjhandle compressor() {
  thread_local Handle c;
  if (!c.h) c.h = tjInitCompress();
  return c.h;
}

// Area-weighted resample of A,R,G,B pixels; good for the large reductions we do, and
// acceptable for the rare enlargement of a small picture.
void resample(const uint8_t *src, int sw, int sh, uint8_t *dst, int dw, int dh) {
  const double fx = double(sw) / dw, fy = double(sh) / dh;
  for (int y = 0; y < dh; ++y) {
    double y0 = y * fy, y1 = y0 + fy;
    int iy0 = int(y0), iy1 = int(y1 - 1e-9);
    if (iy1 >= sh) iy1 = sh - 1;
    for (int x = 0; x < dw; ++x) {
      double x0 = x * fx, x1 = x0 + fx;
      int ix0 = int(x0), ix1 = int(x1 - 1e-9);
      if (ix1 >= sw) ix1 = sw - 1;
      double acc[4] = {0, 0, 0, 0}, wsum = 0;
      for (int sy = iy0; sy <= iy1; ++sy) {
        double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        if (wy <= 0) wy = 1e-6;
        const uint8_t *row = src + size_t(sy) * sw * 4;
        for (int sx = ix0; sx <= ix1; ++sx) {
          double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
          if (wx <= 0) wx = 1e-6;
          double w = wx * wy;
          const uint8_t *p = row + sx * 4;
          acc[0] += p[0] * w; acc[1] += p[1] * w; acc[2] += p[2] * w; acc[3] += p[3] * w;
          wsum += w;
        }
      }
      uint8_t *o = dst + (size_t(y) * dw + x) * 4;
      for (int c = 0; c < 4; ++c) o[c] = uint8_t(acc[c] / wsum + 0.5);
    }
  }
}

} // namespace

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
  if (!bytes || size < 4 || size > 0x7fffffffu) return false;
  tjhandle h = decompressor();
  if (!h) return false;
  int w = 0, hh = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(h, bytes, (unsigned long)size, &w, &hh, &sub, &cs) != 0) return false;
  if (w <= 0 || hh <= 0) return false;
  *width = w;
  *height = hh;
  return true;
}

bool decodeTo(const uint8_t *bytes, size_t size, int width, int height, std::vector<uint8_t> &argb) {
  int sw = 0, sh = 0;
  if (width <= 0 || height <= 0 || !pictureSize(bytes, size, &sw, &sh)) return false;
  // Smallest DCT scaling that still gives at least the wanted size on both axes.
  int n = 0;
  tjscalingfactor *sf = tjGetScalingFactors(&n);
  int dw = sw, dh = sh;
  for (int i = 0; i < n; ++i) {
    int cw = TJSCALED(sw, sf[i]), ch = TJSCALED(sh, sf[i]);
    if (cw >= width && ch >= height && int64_t(cw) * ch < int64_t(dw) * dh) { dw = cw; dh = ch; }
  }
  if (int64_t(dw) * dh > kMaxPixels) {
    fprintf(stderr, "project: picture of %dx%d is too large\n", sw, sh);
    return false;
  }
  tjhandle h = decompressor();
  std::vector<uint8_t> full(size_t(dw) * dh * 4);
  if (tjDecompress2(h, bytes, (unsigned long)size, full.data(), dw, dw * 4, dh, TJPF_ARGB, 0) != 0 &&
      tjGetErrorCode(h) != TJERR_WARNING)
    return false;  // a warning (for example a truncated file) still gives a picture
  if (dw == width && dh == height) {
    argb.swap(full);
    return true;
  }
  argb.resize(size_t(width) * height * 4);
  resample(full.data(), dw, dh, argb.data(), width, height);
  return true;
}

bool encode(const uint8_t *argb, int width, int height, int quality, std::vector<uint8_t> &jpeg) {
  tjhandle h = compressor();
  if (!h) return false;
  unsigned char *out = nullptr;
  unsigned long outSize = 0;
  if (tjCompress2(h, argb, width, width * 4, height, TJPF_ARGB, &out, &outSize, TJSAMP_420, quality,
                  0) != 0) {
    if (out) tjFree(out);
    return false;
  }
  jpeg.assign(out, out + outSize);
  tjFree(out);
  return true;
}

bool writeFileAtomic(const std::string &path, const uint8_t *bytes, size_t size) {
  std::string tmp = path + ".tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t w = write(fd, bytes + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) { ok = false; break; }
    done += size_t(w);
  }
  if (ok && fsync(fd) != 0) ok = false;
  fchmod(fd, 0644);
  if (close(fd) != 0) ok = false;
  if (ok && rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

} // namespace tavjpeg
