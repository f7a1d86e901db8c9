// Separable resampler for 32-bit pixels: one pass across and one pass down, through a
// working block between them. Weights are 14-bit fixed point and every output
// pixel's weights add up to exactly 1, so flat areas keep their exact value.
#include "image/image_scale.h"

#include <algorithm>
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

// Both passes are also built for AVX2, picked at load time where the processor has it: the
// baseline x86-64 instruction set has no 32-bit vector multiply.
#if defined(__x86_64__) && defined(__GNUC__)
#define TAV_SCALE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TAV_SCALE_CLONES
#endif

// Resamples each of rows [rowLo, rowHi) across, from src (pixels per tx) into out.
TAV_SCALE_CLONES static void h_pass(const unsigned char *src, long srcRow, int rowLo, int rowHi, const Taps &tx,
                   int outW, unsigned char *out, long outRow) {
  for (int y = rowLo; y < rowHi; y++) {
    const unsigned char *s = src + (size_t)y * srcRow;
    unsigned char *m = out + (size_t)y * outRow;
    for (int x = 0; x < outW; x++) {
      const unsigned char *p = s + (size_t)tx.first[x] * 4;
      const int32_t *w = &tx.w[(size_t)x * tx.stride];
      int32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
      for (int k = 0, n = tx.count[x]; k < n; k++, p += 4) {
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
}

// Resamples down the columns: each output row is a weighted sum of whole source rows of
// rowLen bytes, which the compiler turns into wide vector code.
TAV_SCALE_CLONES static void v_pass(const unsigned char *src, long srcRow, size_t rowLen, const Taps &ty,
                   int outH, unsigned char *out, long outRow, std::vector<int32_t> &acc) {
  for (int y = 0; y < outH; y++) {
    const int32_t *w = &ty.w[(size_t)y * ty.stride];
    const unsigned char *m = src + (size_t)ty.first[y] * srcRow;
    unsigned char *d = out + (size_t)y * outRow;
    if (ty.count[y] == 1) {
      memcpy(d, m, rowLen);
      continue;
    }
    // restrict: byte pointers may alias anything, which would keep these loops scalar.
    int32_t *__restrict a = acc.data();
    const int32_t w0 = w[0];
    const unsigned char *__restrict m0 = m;
    const int n = ty.count[y];
    int k = 1;
    if (n % 2 == 0) {
      const unsigned char *__restrict m1 = m + (size_t)srcRow;
      const int16_t wa = (int16_t)w0, wb = (int16_t)w[1];
      for (size_t i = 0; i < rowLen; i++) a[i] = wa * (int16_t)m0[i] + wb * (int16_t)m1[i];
      k = 2;
    } else {
      for (size_t i = 0; i < rowLen; i++) a[i] = w0 * m0[i];
    }
    // Taps two at a time: 16-bit products summed in pairs, the multiply-add vector units do.
    for (; k + 1 < n; k += 2) {
      const unsigned char *__restrict ma = m + (size_t)k * srcRow;
      const unsigned char *__restrict mb = ma + srcRow;
      const int16_t wa = (int16_t)w[k], wb = (int16_t)w[k + 1];
      for (size_t i = 0; i < rowLen; i++) a[i] += wa * (int16_t)ma[i] + wb * (int16_t)mb[i];
    }
    unsigned char *__restrict out8 = d;
    for (size_t i = 0; i < rowLen; i++) out8[i] = clamp_round(a[i]);
  }
}

int TAV_scaleARGB(const unsigned char *src, long srcRowBytes, int srcWidth, int srcHeight,
                  unsigned char *dst, long dstRowBytes, int dstWidth, int dstHeight) {
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
    return 1;
  // Pick the cheaper order. The pass down runs as vector code and the pass across does not
  // (about four times the cost per tap), so a thumbnail goes down first and the across pass
  // only sees the few rows that remain.
  const double tapsX = std::max(1.0, (double)srcWidth / dstWidth) + 1;
  const double tapsY = std::max(1.0, (double)srcHeight / dstHeight) + 1;
  const double acrossFirst = 4.0 * srcHeight * dstWidth * tapsX + (double)dstHeight * dstWidth * tapsY;
  const double downThenAcross = (double)dstHeight * srcWidth * tapsY + 4.0 * dstHeight * dstWidth * tapsX;
  const bool downFirst = downThenAcross < acrossFirst;
  Taps hx, vy;
  std::vector<unsigned char> mid;
  std::vector<int32_t> acc;
  try {
    make_taps(srcWidth, dstWidth, hx);
    make_taps(srcHeight, dstHeight, vy);
    if (downFirst) {
      mid.resize((size_t)srcWidth * 4 * dstHeight);
      acc.resize((size_t)srcWidth * 4);
    } else {
      mid.resize((size_t)dstWidth * 4 * srcHeight);
      acc.resize((size_t)dstWidth * 4);
    }
  } catch (const std::bad_alloc &) {
    return 1;
  }
  if (downFirst) {
    const long midRow = (long)srcWidth * 4;
    v_pass(src, srcRowBytes, (size_t)midRow, vy, dstHeight, mid.data(), midRow, acc);
    h_pass(mid.data(), midRow, 0, dstHeight, hx, dstWidth, dst, dstRowBytes);
  } else {
    const long midRow = (long)dstWidth * 4;
    // Only the source rows some output row reads are resampled.
    int rowLo = vy.first[0];
    int rowHi = vy.first[dstHeight - 1] + vy.count[dstHeight - 1];
    h_pass(src, srcRowBytes, rowLo, rowHi, hx, dstWidth, mid.data(), midRow);
    v_pass(mid.data(), midRow, (size_t)midRow, vy, dstHeight, dst, dstRowBytes, acc);
  }
  return 0;
}
