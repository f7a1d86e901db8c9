// Resampling of A,R,G,B pixel blocks, used when a decoded picture does not come out at the size
// of the buffer it must fill. Area averaging when shrinking, bilinear when enlarging, each axis
// on its own, so a picture is stretched to the exact target size.
#pragma once

// Fills the whole dst block (dstWidth x dstHeight, rows dstRowBytes apart) from the whole src
// block. All four bytes of each pixel are resampled alike. 0 on success, 1 when the sizes are
// not positive or the working memory cannot be had (dst untouched).
int TAV_scaleARGB(const unsigned char *src, long srcRowBytes, int srcWidth, int srcHeight,
                  unsigned char *dst, long dstRowBytes, int dstWidth, int dstHeight);
