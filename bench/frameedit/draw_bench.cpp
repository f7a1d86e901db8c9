// Replaying a long drawing history onto a 640 x 480 frame, without the texture upload: half
// pencil segments of width 10, half filled rectangles, in random places and sizes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "frameedit/bitmap_context.h"
#include "frameedit/draw.h"
#include "project/project.h"

// Builds one history in a temporary file, eight 32-bit integers per record and then a lone end
// marker, and times DrawFromFile replaying it into the drawing buffer. The fixed seed gives the
// same shapes on each run.
static void BM_ReplayHistory(benchmark::State &state) {
  static TAVDocument doc;
  // The library may call this function several times, and the static document would otherwise keep
  // stale pointers from the call before.
  std::memset(&doc, 0, sizeof doc);
  TAV_createGWorldWithSize(&doc.frameEdit.frameWorld, 640, 480);
  TAV_createGWorldWithSize(&doc.frameEdit.drawingWorld, 640, 480);
  doc.frameEdit.drawContext = TAVBitmap_create(doc.frameEdit.drawingWorld);
  gFrameEditRatioX = gFrameEditRatioY = 1;
  FILE *f = tmpfile();
  std::mt19937 rng(11);
  const int records = (int)state.range(0);
  for (int i = 0; i < records; ++i) {
    int x = (int)(rng() % 640), y = (int)(rng() % 480);
    int32_t rec[8];
    if (i % 2 == 0) {
      // Offsets run from -10 to 10, so a segment starting at x = 5 may end at -5, outside the
      // frame.
      int32_t r[8] = {0, 1, x, y, x + (int)(rng() % 21) - 10, y + (int)(rng() % 21) - 10, 10, 0xFF0000};
      std::memcpy(rec, r, sizeof r);
    } else {
      int32_t r[8] = {0, 7, x, y, x + (int)(rng() % 81) - 40, y + (int)(rng() % 61) - 30,
                      10 | TAV_HISTORY_FILL, 0x00FF00};
      std::memcpy(rec, r, sizeof r);
    }
    fwrite(rec, 4, 8, f);
  }
  int32_t end = TAV_HISTORY_END;
  fwrite(&end, 4, 1, f);
  fflush(f);
  doc.frameEdit.HistoryHandle = f;
  for (auto _ : state) {
    DrawFromFile(&doc);
    benchmark::DoNotOptimize(doc.frameEdit.drawingWorld->baseAddr[0]);
  }
  state.counters["records"] = records;
  // Closing a tmpfile also deletes it.
  fclose(f);
  // The context was created on drawingWorld, so it goes before that buffer does.
  TAVBitmap_release((TAVBitmapContext *)doc.frameEdit.drawContext);
  TAV_deleteGWorld(&doc.frameEdit.frameWorld);
  TAV_deleteGWorld(&doc.frameEdit.drawingWorld);
}
BENCHMARK(BM_ReplayHistory)->Arg(5000)->Unit(benchmark::kMillisecond);
