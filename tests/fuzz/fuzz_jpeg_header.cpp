// Picture headers and a small decode: what opening a project does with every file in Images/.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "image/image.h"
#include "media/media_log.h"
#include "media/still_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool quiet = (MEDIA_initLogging(0), true);
  (void)quiet;
  int w = 0, h = 0;
  if (TAV_jpegPictureSize(data, size, &w, &h) == 0 && w > 0 && h > 0) {
    // Thumbnail-sized, as the atlas decodes; the decoder's own scaling keeps it cheap.
    std::vector<unsigned char> argb(64 * 48 * 4);
    TAV_decodeJPEGToARGB(data, size, argb.data(), 64 * 4, 64, 48);
  }
  STILLIMAGE_Info info;
  STILLIMAGE_probe(data, size, &info);
  return 0;
}
