// Keying a whole frame: the colour test on every pixel plus the twelve morphology passes of
// the automedian clean-up. The picture is a green backdrop with a grey subject and noise, so
// the mask has both large regions and specks.

#include <benchmark/benchmark.h>

#include <random>

#include "image/binary_morphology.h"
#include "image/chromakey.h"

static GWorldPtr backdrop(int w, int h) {
  GWorldPtr world = nullptr;
  TAV_createGWorldWithSize(&world, w, h);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char *p = world->baseAddr + y * world->rowBytes + 4 * x;
      bool subject = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (h / 3) * (h / 3);
      int n = (int)(rng() % 40) - 20;
      p[0] = 255;
      if (subject) p[1] = p[2] = p[3] = (unsigned char)(120 + n);
      else p[1] = 20, p[2] = (unsigned char)(225 + n / 2), p[3] = (unsigned char)(30 + n);
    }
  return world;
}

static void BM_ChromaKey(benchmark::State &state) {
  GWorldPtr world = backdrop((int)state.range(0), (int)state.range(1));
  const float color[3] = {120, 100, 240}, range[6] = {15, 15, 20, 20, 50, 50};
  for (auto _ : state) {
    TAVChroma_keyBuffer(world, color, range);
    benchmark::DoNotOptimize(world->baseAddr[0]);
  }
  TAV_deleteGWorld(&world);
}
BENCHMARK(BM_ChromaKey)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The clean-up alone, on the packed mask of the same picture.
static void BM_Automedian(benchmark::State &state) {
  int w = (int)state.range(0), h = (int)state.range(1);
  TAVBinImage mask(w, h), scratch;
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) >= (h / 3) * (h / 3) || rng() % 50 == 0)
        mask.set(x, y);
  for (auto _ : state) {
    TAVBinImage m = mask;
    TAVBin_automedian(&m, &scratch, 4);
    benchmark::DoNotOptimize(m.bits.data());
  }
}
BENCHMARK(BM_Automedian)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
