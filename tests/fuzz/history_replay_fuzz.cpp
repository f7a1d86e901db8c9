// Replays arbitrary bytes as a drawing history, with undo, redo and revert, onto small
// layers whose row padding carries a canary: nothing may crash or write outside the pixels,
// and the history's position must stay on a word inside the file.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frameedit/bitmap_context.h"
#include "frameedit/draw.h"
#include "image/chromakey.h"
#include "project/project.h"

namespace {

const int W = 37, H = 29;
const unsigned char kCanary = 0xA5;

struct Session {
  TAVDocument doc;
  TAVFrame frame;
  FILE *file;
};

Session *session() {
  static Session *s = nullptr;
  if (s) return s;
  s = (Session *)calloc(1, sizeof(Session));
  TAV_createGWorldWithSize(&s->doc.frameEdit.frameWorld, W, H);
  TAV_createGWorldWithSize(&s->doc.frameEdit.drawingWorld, W, H);
  s->doc.frameEdit.drawContext = TAVBitmap_create(s->doc.frameEdit.drawingWorld);
  s->doc.chroma.drawContext = TAVBitmap_create(s->doc.frameEdit.frameWorld);
  s->doc.frameEdit.contextActive = 1;
  const float color[3] = {120, 100, 255}, range[6] = {15, 15, 20, 20, 50, 50};
  std::memcpy(s->frame.chromaColor, color, sizeof color);
  std::memcpy(s->frame.chromaRange, range, sizeof range);
  s->doc.playback.currentFrame = &s->frame;
  s->file = tmpfile();
  setvbuf(s->file, nullptr, _IONBF, 0);
  s->doc.frameEdit.HistoryHandle = s->file;
  gFrameEditRatioX = W / 640.0f;
  gFrameEditRatioY = H / 480.0f;
  return s;
}

void fill(GWorldPtr w) {
  for (int y = 0; y < H; ++y) {
    unsigned char *row = w->baseAddr + y * w->rowBytes;
    for (int x = 0; x < W; ++x) row[4 * x] = 255, row[4 * x + 1] = (unsigned char)(x * 7), row[4 * x + 2] = 200, row[4 * x + 3] = 10;
    std::memset(row + 4 * W, kCanary, w->rowBytes - 4 * W);
  }
}

void check(GWorldPtr w) {
  for (int y = 0; y < H; ++y) {
    const unsigned char *row = w->baseAddr + y * w->rowBytes;
    for (long i = 4 * W; i < w->rowBytes; ++i)
      if (row[i] != kCanary) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Session *s = session();
  TAVDocument *doc = &s->doc;
  // The first byte picks keying and the undo / redo / revert steps after the replay.
  uint8_t ops = size ? data[0] : 0;
  const uint8_t *bytes = size ? data + 1 : data;
  size_t n = size ? size - 1 : 0;
  if (ftruncate(fileno(s->file), 0) != 0) return 0;
  rewind(s->file);
  if (n && fwrite(bytes, 1, n, s->file) != n) return 0;
  fill(doc->frameEdit.frameWorld);
  fill(doc->frameEdit.drawingWorld);
  doc->chroma.enabled = ops & 1;
  DrawFromFile(doc);
  for (int i = 1; i < 8; ++i) {
    switch ((ops >> i) & 3) {
      case 0: break;
      case 1: TAVDraw_undo(doc); break;
      case 2: TAVDraw_redo(doc); break;
      case 3: if (i == 7) TAVDraw_revert(doc); break;
    }
    long pos = ftell(s->file);
    fseek(s->file, 0, SEEK_END);
    long end = ftell(s->file);
    fseek(s->file, pos, SEEK_SET);
    if (pos < 0 || pos % 4 != 0 || pos > end) abort();
  }
  check(doc->frameEdit.frameWorld);
  check(doc->frameEdit.drawingWorld);
  return 0;
}
