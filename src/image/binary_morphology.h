// Binary morphology for the chroma key's mask: dilation, erosion, opening, closing and the
// automedian filter that removes specks and fills pinholes while keeping outlines.
//
// Two forms of one picture. The plain form is an array of width x height 32-bit integers,
// row-major from the top row, each 0 or 1. The packed form holds 64 pixels to a word (bit i
// of word k of a row is column 64k + i); the filters work on it, since a word-wide shift
// judges 64 neighbourhoods at once. The plain-form functions pack, filter and unpack.
//
// Connectivity 4 is the pixel with its left, right, upper and lower neighbours; 8 is the 3 x 3
// block. Neighbours outside the picture are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

void binDilation(int32_t *source, int32_t *result, int connectivity, int width, int height);
void binErosion(int32_t *source, int32_t *result, int connectivity, int width, int height);
void binOpen(int32_t *image, int32_t *scratch, int connectivity, int width, int height);
void binClose(int32_t *image, int32_t *scratch, int connectivity, int width, int height);
// image = (image AND COC(image)) OR OCO(image), C = close, O = open; scratch ends holding
// image AND COC(image).
void binAutomedian(int32_t *image, int32_t *scratch, int connectivity, int width, int height);

// A packed binary picture. Bits beyond the width in a row's last word are always 0.
struct TAVBinImage {
  int width = 0, height = 0, words = 0;  // words per row
  std::vector<uint64_t> bits;            // height * words

  TAVBinImage() = default;
  TAVBinImage(int w, int h) { resize(w, h); }
  void resize(int w, int h);             // all pixels 0
  uint64_t *row(int y) { return bits.data() + (size_t)y * words; }
  const uint64_t *row(int y) const { return bits.data() + (size_t)y * words; }
  uint64_t lastMask() const;             // valid bits of a row's last word
  int get(int x, int y) const { return (int)((row(y)[x >> 6] >> (x & 63)) & 1); }
  void set(int x, int y) { row(y)[x >> 6] |= (uint64_t)1 << (x & 63); }
};

void TAVBin_pack(const int32_t *plain, TAVBinImage *image);
void TAVBin_unpack(const TAVBinImage &image, int32_t *plain);
// Each filter reads and writes image in place; work must be another picture of any content,
// resized as needed.
void TAVBin_dilate(TAVBinImage *image, TAVBinImage *work, int connectivity);
void TAVBin_erode(TAVBinImage *image, TAVBinImage *work, int connectivity);
void TAVBin_open(TAVBinImage *image, TAVBinImage *work, int connectivity);
void TAVBin_close(TAVBinImage *image, TAVBinImage *work, int connectivity);
// As binAutomedian; scratch ends holding image AND COC(image).
void TAVBin_automedian(TAVBinImage *image, TAVBinImage *scratch, int connectivity);
