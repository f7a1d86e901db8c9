// The audio tab's two per-frame costs: drawing the level meter from the stored level (in the
// headless GL context), and computing the level from 100 ms of stereo 48 kHz input.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "media/audio_device.h"
#include "media/capture_ring.h"
#include "sound/Sound.h"
#include "support/gl_context.h"
#include "support/test_util.h"

namespace {

// An input whose samples the benchmark writes itself, read exactly as SDL's would be.
struct ScriptedInput {
  MEDIA_AudioDevice table = {};
  MEDIA_CaptureRing ring;
};
ScriptedInput *input_of(void *impl) { return (ScriptedInput *)impl; }

void BM_LevelOf100msStereo48k(benchmark::State &state) {
  ScriptedInput in;
  in.ring.reset(2, 48000);
  in.table.impl = &in;
  in.table.openCapture = [](void *) { return 1; };
  in.table.captureRate = [](void *impl) { return input_of(impl)->ring.rate(); };
  in.table.captureChannels = [](void *impl) { return input_of(impl)->ring.channels(); };
  in.table.captureRing = [](void *impl) { return &input_of(impl)->ring; };
  MEDIA_fillAudioDevice(&in.table);
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  Sound *sound = Sound_installWithDevice(doc, &in.table);
  TAVSoundAPI &api = doc->sound_api;
  api.init_mic(api.soundreference, "/nonexistent");
  std::vector<float> block(4800 * 2);
  for (size_t i = 0; i < block.size(); i++) block[i] = 0.3f * (float)std::sin(0.05 * (double)i);
  float level = 0;
  for (auto _ : state) {
    // What the audio thread delivers between two readings; not part of the reading's cost.
    in.ring.write(block.data(), 4800);
    const auto t0 = std::chrono::steady_clock::now();
    level = api.getSoundLevel(api.soundreference);
    benchmark::DoNotOptimize(level);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["level"] = level;
  Sound_destroy(sound);
  free(doc);
}
BENCHMARK(BM_LevelOf100msStereo48k)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LevelMeterDraw(benchmark::State &state) {
  daxtest::GLContext gl;
  if (!gl.ok()) {
    state.SkipWithError("no GL context");
    return;
  }
  daxtest::TempDir workspace;
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  TAVDocument_create(doc, workspace.path().c_str(), workspace.path().c_str());
  TAVDocument_draw(doc);
  BeginTransition(TAV_INTERFACE_AUDIO, doc, TAV_TRANSITION_IMMEDIATE);
  while (TAVDocument_animate(doc)) {
  }
  TAVDocument_draw(doc);  // loads the tab's artwork
  TAVView *meter = nullptr;
  for (TAVView *v = doc->audioView->subviews; v; v = v->next)
    if (v->callback == AudioLevelMeterCallback) meter = v;
  if (!meter) {
    state.SkipWithError("no level meter");
    return;
  }
  doc->sound_api.soundLevel = 120.0f;  // 0 dB
  glViewport(0, 0, 800, 600);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(meter->frame.x, meter->frame.y, 0);
  TAVEvent draw = {};
  draw.code = TAV_EVENT_DRAW;
  draw.document = doc;
  for (auto _ : state) {
    meter->callback(meter, &draw);
    glFinish();
  }
  TAVDocument_destroy(doc);
  free(doc);
}
BENCHMARK(BM_LevelMeterDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
