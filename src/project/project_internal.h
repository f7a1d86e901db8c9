// Pieces shared by the project's own files; not for other subsystems.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>
#include <locale.h>

#include "project/project.h"

namespace tavproject {

extern int gUseGL;

// Numbers in project files are always in the C locale, whatever the user's locale says.
class CNumericLocale {
public:
  CNumericLocale() {
    c_ = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    if (c_) old_ = uselocale(c_);
  }
  ~CNumericLocale() {
    if (c_) {
      uselocale(old_);
      freelocale(c_);
    }
  }

private:
  locale_t c_ = (locale_t)0, old_ = (locale_t)0;
};

// An image read (and, off the main thread, already turned into its thumbnail) ahead of
// TAVProject_addFrameQT. ok is false when the file could not be read.
struct ReadyImage {
  bool ok = false;
  std::vector<uint8_t> bytes;     // JPEG as it will go into the movie
  int width = 0, height = 0;      // size of bytes' picture
  bool rewritten = false;         // bytes differ from the file (rescaled to the capture size)
  bool damaged = false;           // the file decoded only in part: rewritten bytes stay in memory
  std::vector<uint8_t> thumb;     // TAV_THUMB_W x TAV_THUMB_H A,R,G,B; empty = not made
  std::string realPath;           // the file that was read, resolved inside the project
};

// Reads fileName of the project's Images folder and prepares it for the movie: scaled to
// captureW x captureH when its size differs, thumbnail decoded. Thread-safe (touches nothing
// shared); writing the rescaled file back is left to the caller.
void prepareImage(const std::string &imagesFolder, const std::string &fileName, int captureW,
                  int captureH, bool makeThumb, ReadyImage &out);

// Takes the prefetched image for fileName if the open path prepared one (waits for it).
bool takePrefetched(TAVProject *project, const char *fileName, ReadyImage &out);
void destroyPrefetch(TAVProject *project);
// Hands over a picture made elsewhere (its file written, its thumbnail made), to be taken by
// the next TAVProject_addFrameQT of fileName; destroyPrefetch drops what was not taken.
void offerPrepared(TAVProject *project, const std::string &fileName, ReadyImage &&image);
// Starts preparing the given image names on worker threads, in this order.
void startPrefetch(TAVProject *project, const std::vector<std::string> &fileNames);

// Copies a plain name into a 256-byte field, cutting it to 255 bytes.
void copyName(char *dst, const char *src);
std::string imagesFolder(const TAVProject *project);
std::string audioFolder(const TAVProject *project);

extern FILE *gInfoStream;

} // namespace tavproject

namespace tavproject {
// The journal's side of TAVProject_appendFrame and TAVProject_appendAudioTrack.
void journalFrame(TAVProject *project, const TAVFrame *frame, int32_t position);
void journalTrack(TAVProject *project, const TAVTrack *track);
void closeJournal(TAVProject *project);
}
