// Still pictures other than JPEG (PNG, BMP, TIFF, GIF, WebP), decoded through FFmpeg's image
// decoders into 32-bit pixels with the bytes alpha, red, green, blue.
//
// Whole files in memory go in; nothing here touches the disk. GIF and WebP give their first
// picture. JPEG is normally decoded by the image module with TurboJPEG; it comes here only for
// the colour spaces TurboJPEG cannot turn into RGB (CMYK and YCCK files from print work).
#pragma once

#include <stddef.h>

enum {
  STILLIMAGE_UNKNOWN = 0,
  STILLIMAGE_PNG,
  STILLIMAGE_BMP,
  STILLIMAGE_TIFF,
  STILLIMAGE_GIF,
  STILLIMAGE_WEBP,
  STILLIMAGE_JPEG
};

// Bytes STILLIMAGE_sniff needs to tell the formats apart.
#define STILLIMAGE_SNIFF_BYTES 32

// Pictures larger than this many pixels are refused rather than decoded.
#define STILLIMAGE_MAX_PIXELS (128L * 1024 * 1024)

typedef struct STILLIMAGE_Info {
  int format;    // STILLIMAGE_PNG, ...
  int width;     // pixels
  int height;    // pixels
  int hasAlpha;  // 1 when the decoded picture carries an alpha channel
} STILLIMAGE_Info;

// Which format the first bytes of a file announce (STILLIMAGE_UNKNOWN when none of ours).
int STILLIMAGE_sniff(const void *head, size_t size);

// Short name of a format, e.g. "PNG"; "unknown" for STILLIMAGE_UNKNOWN.
const char *STILLIMAGE_formatName(int format);

// Learns the picture's size: from the header for PNG, by decoding for the other formats.
// 0 on success, 1 when the bytes do not read as a picture (quietly: telling pictures from
// other files is its job).
int STILLIMAGE_probe(const void *data, size_t size, STILLIMAGE_Info *info);

// Decodes the picture and scales it to fill dstWidth x dstHeight exactly (each axis on its
// own), writing every pixel of dst, alpha included (255 where the picture has none).
// dstRowBytes is the distance between the starts of two rows of dst. JPEG always comes out
// opaque. 0 on success, 1 on failure, in which case dst is untouched.
int STILLIMAGE_decodeARGB(const void *data, size_t size, unsigned char *dst, long dstRowBytes,
                          int dstWidth, int dstHeight);
