// One line of text rasterised as a grey mask (255 = text, 0 = background) with a TrueType
// font file through Cairo and FreeType; the stand-in for drawing text into a bitmap context.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Width in pixels of text set in the font at size pixels; -1 when the font cannot be loaded.
double MEDIA_textWidth(const char *fontPath, double size, const char *text);
// Clears the width x height mask, then draws text with its baseline's left end at (x, y),
// measured from the bottom-left corner, y up. 1 on success, 0 when the font cannot be loaded.
int MEDIA_drawTextMask(const char *fontPath, double size, const char *text, double x, double y,
                       uint8_t *mask, int width, int height, long rowBytes);

#ifdef __cplusplus
}
#endif
