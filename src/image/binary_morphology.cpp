// Binary morphology on packed pictures (64 pixels to a word). Erosion is the complement of
// the dilation of the complement: with neighbours outside the picture ignored, an outside
// neighbour counts as 0 for a dilation and as 1 for an erosion, which is 0 in the complement.

#include "image/binary_morphology.h"

#include <algorithm>
#include <cstring>

void TAVBinImage::resize(int w, int h) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  words = (width + 63) / 64;
  bits.assign((size_t)words * height, 0);
}

uint64_t TAVBinImage::lastMask() const {
  int r = width & 63;
  return r ? (((uint64_t)1 << r) - 1) : ~(uint64_t)0;
}

void TAVBin_pack(const int32_t *plain, TAVBinImage *image) {
  for (int y = 0; y < image->height; ++y) {
    const int32_t *src = plain + (size_t)y * image->width;
    uint64_t *dst = image->row(y);
    for (int k = 0; k < image->words; ++k) {
      uint64_t word = 0;
      int n = std::min(64, image->width - 64 * k);
      for (int i = 0; i < n; ++i) word |= (uint64_t)(src[64 * k + i] != 0) << i;
      dst[k] = word;
    }
  }
}

void TAVBin_unpack(const TAVBinImage &image, int32_t *plain) {
  for (int y = 0; y < image.height; ++y) {
    const uint64_t *src = image.row(y);
    int32_t *dst = plain + (size_t)y * image.width;
    for (int x = 0; x < image.width; ++x) dst[x] = (int32_t)((src[x >> 6] >> (x & 63)) & 1);
  }
}

// One row of src, complemented when Invert, with the horizontal neighbours ORed in when
// wide; padding bits stay 0.
template <bool Invert>
static inline void load_row(const uint64_t *src, uint64_t *out, int words, uint64_t last, bool wide) {
  for (int k = 0; k < words; ++k) {
    uint64_t m = k == words - 1 ? last : ~(uint64_t)0;
    out[k] = (Invert ? ~src[k] : src[k]) & m;
  }
  if (!wide) return;
  uint64_t prev = 0;  // the word before, as loaded
  for (int k = 0; k < words; ++k) {
    uint64_t c = out[k];
    uint64_t next = k + 1 < words ? out[k + 1] : 0;
    uint64_t m = k == words - 1 ? last : ~(uint64_t)0;
    out[k] = (c | (c << 1) | (prev >> 63) | (c >> 1) | (next << 63)) & m;
    prev = c;
  }
}

// dst = dilation of src (of the complement of src when Invert, then complemented back).
template <bool Invert>
static void dilate(const TAVBinImage &src, TAVBinImage *dst, int connectivity) {
  const int w = src.words, h = src.height;
  const uint64_t last = src.lastMask();
  const bool square = connectivity == 8;
  // Three loaded rows: above, this one and below. For 8-connectivity each carries its
  // horizontal neighbours already; for 4 only the middle row does.
  std::vector<uint64_t> buf((size_t)w * 4);
  uint64_t *above = buf.data(), *mid = above + w, *below = mid + w, *plainMid = below + w;
  auto load = [&](int y, uint64_t *out, bool wide) {
    if (y < 0 || y >= h) std::memset(out, 0, sizeof(uint64_t) * w);
    else load_row<Invert>(src.row(y), out, w, last, wide);
  };
  load(-1, above, square);
  load(0, mid, square);
  for (int y = 0; y < h; ++y) {
    load(y + 1, below, square);
    uint64_t *out = dst->row(y);
    if (square) {
      for (int k = 0; k < w; ++k) out[k] = above[k] | mid[k] | below[k];
    } else {
      load_row<Invert>(src.row(y), plainMid, w, last, true);
      for (int k = 0; k < w; ++k) out[k] = plainMid[k] | above[k] | below[k];
    }
    if (Invert) {
      for (int k = 0; k < w; ++k) out[k] = ~out[k];
      out[w - 1] &= last;
    }
    std::swap(above, mid);
    std::swap(mid, below);
  }
}

static void run(TAVBinImage *image, TAVBinImage *work, int connectivity, bool erode) {
  if (image->width <= 0 || image->height <= 0) return;
  if (work->width != image->width || work->height != image->height)
    work->resize(image->width, image->height);
  if (erode) dilate<true>(*image, work, connectivity);
  else dilate<false>(*image, work, connectivity);
  std::swap(image->bits, work->bits);
}

void TAVBin_dilate(TAVBinImage *image, TAVBinImage *work, int connectivity) {
  run(image, work, connectivity, false);
}

void TAVBin_erode(TAVBinImage *image, TAVBinImage *work, int connectivity) {
  run(image, work, connectivity, true);
}

void TAVBin_open(TAVBinImage *image, TAVBinImage *work, int connectivity) {
  TAVBin_erode(image, work, connectivity);
  TAVBin_dilate(image, work, connectivity);
}

void TAVBin_close(TAVBinImage *image, TAVBinImage *work, int connectivity) {
  TAVBin_dilate(image, work, connectivity);
  TAVBin_erode(image, work, connectivity);
}

void TAVBin_automedian(TAVBinImage *image, TAVBinImage *scratch, int connectivity) {
  TAVBinImage n = *image, work;
  TAVBin_close(&n, &work, connectivity);
  TAVBin_open(&n, &work, connectivity);
  TAVBin_close(&n, &work, connectivity);  // n = COC(X)
  if (scratch->width != image->width || scratch->height != image->height)
    scratch->resize(image->width, image->height);
  for (size_t i = 0; i < image->bits.size(); ++i) scratch->bits[i] = image->bits[i] & n.bits[i];
  TAVBin_open(image, &work, connectivity);
  TAVBin_close(image, &work, connectivity);
  TAVBin_open(image, &work, connectivity);  // X = OCO(X)
  for (size_t i = 0; i < image->bits.size(); ++i) image->bits[i] |= scratch->bits[i];
}

// ---- the plain form ----

namespace {
struct Plain {
  TAVBinImage image, work;
  Plain(const int32_t *src, int width, int height) : image(width, height) {
    TAVBin_pack(src, &image);
  }
};
}  // namespace

static bool usable(const int32_t *a, const int32_t *b, int width, int height) {
  return a && b && width > 0 && height > 0;
}

static void copy_plain(const int32_t *src, int32_t *dst, int width, int height) {
  std::memcpy(dst, src, sizeof(int32_t) * (size_t)width * height);
}

// Packs src, runs op, unpacks the result into out and leaves a copy of it in also: the plain
// forms differ only in which of their two buffers ends holding the result first.
static void run_plain(const int32_t *src, int32_t *out, int32_t *also, int width, int height,
                      int connectivity, void (*op)(TAVBinImage *, TAVBinImage *, int)) {
  if (!usable(out, also, width, height)) return;
  Plain p(src, width, height);
  op(&p.image, &p.work, connectivity);
  TAVBin_unpack(p.image, out);
  copy_plain(out, also, width, height);
}

void binDilation(int32_t *source, int32_t *result, int connectivity, int width, int height) {
  run_plain(source, result, source, width, height, connectivity, TAVBin_dilate);
}

void binErosion(int32_t *source, int32_t *result, int connectivity, int width, int height) {
  run_plain(source, result, source, width, height, connectivity, TAVBin_erode);
}

void binOpen(int32_t *image, int32_t *scratch, int connectivity, int width, int height) {
  run_plain(image, image, scratch, width, height, connectivity, TAVBin_open);
}

void binClose(int32_t *image, int32_t *scratch, int connectivity, int width, int height) {
  run_plain(image, image, scratch, width, height, connectivity, TAVBin_close);
}

void binAutomedian(int32_t *image, int32_t *scratch, int connectivity, int width, int height) {
  if (!usable(image, scratch, width, height)) return;
  Plain p(image, width, height);
  TAVBinImage s;
  TAVBin_automedian(&p.image, &s, connectivity);
  TAVBin_unpack(p.image, image);
  TAVBin_unpack(s, scratch);
}
