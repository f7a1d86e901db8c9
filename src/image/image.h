// Pictures in the studio: compressed image files, pixel buffers and rectangle textures.
//
// Four forms of one picture and the conversions between them: a file on disk, its bytes in
// memory (TAVCompressedImage), a pixel buffer the program's own pixel code works on (GWorld),
// and an OpenGL rectangle texture. A flat set of functions with no state of their own; callers
// own what they create. The texture functions need the GL context, so the main thread; the
// others share no state and may run on worker threads, each on its own buffers.
//
// Pixel buffer layout, relied on by every piece of pixel code in the studio:
//   - 32 bits per pixel, bytes in memory: alpha, red, green, blue (straight alpha).
//   - Row 0 is the top row of the picture.
//   - Pixel (x, y) starts at base + y * rowBytes + 4 * x. rowBytes is the buffer's own stride
//     and is always larger than 4 * width (rows carry at least 16 bytes of padding), so never
//     compute it from the width.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t OSType;  // four-character code, first character in the high byte

#define TAV_FOURCC(a, b, c, d) \
  ((OSType)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

// Codec types found in TAVImageDescription.cType.
#define TAV_CODEC_JPEG TAV_FOURCC('j', 'p', 'e', 'g')
#define TAV_CODEC_PNG TAV_FOURCC('p', 'n', 'g', ' ')
#define TAV_CODEC_BMP TAV_FOURCC('W', 'R', 'L', 'E')
#define TAV_CODEC_TIFF TAV_FOURCC('t', 'i', 'f', 'f')
#define TAV_CODEC_GIF TAV_FOURCC('g', 'i', 'f', ' ')
#define TAV_CODEC_WEBP TAV_FOURCC('w', 'e', 'b', 'p')

// The only pixel format the studio uses: 32-bit, bytes A, R, G, B.
#define TAV_PIXEL_FORMAT_32ARGB 32

// Largest width or height a buffer or an image description can hold (signed 16-bit fields).
#define TAV_IMAGE_MAX_DIMENSION 32767
// Largest pixel memory one buffer may take; bigger requests are refused, not attempted.
#define TAV_GWORLD_MAX_BYTES (512L * 1024 * 1024)

// Bounds of a pixel buffer: top = left = 0, width = right - left, height = bottom - top.
typedef struct TAVPixRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
} TAVPixRect;

// An offscreen pixel buffer. Read its fields through the accessors below.
typedef struct GWorld {
  TAVPixRect bounds;        // size of the picture, fixed at creation
  int pixelFormat;          // TAV_PIXEL_FORMAT_32ARGB
  long rowBytes;            // distance between the starts of two rows, padding included
  unsigned char *baseAddr;  // row 0, the top row; contents undefined until written
  int lockCount;            // pins held by code addressing the memory directly
} GWorld;
typedef GWorld *GWorldPtr;

static inline int TAV_getGWorldWidth(const GWorld *g) { return g->bounds.right - g->bounds.left; }
static inline int TAV_getGWorldHeight(const GWorld *g) { return g->bounds.bottom - g->bounds.top; }
static inline long TAV_getGWorldRowBytes(const GWorld *g) { return g->rowBytes; }
static inline unsigned char *TAV_getGWorldBaseAddr(const GWorld *g) { return g->baseAddr; }

// Pin and unpin the pixel memory while addressing it directly. The memory never moves in this
// implementation; the count is kept so that unbalanced use shows up in a debugger.
int TAV_lockGWorldPixels(GWorldPtr gworld);  // 1 on success
void TAV_unlockGWorldPixels(GWorldPtr gworld);

// What the importer reports about a compressed image.
typedef struct TAVImageDescription {
  int32_t idSize;    // size of this record in bytes
  OSType cType;      // codec: TAV_CODEC_JPEG, TAV_CODEC_PNG, ...
  int16_t width;     // pixels
  int16_t height;    // pixels
  int16_t depth;     // 24 for opaque images, 32 when the image carries alpha
  int32_t dataSize;  // bytes of compressed data in TAVCompressedImage.data
  char name[32];     // codec name for messages, e.g. "JPEG"
} TAVImageDescription;

// A compressed image in memory: the file's bytes exactly as stored, and their description.
// The record itself is allocated and freed by the caller; its two blocks belong to it.
typedef struct TAVCompressedImage {
  unsigned char *data;               // description->dataSize bytes
  TAVImageDescription *description;  // width, height and codec of data
} TAVCompressedImage;

// A resolved reference to an existing file.
typedef struct TAVDataRefRecord *TAVDataRef;
#define TAV_DATAREF_TYPE_FILE TAV_FOURCC('f', 'i', 'l', 'e')

// Turns a UTF-8 path of an existing file into a data reference (absolute, symlinks resolved).
// 1 on success, 0 on failure. Dispose of it with TAVDataRef_dispose.
int TAVQTDataRefFromNativePath(const char *path, TAVDataRef *dataRef, OSType *dataRefType);
const char *TAVDataRef_path(TAVDataRef dataRef);
void TAVDataRef_dispose(TAVDataRef dataRef);  // accepts NULL

// Fills the record with the bytes and the description of the image file at path. Nothing is
// decoded. 0 on success, 1 on failure (then both fields are NULL and nothing stays allocated).
int TAVCompressedImage_fromFile(TAVCompressedImage *image, const char *path);

// Decodes the image into the whole buffer, stretching each axis independently to fill it.
// Every pixel is written, alpha included (255 for images without alpha). Large reductions use
// the JPEG decoder's own scaling, so a thumbnail never decodes the full picture.
// 0 on success, 1 on failure (one line on the standard error stream). A failure found before
// decoding starts (no data, unknown codec, unreadable header) leaves the buffer as it was. A
// truncated JPEG decodes what it holds, the rest grey, and counts as success.
int TAVCompressedImage_toGWorld(TAVCompressedImage *image, GWorldPtr *gworld);

// Frees data and description and sets them to NULL; not the record itself.
void TAVCompressedImage_destroy(TAVCompressedImage *image);

// Creates a width x height buffer. On failure (sizes out of range, too much memory) prints
// "TAV_createGworldWithSize: Could not create GWorld\n" and leaves *gworld as it was.
void TAV_createGWorldWithSize(GWorldPtr *gworld, int width, int height);

// Creates a buffer at the image file's own size and decodes the file into it.
// 1 on success, 0 on failure (*gworld is then left as it was).
int TAV_createGWorldFromFile(const char *path, GWorldPtr *gworld);

// Writes the buffer as a JPEG file (quality 90). The file is replaced only once the whole new
// file is on disk, so a failure never leaves a truncated or empty file behind.
// 0 on success, 1 on failure.
int TAV_saveGWorldToFile(GWorldPtr *gworld, const char *path);
// The same for a file that is usually new (a captured frame): it is in place, whole, when this
// returns, but the wait until it is on disk happens on a background thread, so a busy disk
// does not hold up the caller. An existing file is replaced as TAV_saveGWorldToFile does.
int TAV_saveGWorldToNewFile(GWorldPtr *gworld, const char *path);
// Waits until every file written by TAV_saveGWorldToNewFile so far is on disk; anything that
// refers to those files durably (the project file) calls this first. 0 when all of them made
// it since the last call, 1 when any could not be synced.
int TAV_syncDeferredWrites(void);

// Memory-level JPEG work for code that keeps its own pixel memory. All of these may run on
// any thread at once: each thread keeps its own TurboJPEG handles.

// Largest picture, in pixels, that a JPEG decode agrees to produce before any resampling.
#define TAV_JPEG_MAX_DECODE_PIXELS (400LL * 1000 * 1000)

// Width and height from a JPEG header (any size, not limited to 16 bits). 0 on success, 1 when
// the bytes are not a JPEG whose header reads.
int TAV_jpegPictureSize(const unsigned char *data, size_t size, int *width, int *height);

// Decodes a JPEG into a caller's A,R,G,B block of width x height pixels whose rows are rowBytes
// apart (4 * width is allowed here), stretching each axis on its own, with the decoder's own
// scaling first for large reductions. CMYK files go through the media layer's decoder. A
// truncated file decodes what it holds and counts as success. 0 on success, 1 on failure.
int TAV_decodeJPEGToARGB(const unsigned char *data, size_t size, unsigned char *dst,
                         long rowBytes, int width, int height);
// The same, and *damaged (when not NULL) tells whether the decoder met damaged or missing data
// on the way (1) or decoded the file whole (0): a picture only partly there is shown, never
// written back as if it were the picture.
int TAV_decodeJPEGToARGBChecked(const unsigned char *data, size_t size, unsigned char *dst,
                                long rowBytes, int width, int height, int *damaged);

// Encodes an A,R,G,B block as a JPEG (4:2:0). *jpeg is then owned by the caller and freed with
// TAV_freeJPEG. 0 on success, 1 on failure (*jpeg stays NULL).
int TAV_encodeARGBToJPEG(const unsigned char *argb, long rowBytes, int width, int height,
                         int quality, unsigned char **jpeg, unsigned long *jpegSize);
void TAV_freeJPEG(unsigned char *jpeg);  // accepts NULL

// Replaces the file at path with bytes: written to a new file in the same folder, then renamed
// over it, so a reader sees the old file or the whole new one. The folder must exist; a link is
// followed and its target replaced; an existing file keeps its permissions. Fails when path
// names something other than a regular file. 0 on success, 1 on failure (nothing left behind).
int TAV_writeFileReplacing(const char *path, const unsigned char *bytes, size_t size);

// Frees the buffer. Accepts a NULL variable or a NULL buffer. The variable is not cleared.
void TAV_deleteGWorld(GWorldPtr *gworld);

// Copies the first rowCount rows of src into dst as one block. Both buffers must have the
// same size and row layout; a mismatch is reported and nothing is copied.
void copyGworlds(GWorldPtr *src, GWorldPtr *dst, int rowCount);

// Reflects 4-byte pixels in place: mirror reverses pixels 0..width - 1 of every row, flip
// reverses the order of the rows (their first width pixels; padding is left alone).
void TAV_reflectPixels(unsigned char *pixels, long rowBytes, int width, int rows, int mirror, int flip);

// Textures. pixelType is GL_UNSIGNED_INT_8_8_8_8 for A,R,G,B pixel memory; rowBytes gives the
// unpack row length (rowBytes / 4 pixels), so padded rows upload without a copy. The GL pixel
// store state is restored afterwards. Both return 1. Without a buffer no texture is made
// (*texture = 0) and no update happens.
int TAV_glCreateTextureFromGWorld(GWorldPtr *gworld, unsigned int *texture);
int TAV_glCreateTextureFromPixmap(unsigned int *texture, const void *pixels, unsigned int pixelType,
                                  long dataSize, long rowBytes, int width, int height);
// Replace texture contents in place (no reallocation) and flush.
int TAV_glUpdateTextureFromGWorld(GWorldPtr *gworld, unsigned int texture);
int TAV_glUpdateTextureFromPixmap(unsigned int texture, const void *pixels, unsigned int pixelType,
                                  long rowBytes, int x, int y, int width, int height);
void TAV_glDeleteTexture(unsigned int texture);  // 0 is ignored
// A number that changes whenever the texture is made, filled, updated or deleted through the
// routines above, so a picture drawn from it can be known to be still the same. 0 for a
// name they never handled: its contents cannot be vouched for.
unsigned long long TAV_glTextureVersion(unsigned int texture);
// How many times textures were made, written or deleted so far: with live 0 the ordinary
// ones, with live 1 those marked live. Drawing compares these with what it drew last.
unsigned long long TAV_glTextureChanges(int live);
// From now on the texture's changes count as live (a camera picture that only its own view
// shows); deleting it ends that.
void TAV_glMarkTextureLive(unsigned int texture);
