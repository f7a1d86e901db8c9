// Separable resampler for 32-bit pixels: a horizontal pass into a narrow working block, then
// a vertical pass into the destination. Weights are 14-bit fixed point and every output
// pixel's weights add up to exactly 1, so flat areas keep their exact value.
#include "image/image_scale.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

const int kShift = 14;
const int kOne = 1 << kShift;

struct Taps {
  std::vector<int> first;     // first source index per output index
  std::vector<int> count;     // number of source indices per output index
  std::vector<int32_t> w;     // count weights per output index, at stride
  int stride = 0;
};

void make_taps(int src, int dst, Taps &t) {
  const double scale = (double)src / dst;
  t.first.assign(dst, 0);
  t.count.assign(dst, 0);
  if (scale > 1.0) {
    // Each output pixel averages the source span it covers, partial pixels by their share.
    t.stride = (int)std::ceil(scale) + 2;
    t.w.assign((size_t)dst * t.stride, 0);
    for (int i = 0; i < dst; i++) {
      double lo = i * scale, hi = (i + 1) * scale;
      if (hi > src) hi = src;
      int j0 = (int)std::floor(lo);
      int j1 = (int)std::ceil(hi);
      if (j1 > src) j1 = src;
      if (j1 - j0 > t.stride) j1 = j0 + t.stride;
      int32_t *w = &t.w[(size_t)i * t.stride];
      int sum = 0, big = 0;
      for (int j = j0; j < j1; j++) {
        double a = j < lo ? lo : j, b = (j + 1) > hi ? hi : j + 1;
        int v = (int)std::lround((b - a) / (hi - lo) * kOne);
        w[j - j0] = v;
        sum += v;
        if (v > w[big]) big = j - j0;
      }
      w[big] += kOne - sum;
      t.first[i] = j0;
      t.count[i] = j1 - j0;
    }
  } else {
    // Enlarging (or same size): linear between the two nearest source pixel centres.
    t.stride = 2;
    t.w.assign((size_t)dst * 2, 0);
    for (int i = 0; i < dst; i++) {
      double pos = (i + 0.5) * scale - 0.5;
      if (pos < 0) pos = 0;
      if (pos > src - 1) pos = src - 1;
      int j0 = (int)std::floor(pos);
      int f = (int)std::lround((pos - j0) * kOne);
      int32_t *w = &t.w[(size_t)i * 2];
      if (j0 + 1 >= src || f == 0) {
        w[0] = kOne;
        t.count[i] = 1;
      } else if (f == kOne) {
        j0 += 1;
        w[0] = kOne;
        t.count[i] = 1;
      } else {
        w[0] = kOne - f;
        w[1] = f;
        t.count[i] = 2;
      }
      t.first[i] = j0;
    }
  }
}

inline unsigned char clamp_round(int32_t acc) {
  int32_t v = (acc + (kOne >> 1)) >> kShift;
  return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

int TAV_scaleARGB(const unsigned char *src, long srcRowBytes, int srcWidth, int srcHeight,
                  unsigned char *dst, long dstRowBytes, int dstWidth, int dstHeight) {
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
    return 1;
  Taps hx, vy;
  std::vector<unsigned char> mid;  // horizontally resampled rows: dstWidth x srcHeight
  try {
    make_taps(srcWidth, dstWidth, hx);
    make_taps(srcHeight, dstHeight, vy);
    mid.resize((size_t)dstWidth * 4 * srcHeight);
  } catch (const std::bad_alloc &) {
    return 1;
  }
  const size_t midRow = (size_t)dstWidth * 4;

  // Only the source rows some output row reads are resampled.
  int rowLo = vy.first[0];
  int rowHi = vy.first[dstHeight - 1] + vy.count[dstHeight - 1];
  for (int y = rowLo; y < rowHi; y++) {
    const unsigned char *s = src + (size_t)y * srcRowBytes;
    unsigned char *m = &mid[(size_t)y * midRow];
    for (int x = 0; x < dstWidth; x++) {
      const unsigned char *p = s + (size_t)hx.first[x] * 4;
      const int32_t *w = &hx.w[(size_t)x * hx.stride];
      int32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
      for (int k = 0, n = hx.count[x]; k < n; k++, p += 4) {
        a0 += w[k] * p[0];
        a1 += w[k] * p[1];
        a2 += w[k] * p[2];
        a3 += w[k] * p[3];
      }
      m[4 * x + 0] = clamp_round(a0);
      m[4 * x + 1] = clamp_round(a1);
      m[4 * x + 2] = clamp_round(a2);
      m[4 * x + 3] = clamp_round(a3);
    }
  }

  std::vector<int32_t> acc(midRow);
  for (int y = 0; y < dstHeight; y++) {
    const int32_t *w = &vy.w[(size_t)y * vy.stride];
    const unsigned char *m = &mid[(size_t)vy.first[y] * midRow];
    unsigned char *d = dst + (size_t)y * dstRowBytes;
    if (vy.count[y] == 1) {
      memcpy(d, m, midRow);
      continue;
    }
    for (size_t i = 0; i < midRow; i++) acc[i] = w[0] * m[i];
    for (int k = 1, n = vy.count[y]; k < n; k++) {
      const unsigned char *mk = m + (size_t)k * midRow;
      const int32_t wk = w[k];
      for (size_t i = 0; i < midRow; i++) acc[i] += wk * mk[i];
    }
    for (size_t i = 0; i < midRow; i++) d[i] = clamp_round(acc[i]);
  }
  return 0;
}
