// Undo and redo of a large delete: a 600-frame project at 640 x 480, 500 frames deleted,
// then the delete undone (the figure asked for: under 50 ms) and redone, each through the
// document's own entry points, so the rebuilt model, the movie's edit list, the selection,
// the shown frame and the onion skin are all in the time. Also the delete itself with its
// two captures of the model, and what a history costs each edit of a 10000-frame project.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/screens.h"
#include "project/project.h"
#include "project/project_jpeg.h"
#include "project/undo.h"
#include "project/undo_document.h"
#include "support/gl_context.h"
#include "support/test_util.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

namespace {

// One grey per picture: what is undone is the list, never a decode, so the look is of no account.
std::vector<uint8_t> grey_jpeg(int w, int h, int shade) {
  std::vector<uint8_t> argb(size_t(w) * h * 4, (uint8_t)shade);
  for (size_t k = 0; k < argb.size(); k += 4) argb[k] = 255;
  std::vector<uint8_t> jpeg;
  tavjpeg::encode(argb.data(), w, h, 85, jpeg);
  return jpeg;
}

struct Studio {
  daxtest::GLContext gl;
  daxtest::TempDir workspace;
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  TAVProject *project = nullptr;
  Studio() { TAVDocument_create(doc, workspace.path().c_str(), workspace.path().c_str()); }
  ~Studio() {
    doc->project = nullptr;
    doc->playback.currentFrame = nullptr;
    doc->onionSkinning.currentFrame = nullptr;
    TAVProject_destroy(project);
    TAVDocument_destroy(doc);
    free(doc);
  }
  void makeProject(int frames, int w, int h) {
    ComputeCurrentResolution((float)w, (float)h);
    std::string folder = workspace.path() + "/Bench";
    for (const char *sub : {"", "/Images", "/Audio", "/Data"}) mkdir((folder + sub).c_str(), 0755);
    project = TAVProject_create("Bench", folder.c_str(), (int16_t)w, (int16_t)h);
    TAVProject_addClip(project);
    // Every frame its own picture file, as captured frames are.
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 10; ++i) pictures.push_back(grey_jpeg(w, h, 40 + 20 * i));
    for (int i = 0; i < frames; ++i) {
      std::string name = "P" + std::to_string(i) + ".jpg";
      const std::vector<uint8_t> &jpeg = pictures[i % pictures.size()];
      daxtest::writeFile(folder + "/Images/" + name, std::string(jpeg.begin(), jpeg.end()));
      TAVProject_appendFrame(project, 100, 1, name.c_str(), name.c_str(), "", 0, nullptr, nullptr, "", 0,
                             i - 1 < 0 ? 0 : i - 1, nullptr);
    }
    project->imageCount = frames;
    project->currentClip = project->firstClip;
    doc->project = project;
    doc->playback.currentFrame = project->firstClip->firstFrame;
    doc->playback.currentFrameNumber = 0;
    doc->timelineScale.percentVisible = 1;
    doc->timeline.visibleTimeRange = project->runtime;
    TAVUndo_enable(project, workspace.path().c_str());
    BeginTransition(TAV_INTERFACE_MANAGER, doc, TAV_TRANSITION_IMMEDIATE);
    while (TAVDocument_animate(doc)) {
    }
  }
  void deleteFrames(int start, int count) {
    doc->timeline.selectionStart = start;
    doc->timeline.selectionRange = count;
    TAVDocument_deleteSelection(doc);
  }
};

void BM_Undo500FrameDelete(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  studio.makeProject(600, 640, 480);
  studio.deleteFrames(50, 500);
  if (studio.project->firstClip->frameCount != 100) return state.SkipWithError("delete failed");
  for (auto _ : state) {
    TAVDocument_undo(studio.doc);
    glFinish();
    state.PauseTiming();
    if (studio.project->firstClip->frameCount != 600) state.SkipWithError("undo failed");
    TAVDocument_redo(studio.doc);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Undo500FrameDelete)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_Redo500FrameDelete(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  studio.makeProject(600, 640, 480);
  studio.deleteFrames(50, 500);
  for (auto _ : state) {
    state.PauseTiming();
    TAVDocument_undo(studio.doc);
    state.ResumeTiming();
    TAVDocument_redo(studio.doc);
    glFinish();
  }
  if (studio.project->firstClip->frameCount != 100) state.SkipWithError("redo failed");
}
BENCHMARK(BM_Redo500FrameDelete)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The delete with the history kept (two captures of the model around it) against the same
// delete without one; each iteration deletes from a fresh 600-frame project.
void BM_Delete500Frames(benchmark::State &state) {
  const bool history = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto studio = std::make_unique<Studio>();
    if (!studio->gl.ok()) return state.SkipWithError("no GL context");
    studio->makeProject(600, 640, 480);
    if (!history) TAVUndo_destroy(studio->project);
    state.ResumeTiming();
    studio->deleteFrames(50, 500);
    glFinish();
    state.PauseTiming();
    studio.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Delete500Frames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What keeping a history costs every edit of a long project: grouping one frame of a
// 10000-frame project (the two captures around it), with and without a history.
void BM_GroupOneFrameOf10000(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  studio.makeProject(10000, 160, 120);
  if (!state.range(0)) TAVUndo_destroy(studio.project);
  int i = 0;
  for (auto _ : state) {
    studio.doc->timeline.selectionStart = 5000;
    studio.doc->timeline.selectionRange = 1;
    if (i++ % 2) ungroupClip(studio.doc);
    else groupClip(studio.doc);
  }
  state.counters["history_MiB"] = TAVUndo_memoryUsed(studio.project) / 1048576.0;
}
BENCHMARK(BM_GroupOneFrameOf10000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
