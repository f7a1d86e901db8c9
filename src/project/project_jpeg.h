// JPEG work of the project model in std::vector form: picture size, thumbnails and rescaling to
// the capture resolution, on top of the image module's memory-level functions. No GL and no
// shared state, so any thread may call it (the open path decodes thumbnails on worker threads).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "image/image.h"
#include <string>
#include <vector>

namespace tavjpeg {

// Largest picture we agree to decode, in pixels (w * h). Beyond it an image counts as unreadable.
constexpr int64_t kMaxPixels = TAV_JPEG_MAX_DECODE_PIXELS;

// Largest picture file we agree to read into memory; a bigger one counts as unreadable.
constexpr int64_t kMaxFileBytes = 512LL * 1024 * 1024;

// Reads a whole regular file of at most kMaxFileBytes.
bool readFile(const std::string &path, std::vector<uint8_t> &bytes);
// The same for a file of a project folder (see project_files.h): outside, missing, not a
// regular file or too large reads as nothing.
bool readProjectFile(const std::string &projectFolder, const std::string &relPath,
                     std::vector<uint8_t> &bytes, std::string *realPath = nullptr);
// Size from the JPEG header; false when the bytes are not a JPEG we can decode, or when the
// header claims more than kMaxPixels (a damaged header: hundreds of megabytes of grey).
bool pictureSize(const uint8_t *bytes, size_t size, int *width, int *height);
// Decodes to exactly width x height A,R,G,B pixels (rows of width*4), aspect not kept, using
// DCT scaling first so huge pictures stay cheap. Truncated data decodes as far as it goes;
// CMYK files decode too. damaged, when given, says whether the data was damaged or cut short.
bool decodeTo(const uint8_t *bytes, size_t size, int width, int height, std::vector<uint8_t> &argb,
              bool *damaged = nullptr);
// Encodes A,R,G,B pixels as a JPEG.
bool encode(const uint8_t *argb, int width, int height, int quality, std::vector<uint8_t> &jpeg);
// Writes bytes to path through a temporary file in the same folder and a rename; a link is
// followed, an existing file keeps its permissions, the folder must exist.
bool writeFileAtomic(const std::string &path, const uint8_t *bytes, size_t size);

} // namespace tavjpeg
