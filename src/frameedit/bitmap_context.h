// Drawing contexts over the editor's pixel buffers: the few shapes the drawing tools make,
// rasterised by Cairo without antialiasing and painted into an A,R,G,B buffer (straight
// alpha) as fully opaque pixels, or cleared to 0 in all four bytes.
//
// Coordinates are image pixels with the origin at the bottom-left and y up, like the
// editor's. Cairo renders each shape's coverage into a private mask; only the shape's own
// bounding box of the buffer is touched, so a small stroke costs little on a large frame.
#pragma once

#include "image/image.h"

struct TAVBitmapContext;

// A context over the buffer's pixels (which must outlive it); NULL when it cannot be made.
TAVBitmapContext *TAVBitmap_create(GWorldPtr target);
void TAVBitmap_release(TAVBitmapContext *context);  // accepts NULL

// color is 0x00RRGGBB.
void TAVBitmap_segment(TAVBitmapContext *context, double x0, double y0, double x1, double y1,
                       double width, int roundCaps, int color);
// Clears to zero every pixel under a round-capped segment: what a pencil stroke of the same
// width painted, an eraser stroke over it takes away.
void TAVBitmap_erase(TAVBitmapContext *context, double x0, double y0, double x1, double y1,
                     double width);
// Rectangle or inscribed ellipse with corner (x, y) and size (w, h), either may be negative:
// filled first when fill is set, then stroked.
void TAVBitmap_rect(TAVBitmapContext *context, double x, double y, double w, double h,
                    double width, int fill, int color);
void TAVBitmap_ellipse(TAVBitmapContext *context, double x, double y, double w, double h,
                       double width, int fill, int color);
// One Latin-1 character (32..255; others draw nothing) with its baseline origin at (x, y),
// in the interface font at size pixels. The pen position after it goes to *nx, *ny.
void TAVBitmap_character(TAVBitmapContext *context, int code, double x, double y, double size,
                         int color, double *nx, double *ny);
