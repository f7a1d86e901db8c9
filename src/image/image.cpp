// Pictures in the studio: reading image files into memory, decoding them into pixel buffers,
// writing buffers as JPEG files, and turning buffers into rectangle textures.
//
// JPEG goes through TurboJPEG (with its DCT scaling for small targets); every other still
// format goes through the media layer's FFmpeg decoder. Failures print one fixed line to the
// standard error stream and return; nothing here talks to the user.
#define GL_GLEXT_PROTOTYPES 1
#include "image/image.h"
#include "project/project_files.h"

#include "image/image_scale.h"
#include "media/still_image.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Pixel buffers

struct TAVDataRefRecord {
  char *path;  // absolute, symlinks resolved
};

// Rows get at least 16 bytes of slack and start on 16-byte boundaries: SIMD-friendly, and any
// code that wrongly takes 4 x width as the stride goes visibly wrong at once.
static long row_bytes_for(int width) { return ((long)width * 4 + 16 + 15) & ~15L; }

static GWorldPtr new_gworld(int width, int height) {
  if (width <= 0 || height <= 0 || width > TAV_IMAGE_MAX_DIMENSION ||
      height > TAV_IMAGE_MAX_DIMENSION)
    return nullptr;
  long rowBytes = row_bytes_for(width);
  if ((double)rowBytes * height > (double)TAV_GWORLD_MAX_BYTES) return nullptr;
  void *mem = nullptr;
  if (posix_memalign(&mem, 64, (size_t)rowBytes * height) != 0) return nullptr;
  // Callers may not rely on it, but a cleared buffer keeps pictures and tests repeatable.
  memset(mem, 0, (size_t)rowBytes * height);
  GWorldPtr g = (GWorldPtr)calloc(1, sizeof(GWorld));
  if (!g) {
    free(mem);
    return nullptr;
  }
  g->bounds.top = 0;
  g->bounds.left = 0;
  g->bounds.bottom = (int16_t)height;
  g->bounds.right = (int16_t)width;
  g->pixelFormat = TAV_PIXEL_FORMAT_32ARGB;
  g->rowBytes = rowBytes;
  g->baseAddr = (unsigned char *)mem;
  return g;
}

static void free_gworld(GWorldPtr g) {
  if (!g) return;
  free(g->baseAddr);
  free(g);
}

int TAV_lockGWorldPixels(GWorldPtr gworld) {
  if (!gworld || !gworld->baseAddr) return 0;
  gworld->lockCount++;
  return 1;
}

void TAV_unlockGWorldPixels(GWorldPtr gworld) {
  if (gworld && gworld->lockCount > 0) gworld->lockCount--;
}

void TAV_createGWorldWithSize(GWorldPtr *gworld, int width, int height) {
  GWorldPtr g = new_gworld(width, height);
  if (!g) {
    fprintf(stderr, "TAV_createGworldWithSize: Could not create GWorld\n");
    return;
  }
  if (gworld) *gworld = g;
  else free_gworld(g);
}

void TAV_deleteGWorld(GWorldPtr *gworld) {
  if (!gworld || !*gworld) return;
  (*gworld)->lockCount = 0;
  free_gworld(*gworld);
}

void copyGworlds(GWorldPtr *src, GWorldPtr *dst, int rowCount) {
  if (!src || !dst || !*src || !*dst) return;
  GWorldPtr s = *src, d = *dst;
  // One block copy is only right when both buffers lay their rows out alike; anything else
  // would run past the end of the smaller one.
  if (s->rowBytes != d->rowBytes || TAV_getGWorldHeight(s) != TAV_getGWorldHeight(d) ||
      TAV_getGWorldWidth(s) != TAV_getGWorldWidth(d)) {
    fprintf(stderr, "copyGworlds: buffers differ in size or row layout\n");
    return;
  }
  if (rowCount <= 0) return;
  if (rowCount > TAV_getGWorldHeight(s)) rowCount = TAV_getGWorldHeight(s);
  memcpy(d->baseAddr, s->baseAddr, (size_t)rowCount * s->rowBytes);
}

void TAV_reflectPixels(unsigned char *pixels, long rowBytes, int width, int rows, int mirror, int flip) {
  if (!pixels || width <= 0 || rows <= 0 || width > rowBytes / 4) return;
  if (mirror)
    for (int y = 0; y < rows; ++y) {
      uint32_t *row = (uint32_t *)(pixels + (long)y * rowBytes);
      std::reverse(row, row + width);
    }
  if (flip)
    for (int a = 0, b = rows - 1; a < b; ++a, --b)
      std::swap_ranges(pixels + (long)a * rowBytes, pixels + (long)a * rowBytes + 4L * width,
                       pixels + (long)b * rowBytes);
}

// ---------------------------------------------------------------------------------------------
// Data references

int TAVQTDataRefFromNativePath(const char *path, TAVDataRef *dataRef, OSType *dataRefType) {
  if (!path || !*path || !dataRef) return 0;
  char *resolved = realpath(path, nullptr);
  if (!resolved) return 0;
  TAVDataRef ref = (TAVDataRef)malloc(sizeof(TAVDataRefRecord));
  if (!ref) {
    free(resolved);
    return 0;
  }
  ref->path = resolved;
  *dataRef = ref;
  if (dataRefType) *dataRefType = TAV_DATAREF_TYPE_FILE;
  return 1;
}

const char *TAVDataRef_path(TAVDataRef dataRef) { return dataRef ? dataRef->path : nullptr; }

void TAVDataRef_dispose(TAVDataRef dataRef) {
  if (!dataRef) return;
  free(dataRef->path);
  free(dataRef);
}

// ---------------------------------------------------------------------------------------------
// Compressed images

enum LoadFailure {
  LOAD_OK = 0,
  LOAD_NO_DATAREF,      // the path names no file
  LOAD_NO_IMPORTER,     // not a picture we can read
  LOAD_NO_DESCRIPTION,  // looks like a picture, but its header does not read
  LOAD_NO_SIZE,         // its size cannot be learnt or is too large
  LOAD_READ_ERROR       // reading the bytes failed
};

// One TurboJPEG handle of each kind per thread: thumbnails and imports decode on worker
// threads, and a handle is costly to make for every picture.
namespace {
struct TjHandle {
  tjhandle h = nullptr;
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};
tjhandle thread_decompressor() {
  thread_local TjHandle d;
  if (!d.h) d.h = tjInitDecompress();
  return d.h;
}
tjhandle thread_compressor() {
  thread_local TjHandle c;
  if (!c.h) c.h = tjInitCompress();
  return c.h;
}
}  // namespace

static int is_jpeg(const unsigned char *b, size_t n) {
  return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// Fills desc from the bytes. 1 on success.
static int describe(const unsigned char *data, size_t size, TAVImageDescription *desc) {
  int width = 0, height = 0, alpha = 0;
  OSType codec = 0;
  const char *name = "";
  if (is_jpeg(data, size)) {
    if (TAV_jpegPictureSize(data, size, &width, &height) != 0) return 0;
    codec = TAV_CODEC_JPEG;
    name = "JPEG";
  } else {
    STILLIMAGE_Info info;
    if (STILLIMAGE_probe(data, size, &info) != 0) return 0;
    width = info.width;
    height = info.height;
    alpha = info.hasAlpha;
    switch (info.format) {
      case STILLIMAGE_PNG: codec = TAV_CODEC_PNG; break;
      case STILLIMAGE_BMP: codec = TAV_CODEC_BMP; break;
      case STILLIMAGE_TIFF: codec = TAV_CODEC_TIFF; break;
      case STILLIMAGE_GIF: codec = TAV_CODEC_GIF; break;
      case STILLIMAGE_WEBP: codec = TAV_CODEC_WEBP; break;
      default: return 0;
    }
    name = STILLIMAGE_formatName(info.format);
  }
  // The description holds 16-bit sizes; a larger picture cannot be described truthfully.
  if (width <= 0 || height <= 0 || width > TAV_IMAGE_MAX_DIMENSION ||
      height > TAV_IMAGE_MAX_DIMENSION)
    return 0;
  memset(desc, 0, sizeof(*desc));
  desc->idSize = (int32_t)sizeof(*desc);
  desc->cType = codec;
  desc->width = (int16_t)width;
  desc->height = (int16_t)height;
  desc->depth = alpha ? 32 : 24;
  desc->dataSize = (int32_t)size;
  snprintf(desc->name, sizeof(desc->name), "%s", name);
  return 1;
}

// Reads the file at path into image. On failure nothing stays allocated, and *readError holds
// the error code of a failed read.
static LoadFailure load_file(TAVCompressedImage *image, const char *path, long *readError) {
  image->data = nullptr;
  image->description = nullptr;
  TAVDataRef ref = nullptr;
  OSType refType = 0;
  if (!TAVQTDataRefFromNativePath(path, &ref, &refType)) return LOAD_NO_DATAREF;
  int fd = open(TAVDataRef_path(ref), O_RDONLY | O_CLOEXEC);
  TAVDataRef_dispose(ref);
  if (fd < 0) return LOAD_NO_IMPORTER;

  LoadFailure result = LOAD_OK;
  unsigned char head[STILLIMAGE_SNIFF_BYTES];
  ssize_t got = 0;
  struct stat st;
  unsigned char *data = nullptr;
  TAVImageDescription *desc = nullptr;
  size_t size = 0, done = 0;

  // Decide on the format from the first bytes before allocating anything.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = LOAD_NO_IMPORTER;
    goto out;
  }
  got = pread(fd, head, sizeof(head), 0);
  if (got <= 0 || (!is_jpeg(head, (size_t)got) &&
                   STILLIMAGE_sniff(head, (size_t)got) == STILLIMAGE_UNKNOWN)) {
    result = LOAD_NO_IMPORTER;
    goto out;
  }
  if (st.st_size <= 0 || st.st_size > INT32_MAX) {
    result = LOAD_NO_SIZE;
    goto out;
  }
  size = (size_t)st.st_size;
  data = (unsigned char *)malloc(size);
  if (!data) {
    *readError = ENOMEM;
    result = LOAD_READ_ERROR;
    goto out;
  }
  while (done < size) {
    ssize_t n = pread(fd, data + done, size - done, (off_t)done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *readError = n < 0 ? errno : -1;  // -1: the file got shorter while being read
      result = LOAD_READ_ERROR;
      goto out;
    }
    done += (size_t)n;
  }
  desc = (TAVImageDescription *)malloc(sizeof(TAVImageDescription));
  if (!desc || !describe(data, size, desc)) {
    result = LOAD_NO_DESCRIPTION;
    goto out;
  }
  image->data = data;
  image->description = desc;
  data = nullptr;
  desc = nullptr;
out:
  free(data);
  free(desc);
  close(fd);
  return result;
}

int TAVCompressedImage_fromFile(TAVCompressedImage *image, const char *path) {
  if (!image) return 1;
  long readError = 0;
  switch (load_file(image, path, &readError)) {
    case LOAD_OK: return 0;
    case LOAD_NO_DATAREF: fprintf(stderr, "Could not grab a data ref\n"); break;
    case LOAD_NO_IMPORTER: fprintf(stderr, "Could not find an appropriate importer\n"); break;
    case LOAD_NO_DESCRIPTION: fprintf(stderr, "Could not grab image description\n"); break;
    case LOAD_NO_SIZE: fprintf(stderr, "Could not get offset and size\n"); break;
    case LOAD_READ_ERROR: fprintf(stderr, "Error reading image data %ld\n", readError); break;
  }
  return 1;
}

void TAVCompressedImage_destroy(TAVCompressedImage *image) {
  if (!image) return;
  free(image->data);
  free(image->description);
  image->data = nullptr;
  image->description = nullptr;
}

// Picks the smallest DCT scaling that still gives at least the target size on both axes, so
// the resampler only ever has to shrink by less than 2 (or enlarge). Never enlarges in the
// DCT: our resampler does that as well and costs less.
static tjscalingfactor pick_scaling(int width, int height, int targetW, int targetH) {
  tjscalingfactor best = {1, 1};
  int n = 0;
  tjscalingfactor *sf = tjGetScalingFactors(&n);
  long bestArea = (long)width * height;
  for (int i = 0; sf && i < n; i++) {
    if (sf[i].num > sf[i].denom) continue;
    int w = TJSCALED(width, sf[i]), h = TJSCALED(height, sf[i]);
    if (w >= targetW && h >= targetH && (long)w * h < bestArea) {
      best = sf[i];
      bestArea = (long)w * h;
    }
  }
  return best;
}

int TAV_jpegPictureSize(const unsigned char *data, size_t size, int *width, int *height) {
  if (!data || size < 4 || size > ULONG_MAX || !width || !height) return 1;
  tjhandle tj = thread_decompressor();
  if (!tj) return 1;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, data, (unsigned long)size, &w, &h, &subsamp, &colorspace) != 0 ||
      w <= 0 || h <= 0)
    return 1;
  *width = w;
  *height = h;
  return 0;
}

// A JPEG cut short decodes what it holds (the rest comes out grey) and counts as success, the
// way viewers show a partly written file.
int TAV_decodeJPEGToARGB(const unsigned char *data, size_t size, unsigned char *dst,
                         long rowBytes, int targetW, int targetH) {
  return TAV_decodeJPEGToARGBChecked(data, size, dst, rowBytes, targetW, targetH, nullptr);
}

int TAV_decodeJPEGToARGBChecked(const unsigned char *data, size_t size, unsigned char *dst,
                                long rowBytes, int targetW, int targetH, int *damaged) {
  if (damaged) *damaged = 0;
  if (!data || !dst || targetW <= 0 || targetH <= 0 || rowBytes < (long)targetW * 4 ||
      size > ULONG_MAX)
    return 1;
  tjhandle tj = thread_decompressor();
  if (!tj) return 1;
  int width = 0, height = 0, subsamp = 0, colorspace = 0, result = 1;
  if (tjDecompressHeader3(tj, data, (unsigned long)size, &width, &height, &subsamp,
                          &colorspace) != 0)
    return 1;
  tjscalingfactor sf = pick_scaling(width, height, targetW, targetH);
  int sw = TJSCALED(width, sf), sh = TJSCALED(height, sf);
  if ((long long)sw * sh > TAV_JPEG_MAX_DECODE_PIXELS) {
    fprintf(stderr, "image: JPEG of %dx%d is too large to decode\n", width, height);
    return 1;
  }
  unsigned char *tmp = nullptr;
  unsigned char *out = dst;
  long pitch = rowBytes;
  if (sw != targetW || sh != targetH) {
    pitch = (long)sw * 4;
    tmp = (unsigned char *)malloc((size_t)pitch * sh);
    out = tmp;
  }
  if (out) {
    int r = tjDecompress2(tj, data, (unsigned long)size, out, sw, (int)pitch, sh, TJPF_ARGB, 0);
    if (r == 0 || tjGetErrorCode(tj) == TJERR_WARNING) {
      if (r != 0) {
        fprintf(stderr, "image: JPEG damaged (%s)\n", tjGetErrorStr2(tj));
        if (damaged) *damaged = 1;
      }
      result = tmp ? TAV_scaleARGB(tmp, pitch, sw, sh, dst, rowBytes, targetW, targetH) : 0;
    } else if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
      // TurboJPEG gives such files only as CMYK; FFmpeg's decoder turns them into RGB.
      result = STILLIMAGE_decodeARGB(data, size, dst, rowBytes, targetW, targetH);
    } else {
      fprintf(stderr, "image: JPEG does not decode (%s)\n", tjGetErrorStr2(tj));
    }
  }
  free(tmp);
  return result;
}

static int decode_jpeg(const unsigned char *data, size_t size, GWorldPtr g) {
  return TAV_decodeJPEGToARGB(data, size, g->baseAddr, g->rowBytes, TAV_getGWorldWidth(g),
                              TAV_getGWorldHeight(g));
}

static int decode_into(const TAVCompressedImage *image, GWorldPtr g) {
  if (!image || !image->data || !image->description || !g || !g->baseAddr) return 1;
  size_t size = (size_t)image->description->dataSize;
  if (image->description->cType == TAV_CODEC_JPEG) return decode_jpeg(image->data, size, g);
  return STILLIMAGE_decodeARGB(image->data, size, g->baseAddr, g->rowBytes,
                               TAV_getGWorldWidth(g), TAV_getGWorldHeight(g));
}

int TAVCompressedImage_toGWorld(TAVCompressedImage *image, GWorldPtr *gworld) {
  if (!gworld || !*gworld) return 1;
  TAV_lockGWorldPixels(*gworld);
  int r = decode_into(image, *gworld);
  TAV_unlockGWorldPixels(*gworld);
  if (r) fprintf(stderr, "TAVCompressedImage_toGWorld: Could not decode image\n");
  return r;
}

int TAV_createGWorldFromFile(const char *path, GWorldPtr *gworld) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    fprintf(stderr, "File does not exist\n");
    return 0;
  }
  TAVCompressedImage image;
  long readError = 0;
  switch (load_file(&image, path, &readError)) {
    case LOAD_OK: break;
    case LOAD_NO_DATAREF: fprintf(stderr, "File does not exist\n"); return 0;
    case LOAD_NO_IMPORTER: fprintf(stderr, "Could not find an appropriate importer\n"); return 0;
    case LOAD_NO_DESCRIPTION:
    case LOAD_NO_SIZE:
    case LOAD_READ_ERROR: fprintf(stderr, "Could not find bounds\n"); return 0;
  }
  GWorldPtr g = new_gworld(image.description->width, image.description->height);
  int ok = 0;
  if (!g) {
    fprintf(stderr, "Could not create GWorld\n");
  } else if (!TAV_lockGWorldPixels(g)) {
    fprintf(stderr, "Can't lock pixels!\n");
  } else {
    if (decode_into(&image, g) != 0) fprintf(stderr, "Could not decode image\n");
    else ok = 1;
    TAV_unlockGWorldPixels(g);
  }
  TAVCompressedImage_destroy(&image);
  if (!ok) {
    free_gworld(g);
    return 0;
  }
  if (gworld) *gworld = g;
  else free_gworld(g);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Writing JPEG files

static const int kJpegQuality = 90;

// Writes all of bytes to a new file beside target and renames it over target, so readers see
// either the old file or the whole new one; a link of target's name is replaced itself. With
// deferSync, a target that did not exist yet is renamed into place before it is on disk, and
// its sync is left to the background thread. 0 on success.
static int write_replacing(const std::string &target, const unsigned char *bytes, size_t size,
                           bool deferSync = false) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  TAVFileWriter w;
  if (TAVFile_beginReplaceIn(dir.c_str(), base.c_str(), &w) != 0) return 1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(w.fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      TAVFile_abandonReplace(&w);
      return 1;
    }
    done += (size_t)n;
  }
  return TAVFile_finishReplace(&w, deferSync ? TAV_REPLACE_SYNC_LATER : TAV_REPLACE_SYNC);
}

int TAV_encodeARGBToJPEG(const unsigned char *argb, long rowBytes, int width, int height,
                         int quality, unsigned char **jpeg, unsigned long *jpegSize) {
  if (!jpeg || !jpegSize) return 1;
  *jpeg = nullptr;
  *jpegSize = 0;
  if (!argb || width <= 0 || height <= 0 || rowBytes < (long)width * 4 || rowBytes > INT_MAX)
    return 1;
  tjhandle tj = thread_compressor();
  if (!tj) return 1;
  unsigned char *out = nullptr;
  unsigned long outSize = 0;
  if (tjCompress2(tj, argb, width, (int)rowBytes, height, TJPF_ARGB, &out, &outSize, TJSAMP_420,
                  quality, 0) != 0) {
    tjFree(out);
    return 1;
  }
  *jpeg = out;
  *jpegSize = outSize;
  return 0;
}

void TAV_freeJPEG(unsigned char *jpeg) { tjFree(jpeg); }

enum TargetFailure { TARGET_OK = 0, TARGET_NO_PATH, TARGET_NOT_FILE };

// The absolute path of the file a save to path replaces: the folder must exist, the file itself
// need not. With followLink a link is followed, so the file it points at is the one replaced;
// without, the link itself is replaced.
static TargetFailure resolve_target(const char *path, std::string &target, bool followLink) {
  if (!path || !*path) return TARGET_NO_PATH;
  struct stat lst;
  bool isLink = lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode);
  char *real = (followLink || !isLink) ? realpath(path, nullptr) : nullptr;
  if (real) {
    target = real;
    free(real);
  } else {
    std::string p = path;
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    char *realDir = realpath(dir.c_str(), nullptr);
    struct stat st;
    if (!realDir || base.empty() || stat(realDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
      free(realDir);
      return TARGET_NO_PATH;
    }
    target = std::string(realDir) + (strcmp(realDir, "/") == 0 ? "" : "/") + base;
    free(realDir);
  }
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return TARGET_NOT_FILE;
  if (followLink && stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return TARGET_NOT_FILE;
  return TARGET_OK;
}

int TAV_writeFileReplacing(const char *path, const unsigned char *bytes, size_t size) {
  std::string target;
  if ((!bytes && size) || resolve_target(path, target, true) != TARGET_OK) return 1;
  return write_replacing(target, bytes, size);
}

static int save_gworld(GWorldPtr *gworld, const char *path, bool deferSync) {
  GWorldPtr g = gworld ? *gworld : nullptr;
  if (!thread_compressor()) {
    fprintf(stderr, "Could not open export component\n");
    return 1;
  }
  if (!g || !g->baseAddr || TAV_getGWorldWidth(g) <= 0 || TAV_getGWorldHeight(g) <= 0) {
    fprintf(stderr, "Could not set input handle\n");
    return 1;
  }
  std::string target;
  switch (resolve_target(path, target, false)) {
    case TARGET_OK: break;
    case TARGET_NO_PATH: fprintf(stderr, "Could not grab a data ref\n"); return 1;
    case TARGET_NOT_FILE: fprintf(stderr, "Could not set data ref\n"); return 1;
  }
  unsigned char *jpeg = nullptr;
  unsigned long jpegSize = 0;
  int result = 1;
  TAV_lockGWorldPixels(g);
  if (TAV_encodeARGBToJPEG(g->baseAddr, g->rowBytes, TAV_getGWorldWidth(g),
                           TAV_getGWorldHeight(g), kJpegQuality, &jpeg, &jpegSize) != 0 ||
      write_replacing(target, jpeg, jpegSize, deferSync) != 0) {
    fprintf(stderr, "Could not do export\n");
  } else {
    result = 0;
  }
  TAV_unlockGWorldPixels(g);
  TAV_freeJPEG(jpeg);
  return result;
}

int TAV_saveGWorldToFile(GWorldPtr *gworld, const char *path) { return save_gworld(gworld, path, false); }

int TAV_saveGWorldToNewFile(GWorldPtr *gworld, const char *path) { return save_gworld(gworld, path, true); }

// ---------------------------------------------------------------------------------------------
// Textures

// Pixel memory is A,R,G,B bytes. GL_UNSIGNED_INT_8_8_8_8 with GL_BGRA reads exactly that on a
// little-endian machine; a big-endian one needs the reversed packing for the same bytes.
static GLenum native_pixel_type(GLenum type) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if (type == GL_UNSIGNED_INT_8_8_8_8) return GL_UNSIGNED_INT_8_8_8_8_REV;
#endif
  return type;
}

// Unpack state for one upload; pushed and popped so that later uploads elsewhere (font glyphs)
// do not inherit our row length.
static void push_unpack(long rowBytes) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)(rowBytes / 4));
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

// What happened to the names of the one GL context, which outlives documents. Textures are
// made and drawn on the GL thread only. A name's version never goes back, so a name deleted
// and made again never passes for its old picture.
static struct {
  std::unordered_map<unsigned int, unsigned long long> versions;  // name -> its last change
  unsigned long long changes;                                     // every change so far
  std::unordered_set<unsigned int> live;                          // names marked live
  unsigned long long ofKind[2];                                   // changes: ordinary, live
} gTextures;

static void texture_changed(unsigned int texture) {
  if (!texture) return;
  gTextures.versions[texture] = ++gTextures.changes;
  ++gTextures.ofKind[gTextures.live.count(texture) ? 1 : 0];
}

unsigned long long TAV_glTextureChanges(int live) { return gTextures.ofKind[live ? 1 : 0]; }

void TAV_glMarkTextureLive(unsigned int texture) {
  if (texture) gTextures.live.insert(texture);
}

unsigned long long TAV_glTextureVersion(unsigned int texture) {
  auto it = gTextures.versions.find(texture);
  return it == gTextures.versions.end() ? 0 : it->second;
}

int TAV_glCreateTextureFromPixmap(unsigned int *texture, const void *pixels, unsigned int pixelType,
                                  long dataSize, long rowBytes, int width, int height) {
  glEnable(GL_TEXTURE_RECTANGLE);
  glGenTextures(1, texture);
  (void)glGetError();
  glBindTexture(GL_TEXTURE_RECTANGLE, *texture);
  push_unpack(rowBytes);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, width, height, 0, GL_BGRA,
               native_pixel_type(pixelType), pixels);
  glPopClientAttrib();
  glDisable(GL_TEXTURE_RECTANGLE);
  texture_changed(*texture);
  return 1;
}

int TAV_glCreateTextureFromGWorld(GWorldPtr *gworld, unsigned int *texture) {
  GWorldPtr g = gworld ? *gworld : nullptr;
  // A buffer that could not be made (too large, out of memory) gives no texture, not a crash.
  if (!g || !g->baseAddr) {
    fprintf(stderr, "TAV_glCreateTextureFromGWorld: no pixel buffer\n");
    if (texture) *texture = 0;
    return 1;
  }
  TAV_glCreateTextureFromPixmap(texture, g->baseAddr, GL_UNSIGNED_INT_8_8_8_8,
                                g->rowBytes * TAV_getGWorldHeight(g), g->rowBytes,
                                TAV_getGWorldWidth(g), TAV_getGWorldHeight(g));
  return 1;
}

int TAV_glUpdateTextureFromPixmap(unsigned int texture, const void *pixels, unsigned int pixelType,
                                  long rowBytes, int x, int y, int width, int height) {
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  push_unpack(rowBytes);
  glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, x, y, width, height, GL_BGRA,
                  native_pixel_type(pixelType), pixels);
  glPopClientAttrib();
  glDisable(GL_TEXTURE_RECTANGLE);
  glFlush();
  texture_changed(texture);
  return 1;
}

int TAV_glUpdateTextureFromGWorld(GWorldPtr *gworld, unsigned int texture) {
  GWorldPtr g = gworld ? *gworld : nullptr;
  if (!g || !g->baseAddr || !texture) return 1;
  TAV_glUpdateTextureFromPixmap(texture, g->baseAddr, GL_UNSIGNED_INT_8_8_8_8, g->rowBytes, 0, 0,
                                TAV_getGWorldWidth(g), TAV_getGWorldHeight(g));
  return 1;
}

void TAV_glDeleteTexture(unsigned int texture) {
  if (!texture) return;
  glDeleteTextures(1, &texture);
  gTextures.live.erase(texture);
  texture_changed(texture);
}
