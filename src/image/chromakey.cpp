// Chroma keying of the edited frame, its background pictures and the final flattening.
// Per-pixel loops address the bytes A, R, G, B through the buffers' own row bytes.

#include "image/chromakey.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "document/document.h"
#include "image/binary_morphology.h"
#include "image/image_scale.h"
#include "project/project.h"
#include "project/project_files.h"

// The largest channel picks the branch and the hue sextant: h runs from 0 to below 360, s from 0
// to 100, and v stays on the 0 to 255 byte scale. Pure green (0, 255, 0) takes the second branch
// with d = 255, hue 0 / 255 + 2 = 2, so it gives 120, 100, 255.
void TAVChroma_rgbToHsv(int r, int g, int b, float *h, float *s, float *v) {
  int value, d;
  float hue;
  // Blue must beat both others strictly, so ties fall to green or red. In this branch and the next
  // the winner exceeds at least one other channel, so d cannot be 0; only the last branch meets
  // greys and has to guard its division.
  if (g < b && r < b) {
    value = b;
    d = b - std::min(r, g);
    hue = (float)(r - g) / d + 4;
  } else if (r < g) {
    value = g;
    d = g - std::min(r, b);
    hue = (float)(b - r) / d + 2;
  } else {
    value = r;
    d = r - std::min(g, b);
    hue = d ? (float)(g - b) / d : (float)(g - b);
  }
  // Black has no saturation to compute: this return comes before the division by value.
  if (value == 0) {
    *h = *s = *v = 0;
    return;
  }
  *s = (float)d / value * 100;
  hue *= 60;
  // Only the red branch goes negative, when blue exceeds green: (255, 0, 128) gives about -30,
  // stored as about 330.
  if (hue < 0) hue += 360;
  *h = hue;
  *v = (float)value;
}

// The inverse of TAVChroma_rgbToHsv, except that the channels come out as floats from 0 to 1. With
// hue 30, saturation 100 and value 255, sector is 0.5, so i = 0, f = 0.5, p = 0 and t = 0.5, which
// gives the orange (1, 0.5, 0).
void TAVChroma_hsvToRgb(const float hsv[3], float rgb[3]) {
  float v = hsv[2] / 255.0f, s = hsv[1] / 100.0f;
  if (hsv[2] <= 0) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  if (hsv[1] <= 0) {
    rgb[0] = rgb[1] = rgb[2] = v;
    return;
  }
  float sector = hsv[0] / 60.0f;
  int i = (int)std::floor(sector);
  float f = sector - i;
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // Each case places the largest channel v, the smallest p, and the one in between: t while it
  // rises through an even sector, q while it falls through an odd one. A hue outside 0 to below
  // 360 reaches the default, which reports it and yields a dark grey.
  switch (i) {
    case 0: rgb[0] = v; rgb[1] = t; rgb[2] = p; break;
    case 1: rgb[0] = q; rgb[1] = v; rgb[2] = p; break;
    case 2: rgb[0] = p; rgb[1] = v; rgb[2] = t; break;
    case 3: rgb[0] = p; rgb[1] = q; rgb[2] = v; break;
    case 4: rgb[0] = t; rgb[1] = p; rgb[2] = v; break;
    case 5: rgb[0] = v; rgb[1] = p; rgb[2] = q; break;
    default:
      fprintf(stderr, "i Value error in Pixel conversion, Value is %d\n", i);
      rgb[0] = rgb[1] = rgb[2] = 0.1f;
      break;
  }
}

// Stores the key as HSV, the form TAVChroma_keyBuffer compares in. The tolerances in chromaRange
// are kept, and no pixel changes until chromaKey runs.
void setKeyColor(TAVFrame *frame, int red, int green, int blue) {
  if (!frame) return;
  TAVChroma_rgbToHsv(red, green, blue, &frame->chromaColor[0], &frame->chromaColor[1],
                     &frame->chromaColor[2]);
}

// Works in two passes, since the mask filter needs the whole picture's matches before any pixel
// can be judged. The result goes into the alpha byte alone: 1 for keyed, 255 for kept. The colours
// survive, so keying again with another colour or range starts from the same picture.
void TAVChroma_keyBuffer(GWorldPtr world, const float color[3], const float range[6]) {
  if (!world || !world->baseAddr) return;
  const int w = TAV_getGWorldWidth(world), h = TAV_getGWorldHeight(world);
  const long rowBytes = world->rowBytes;
  // range holds a distance below and one above for hue, saturation and value in turn. A key hue of
  // 120 with distances 20 and 30 accepts hues between 100 and 150.
  const float hLo = color[0] - range[0], hHi = color[0] + range[1];
  const float sLo = color[1] - range[2], sHi = color[1] + range[3];
  const float vLo = color[2] - range[4], vHi = color[2] + range[5];
  TAVBinImage mask(w, h), scratch;
  TAV_lockGWorldPixels(world);
  for (int y = 0; y < h; ++y) {
    const unsigned char *p = world->baseAddr + y * rowBytes;
    uint64_t *bits = mask.row(y);
    for (int x = 0; x < w; ++x, p += 4) {
      float hue, sat, val;
      TAVChroma_rgbToHsv(p[1], p[2], p[3], &hue, &sat, &val);
      // The bounds are strict, so a component whose two distances are both 0 matches nothing and
      // the whole mask stays empty.
      if (vLo < val && val < vHi && sLo < sat && sat < sHi && hLo < hue && hue < hHi)
        bits[x >> 6] |= (uint64_t)1 << (x & 63);
    }
  }
  // Filtering the mask before it reaches the alpha drops lone matching pixels inside the subject
  // and fills pinholes in the backdrop.
  TAVBin_automedian(&mask, &scratch, 4);
  for (int y = 0; y < h; ++y) {
    unsigned char *p = world->baseAddr + y * rowBytes;
    const uint64_t *bits = mask.row(y);
    for (int x = 0; x < w; ++x, p += 4)
      if (p[0] != 0) p[0] = ((bits[x >> 6] >> (x & 63)) & 1) ? 1 : 255;
  }
  TAV_unlockGWorldPixels(world);
}

// Keys the edit buffer with the current frame's own colour and range. The texture is refreshed
// only if one exists already; none is created here.
void chromaKey(TAVDocument *document) {
  TAVFrame *frame = document->playback.currentFrame;
  GWorldPtr world = document->frameEdit.frameWorld;
  if (!frame || !world) return;
  TAVChroma_keyBuffer(world, frame->chromaColor, frame->chromaRange);
  if (document->frameEdit.frameTexture)
    TAV_glUpdateTextureFromGWorld(&document->frameEdit.frameWorld, document->frameEdit.frameTexture);
}

// compositeGworlds steps through every buffer with the frame's width, height and row bytes, so a
// buffer that differs in one of them would be read at wrong offsets.
static bool same_layout(GWorldPtr a, GWorldPtr b) {
  return a && b && a->rowBytes == b->rowBytes && TAV_getGWorldWidth(a) == TAV_getGWorldWidth(b) &&
         TAV_getGWorldHeight(a) == TAV_getGWorldHeight(b);
}

// Flattens up to three layers into the frame buffer. A drawn pixel wins, then the background or
// red shows where the frame is keyed, and elsewhere the frame's own colour stays. Nothing is
// blended: a drawing pixel with alpha 2 or more replaces the colour outright.
void compositeGworlds(TAVDocument *document) {
  GWorldPtr frameWorld = document->frameEdit.frameWorld;
  if (!frameWorld || !frameWorld->baseAddr) return;
  GWorldPtr drawing = document->frameEdit.drawingWorld;
  // A missing or mismatched drawing is left out, and the frame is still flattened. The background
  // needs the frame's image name as well, so a picture still loaded for another frame does not
  // show through one that names none.
  if (!same_layout(frameWorld, drawing)) drawing = nullptr;
  TAVFrame *frame = document->playback.currentFrame;
  GWorldPtr background =
      frame && frame->chromaImgName[0] && same_layout(frameWorld, document->chroma.background)
          ? document->chroma.background
          : nullptr;
  const int w = TAV_getGWorldWidth(frameWorld), h = TAV_getGWorldHeight(frameWorld);
  const long rowBytes = frameWorld->rowBytes;
  for (int y = 0; y < h; ++y) {
    unsigned char *f = frameWorld->baseAddr + y * rowBytes;
    const unsigned char *d = drawing ? drawing->baseAddr + y * rowBytes : nullptr;
    const unsigned char *b = background ? background->baseAddr + y * rowBytes : nullptr;
    for (int x = 0; x < w; ++x, f += 4) {
      int o = 4 * x;
      if (d && d[o] > 1) {
        std::memcpy(f + 1, d + o + 1, 3);
      } else if (f[0] < 2) {
        // Red also where a named background never loaded: the keyed area stays visible.
        if (b) std::memcpy(f + 1, b + o + 1, 3);
        else f[1] = 255, f[2] = 0, f[3] = 0;
      }
      // Every pixel ends opaque, which erases the keyed marks: a second call finds no keyed area
      // until TAVChroma_keyBuffer has run again.
      f[0] = 255;
    }
  }
}

// Clearing the texture number and the pointer matters because later code takes nonzero values as
// live and would delete or draw them again.
static void replace_picture(GWorldPtr *buffer, unsigned int *texture) {
  if (*texture) TAV_glDeleteTexture(*texture);
  *texture = 0;
  TAV_deleteGWorld(buffer);
  *buffer = nullptr;
}

// A picture of another shape than the frame fills it, as a backdrop should: scaled to cover
// the frame, its overhang cut off evenly on both sides, never stretched. The covering picture
// is at most four times the frame's side, so a very long strip is squeezed rather than blown
// up. 0 when decoded.
static int decode_covering(TAVCompressedImage *image, GWorldPtr background) {
  const int w = TAV_getGWorldWidth(background), h = TAV_getGWorldHeight(background);
  const int iw = image->description ? image->description->width : 0;
  const int ih = image->description ? image->description->height : 0;
  // Comparing cross products avoids rounding, and 64 bits keep large sizes from overflowing. A
  // 1920 x 1080 picture on a 640 x 480 frame gives a = 921600 and b = 691200, so it is wider.
  const int64_t a = (int64_t)iw * h, b = (int64_t)ih * w;  // a > b: the picture is wider
  if (iw <= 0 || ih <= 0 || a == b) return TAVCompressedImage_toGWorld(image, &background);
  int cw = w, ch = h;
  // Rounding up keeps the cover at least as large as the frame. In the same example 921600 / 1080
  // becomes 854 columns at the frame's 480 rows, and x0 below is 107.
  if (a > b) cw = (int)std::min<int64_t>((a + ih - 1) / ih, 4LL * w);
  else ch = (int)std::min<int64_t>((b + iw - 1) / iw, 4LL * h);
  GWorldPtr cover = nullptr;
  TAV_createGWorldWithSize(&cover, cw, ch);
  if (!cover) return 1;
  const int r = TAVCompressedImage_toGWorld(image, &cover);
  if (r == 0) {
    const int x0 = (cw - w) / 2, y0 = (ch - h) / 2;
    // Only one of x0 and y0 can be nonzero, since the other side of the cover equals the frame's.
    // Rows are copied singly because the two buffers have their own row bytes.
    for (int y = 0; y < h; ++y)
      memcpy(background->baseAddr + (long)y * background->rowBytes,
             cover->baseAddr + (long)(y + y0) * cover->rowBytes + 4L * x0, 4L * w);
  }
  TAV_deleteGWorld(&cover);
  return r;
}

// The background at w x h (filling it, see decode_covering) and its 128 x 128 thumbnail, made
// from the background so the preview shows what the frame gets; false (and nothing made) when
// either cannot be.
static bool decode_background(TAVCompressedImage *image, int w, int h, GWorldPtr *background, GWorldPtr *thumb) {
  *background = *thumb = nullptr;
  // Without a frame size no background is made, so the test below fails; loadImage relies on this
  // when it passes 0 x 0. On success the caller owns both buffers.
  if (w > 0 && h > 0) TAV_createGWorldWithSize(background, w, h);
  TAV_createGWorldWithSize(thumb, 128, 128);
  if (*background && *thumb && decode_covering(image, *background) == 0 &&
      TAV_scaleARGB((*background)->baseAddr, (*background)->rowBytes, w, h, (*thumb)->baseAddr,
                    (*thumb)->rowBytes, 128, 128) == 0)
    return true;
  TAV_deleteGWorld(background);
  TAV_deleteGWorld(thumb);
  *background = *thumb = nullptr;
  return false;
}

// The document's background pictures become these, their old textures gone.
static void install_background(TAVDocument *document, GWorldPtr background, GWorldPtr thumb) {
  // The old buffers must go before the new pointers are stored, or replace_picture would destroy
  // the new ones. Ownership passes to the document here, and both textures are left at 0 for the
  // caller to create.
  replace_picture(&document->chroma.background, &document->chroma.back_tex);
  replace_picture(&document->chroma.back_thumb, &document->chroma.thumb_tex);
  document->chroma.background = background;
  document->chroma.back_thumb = thumb;
}

// Returns 0 on success. With a document, both background pictures are made anew at the frame's
// size; without one, the file is decoded into the buffer the caller already has, which must exist.
int loadImage(const char *path, GWorldPtr *buffer, TAVDocument *document) {
  TAVCompressedImage image = {nullptr, nullptr};
  if (!path || TAVCompressedImage_fromFile(&image, path) != 0) {
    fprintf(stderr, "chroma image failed to load from %s \n", path ? path : "");
    return 1;
  }
  int failed = 0;
  if (document) {
    GWorldPtr frameWorld = document->frameEdit.frameWorld;
    GWorldPtr background = nullptr, thumb = nullptr;
    // Both are decoded before anything is replaced, so a damaged file leaves the old ones.
    failed = !decode_background(&image, frameWorld ? TAV_getGWorldWidth(frameWorld) : 0,
                                frameWorld ? TAV_getGWorldHeight(frameWorld) : 0, &background, &thumb);
    if (!failed) {
      install_background(document, background, thumb);
      // When buffer is one of the document's own two fields, install_background has just filled
      // it; any other buffer needs a decode of its own.
      if (buffer != &document->chroma.back_thumb && buffer != &document->chroma.background)
        failed = !buffer || TAVCompressedImage_toGWorld(&image, buffer) != 0;
    }
  } else {
    failed = !buffer || !*buffer || TAVCompressedImage_toGWorld(&image, buffer) != 0;
  }
  TAVCompressedImage_destroy(&image);
  if (failed) fprintf(stderr, "chroma image failed to load from %s \n", path);
  return failed;
}

// A nonzero recreate builds both buffers again at the current frame's size; 0 decodes into the
// existing ones. A frame without an image name leaves everything as it is.
void loadFrameChromaImgs(TAVDocument *document, TAVFrame *frame, int recreate) {
  if (!document->project || !frame || !frame->chromaImgName[0]) return;
  char rel[TAV_NAME_LEN + 8], path[1024];
  snprintf(rel, sizeof rel, "%s%c%s", "Data", '/', frame->chromaImgName);
  // The name comes from the project file: only a regular file inside the project is read.
  if (!TAVProjectFile_realPath(document->project->path, rel, path, sizeof path)) {
    fprintf(stderr, "chroma image failed to load from %s/%s \n", document->project->path, rel);
    return;
  }
  if (loadImage(path, &document->chroma.background, recreate ? document : nullptr) != 0) return;
  // After a recreate the texture number is already 0, so this deletion serves the path that reuses
  // the buffers.
  if (document->chroma.back_tex) TAV_glDeleteTexture(document->chroma.back_tex);
  TAV_glCreateTextureFromGWorld(&document->chroma.background, &document->chroma.back_tex);
  // Made anew, the thumbnail was decoded with the background: the file is read once.
  if (recreate || loadImage(path, &document->chroma.back_thumb, nullptr) == 0) {
    if (document->chroma.thumb_tex) TAV_glDeleteTexture(document->chroma.thumb_tex);
    TAV_glCreateTextureFromGWorld(&document->chroma.back_thumb, &document->chroma.thumb_tex);
  }
}

// The name of a file chosen directly in the project's Data folder (a regular file inside the
// project), or NULL.
static const char *name_in_data(const TAVProject *project, const char *path) {
  char prefix[1024];
  snprintf(prefix, sizeof prefix, "%s%c%s%c", project->path, '/', "Data", '/');
  size_t n = strlen(prefix);
  // The comparison is textual, so the same folder spelled another way gives NULL, and
  // setCurFrameBackgroundImg then saves a copy.
  if (strncmp(path, prefix, n) != 0) return nullptr;
  const char *rest = path + n;
  if (!TAV_isPlainFileName(rest) || strlen(rest) >= TAV_NAME_LEN) return nullptr;
  char rel[TAV_NAME_LEN + 8];
  snprintf(rel, sizeof rel, "Data/%s", rest);
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a regular
  // file.
  if (!TAVProjectFile_exists(project->path, rel) || lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
    return nullptr;
  // This points into path, so it is valid only as long as the caller's string.
  return rest;
}

// Returns 0 when written. JPEG stores no alpha, so keying marks in the buffer do not reach the
// file.
int TAV_saveGWorldInProject(const char *projectFolder, const char *relPath, GWorldPtr world) {
  if (!world || !world->baseAddr) return 1;
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  if (TAV_encodeARGBToJPEG(world->baseAddr, world->rowBytes, TAV_getGWorldWidth(world),
                           TAV_getGWorldHeight(world), 90, &jpeg, &size) != 0)
    return 1;
  int r = TAVProjectFile_replace(projectFolder, relPath, jpeg, size, TAV_REPLACE_SYNC);
  TAV_freeJPEG(jpeg);
  return r;
}

// Everything that can fail comes first: decoding, naming, saving. The frame's name and the
// document's pictures change only after that, so each early return must free the two new buffers
// and leaves the old background in use.
void setCurFrameBackgroundImg(TAVDocument *document, const char *path) {
  TAVProject *project = document->project;
  TAVFrame *frame = document->playback.currentFrame;
  GWorldPtr frameWorld = document->frameEdit.frameWorld;
  if (!project || !frame || !frameWorld || !path) return;
  const int w = TAV_getGWorldWidth(frameWorld), h = TAV_getGWorldHeight(frameWorld);

  TAVCompressedImage image = {nullptr, nullptr};
  if (TAVCompressedImage_fromFile(&image, path) != 0) return;
  GWorldPtr background = nullptr, thumb = nullptr;
  // Both pictures are decoded before the old ones go, so a file that does not decode
  // changes nothing.
  bool ok = decode_background(&image, w, h, &background, &thumb);
  TAVCompressedImage_destroy(&image);
  if (!ok) return;

  // Larger than the frame's field on purpose: the length test below can then see a name that is
  // too long, where a tighter buffer would have cut it silently.
  char name[TAV_NAME_LEN + 32];
  if (const char *inData = name_in_data(project, path)) {
    snprintf(name, sizeof name, "%s", inData);
  } else {
    long long now = (long long)time(nullptr);
    char copy[TAV_NAME_LEN + 40];
    snprintf(name, sizeof name, "ck_%lld_%s", now, frame->origFileName);
    if (strlen(name) >= TAV_NAME_LEN) {  // would not fit the frame's name field
      TAV_deleteGWorld(&background);
      TAV_deleteGWorld(&thumb);
      return;
    }
    snprintf(copy, sizeof copy, "%s%c%s", "Data", '/', name);
    // What is saved is the background already cropped to the frame, not the chosen file. A file
    // already in Data is referred to by name instead.
    if (TAV_saveGWorldInProject(project->path, copy, background) != 0) {
      fprintf(stderr, "chroma: cannot write %s/%s\n", project->path, copy);
      TAV_deleteGWorld(&background);
      TAV_deleteGWorld(&thumb);
      return;
    }
  }
  snprintf(frame->chromaImgName, sizeof frame->chromaImgName, "%s", name);

  install_background(document, background, thumb);
  // install_background has deleted the previous textures, so these calls start from 0 and leak
  // none.
  TAV_glCreateTextureFromGWorld(&document->chroma.background, &document->chroma.back_tex);
  TAV_glCreateTextureFromGWorld(&document->chroma.back_thumb, &document->chroma.thumb_tex);
  document->chroma.enabled = 1;
  project->modified = 1;
}

void TAVDocument_setChromaBkgdImg(TAVDocument *document, const char *path) {
  setCurFrameBackgroundImg(document, path);
}

// ---- pixel helpers ----

static inline long offset_of(long rowBytes, int x, int y) {
  // With 2560 row bytes, x = 3 and y = 2 give 5120 + 12 = 5132. Nothing checks the buffer's
  // limits, and the casts turn -1 into 65535, so callers must pass coordinates inside the picture.
  return (long)(uint16_t)y * rowBytes + 4L * (uint16_t)x;
}

void getPixel(const unsigned char *pixels, long rowBytes, int x, int y, int *red, int *green, int *blue) {
  const unsigned char *p = pixels + offset_of(rowBytes, x, y);
  *red = p[1];
  *green = p[2];
  *blue = p[3];
}

// Leaves the alpha byte, and with it the keying mark, as it was. Values are cut to their low 8
// bits, so 256 becomes 0.
void setPixel(unsigned char *pixels, long rowBytes, int x, int y, int red, int green, int blue) {
  unsigned char *p = pixels + offset_of(rowBytes, x, y);
  p[1] = (unsigned char)red;
  p[2] = (unsigned char)green;
  p[3] = (unsigned char)blue;
}

int getPixelAlpha(const unsigned char *pixels, long rowBytes, int x, int y) {
  return pixels[offset_of(rowBytes, x, y)];
}

void setPixelAlpha(unsigned char *pixels, long rowBytes, int x, int y, int alpha) {
  pixels[offset_of(rowBytes, x, y)] = (unsigned char)alpha;
}

void setRectOpacity(GWorldPtr buffer, int x0, int y0, int width, int height, int alpha) {
  if (!buffer || !buffer->baseAddr) return;
  // The far edges are computed before x0 and y0 are clamped, since they depend on the original
  // corner: x0 = -10 with width 30 ends at column 20, not 30. A rectangle wholly outside leaves a
  // loop with nothing to do.
  int x1 = std::min(x0 + width, TAV_getGWorldWidth(buffer));
  int y1 = std::min(y0 + height, TAV_getGWorldHeight(buffer));
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  TAV_lockGWorldPixels(buffer);
  for (int y = y0; y < y1; ++y) {
    unsigned char *p = buffer->baseAddr + offset_of(buffer->rowBytes, x0, y);
    for (int x = x0; x < x1; ++x, p += 4) *p = (unsigned char)alpha;
  }
  TAV_unlockGWorldPixels(buffer);
}

// The pixel width is passed apart from the row bytes, so padding at a row's end takes no part in
// the mirroring.
void reflectImageHor(long rowBytes, int rows, int width, unsigned char *pixels) {
  TAV_reflectPixels(pixels, rowBytes, width, rows, 1, 0);
}

// Takes no pixel width: rows change places whole, so the width is derived from the row bytes, 4 to
// a pixel.
void reflectImageVert(long rowBytes, int rows, unsigned char *pixels) {
  TAV_reflectPixels(pixels, rowBytes, (int)(rowBytes / 4), rows, 0, 1);
}

// Like TAVChroma_flip, this changes only the buffer; a texture made from it has to be updated by
// the caller.
void TAVChroma_mirror(GWorldPtr world) {
  if (world) reflectImageHor(world->rowBytes, TAV_getGWorldHeight(world), TAV_getGWorldWidth(world), world->baseAddr);
}

void TAVChroma_flip(GWorldPtr world) {
  if (world) reflectImageVert(world->rowBytes, TAV_getGWorldHeight(world), world->baseAddr);
}
