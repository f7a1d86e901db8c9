// Cost of one walk of a screen-sized view tree: every frame drawn and every pointer
// event walks the whole tree, so these stay far below a frame's time.
#include <benchmark/benchmark.h>

#include "gui/view.h"

namespace {

int gCalls = 0;
void counting(TAVView *, TAVEvent *) { ++gCalls; }

// A root with rows of buttons, a few of them panels with their own children: about
// the size of the busiest screen.
TAVView *build_screen(int buttons) {
  TAVView *root = TAVView_build(nullptr, counting, TAVRect_create(0, 0, 800, 600), 0);
  for (int i = 0; i < buttons; ++i) {
    float x = (float)(10 + (i % 10) * 78), y = (float)(10 + (i / 10) * 58);
    TAVView *v = TAVView_build(root, counting, TAVRect_create(x, y, 70, 50), 3);
    if (i % 8 == 0)
      for (int k = 0; k < 4; ++k) TAVView_build(v, counting, TAVRect_create(5 + k * 15, 5, 12, 12), 0);
  }
  return root;
}

void BM_DrawWalk(benchmark::State &state) {
  TAVView *root = build_screen((int)state.range(0));
  gCalls = 0;
  for (auto _ : state) {
    TAVView_draw(root, nullptr);
    benchmark::DoNotOptimize(gCalls);
  }
  state.counters["callbacks"] = benchmark::Counter((double)gCalls, benchmark::Counter::kAvgIterations);
  TAVView_destroy(root);
}
BENCHMARK(BM_DrawWalk)->Arg(30)->Arg(80);

void BM_MouseMoveWalk(benchmark::State &state) {
  TAVView *root = build_screen((int)state.range(0));
  float x = 0;
  for (auto _ : state) {
    TAVView_mouseMove(root, 15 + x, 20, 0, nullptr);
    x = x > 700 ? 0 : x + 7;
  }
  TAVView_destroy(root);
}
BENCHMARK(BM_MouseMoveWalk)->Arg(30)->Arg(80);

}  // namespace

BENCHMARK_MAIN();
