// Chroma keying: which pixels of the edited frame belong to its coloured backdrop, the
// background pictures shown in their place, and the final flattening of drawing, frame and
// background into one opaque picture. Also the small pixel helpers the editor uses.
//
// While a frame is edited its alpha byte says: 255 normal, 1 keyed out, 0 revealed by the
// reveal tool. Frame, drawing layer and background share one size and row layout.
#pragma once

#include <cstdint>

#include "image/image.h"

struct TAVDocument;
struct TAVFrame;

// Colour to hue (degrees, 0 <= H < 360), saturation (percent) and value (0..255).
void TAVChroma_rgbToHsv(int red, int green, int blue, float *h, float *s, float *v);
// Back to 0..1 components, six sectors; a sector outside 0..5 prints a line and gives grey 0.1.
void TAVChroma_hsvToRgb(const float hsv[3], float rgb[3]);

// Stores the colour's HSV as the frame's key colour.
void setKeyColor(struct TAVFrame *frame, int red, int green, int blue);

// Keys a buffer: every pixel whose HSV lies strictly inside colour +- ranges becomes keyed
// (alpha 1) after the automedian clean-up, every other one 255; revealed pixels (alpha 0)
// stay 0. The alpha byte is all that changes.
void TAVChroma_keyBuffer(GWorldPtr world, const float color[3], const float range[6]);

// The document's editor: key the current frame in frameWorld and update its texture.
void chromaKey(struct TAVDocument *document);
// Flatten the drawing layer and the background (or red) into frameWorld, all opaque.
void compositeGworlds(struct TAVDocument *document);
// Loads an image file into *buffer, scaled to its size. With a document, the background
// buffers and textures are made anew first (background at the frame's size, preview at
// 128 x 128); a file that does not decode leaves the old ones. 0 on success, 1 on failure.
int loadImage(const char *path, GWorldPtr *buffer, struct TAVDocument *document);
// Loads the frame's background and its preview, with their textures.
void loadFrameChromaImgs(struct TAVDocument *document, struct TAVFrame *frame, int recreate);
// A newly chosen background for the current frame (a file from outside the project is
// copied into its Data folder at the frame's size).
void setCurFrameBackgroundImg(struct TAVDocument *document, const char *path);
void TAVDocument_setChromaBkgdImg(struct TAVDocument *document, const char *path);

// Writes the buffer as a JPEG (quality 90) to a file inside the project, replacing it whole,
// never through a link. 0 on success, 1 on failure.
int TAV_saveGWorldInProject(const char *projectFolder, const char *relPath, GWorldPtr world);

// Pixel helpers: (column x, row y) of a buffer with rowBytes; x and y are taken to 16 bits.
void getPixel(const unsigned char *pixels, long rowBytes, int x, int y, int *red, int *green, int *blue);
void setPixel(unsigned char *pixels, long rowBytes, int x, int y, int red, int green, int blue);
int getPixelAlpha(const unsigned char *pixels, long rowBytes, int x, int y);
void setPixelAlpha(unsigned char *pixels, long rowBytes, int x, int y, int alpha);
// Alpha of every pixel of the rectangle, clipped to the buffer.
void setRectOpacity(GWorldPtr buffer, int x0, int y0, int width, int height, int alpha);

// Mirror: reverse pixels 0..width - 1 of each row. Flip: reverse the order of the rows.
void reflectImageHor(long rowBytes, int rows, int width, unsigned char *pixels);
void reflectImageVert(long rowBytes, int rows, unsigned char *pixels);
// The same on a whole buffer; a missing buffer is skipped.
void TAVChroma_mirror(GWorldPtr world);
void TAVChroma_flip(GWorldPtr world);
