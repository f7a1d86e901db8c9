// Capture timings: the CPU cost of the live view per camera frame (read loop, conversion and
// texture upload) from the test pattern; the latency of a snapshot into a project (file
// written, frame appended, thumbnail in the atlas; the camera's fixed pause left out); and
// the gaps between live frames reaching the texture while a slow disk write runs.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/QTCamera.h"
#include "capture/snapshot.h"
#include "document/document.h"
#include "image/image.h"
#include "media/video_input.h"
#include "project/project.h"
#include "project/project_ops.h"
#include "support/gl_context.h"

namespace {

daxtest::GLContext &gl() {
  static daxtest::GLContext context(64, 64);
  return context;
}

bool wait_frame(QTCamera *c) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (QTCamera_service(c)) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// The media layer alone: read and convert at the source's own size, upload to a texture.
void BM_PatternReadAndUpload(benchmark::State &state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  gl().makeCurrent();
  char opts[64];
  snprintf(opts, sizeof opts, "size=%dx%d:rate=240", w, h);
  const MEDIA_VideoSource *s = MEDIA_testVideoSource();
  void *handle = s->open(opts, w, h);
  if (!handle) {
    state.SkipWithError("no test pattern");
    return;
  }
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  MEDIA_VideoFrame f = {TAV_getGWorldBaseAddr(g), TAV_getGWorldRowBytes(g), w, h};
  s->read(handle, &f);
  unsigned int tex = 0;
  TAV_glCreateTextureFromGWorld(&g, &tex);
  for (auto _ : state) {
    if (!s->read(handle, &f)) break;
    TAV_glUpdateTextureFromGWorld(&g, tex);
  }
  glFinish();
  TAV_glDeleteTexture(tex);
  TAV_deleteGWorld(&g);
  s->close(handle);
}
BENCHMARK(BM_PatternReadAndUpload)->Args({640, 480})->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The camera object: its read thread, the hand-over and the main thread's upload, with the
// picture delivered at 640 x 480 from a source of the given size.
void BM_CameraLiveView(benchmark::State &state) {
  gl().makeCurrent();
  char location[64];
  snprintf(location, sizeof location, "testsrc:size=%dx%d:rate=240", (int)state.range(0), (int)state.range(1));
  QTCamera *c = QTCamera_init(location);
  if (!c) {
    state.SkipWithError("no camera");
    return;
  }
  QTCamera_Open(c);
  wait_frame(c);
  for (auto _ : state) {
    if (!wait_frame(c)) {
      state.SkipWithError("no frame");
      break;
    }
  }
  QTCamera_Destroy(c);
}
BENCHMARK(BM_CameraLiveView)->Args({640, 480})->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A document with a new project on a live camera, for the snapshot timings.
struct Studio {
  TAVDocument *doc = nullptr;
  std::string root;
  Studio() {
    gl().makeCurrent();
    char tmpl[] = "/tmp/dax-capture-bench-XXXXXX";
    root = mkdtemp(tmpl);
    std::string ws = root + "/ws", trash = root + "/trash";
    mkdir(ws.c_str(), 0755);
    mkdir(trash.c_str(), 0755);
    doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    TAVDocument_create(doc, ws.c_str(), trash.c_str());
    TAVProject_setCameraFactory(
        [](TAVDocument *, int *w, int *h) -> QTCamera * {
          QTCamera *c = QTCamera_init("testsrc:rate=60");
          if (c) *w = c->videoWidth, *h = c->videoHeight;
          return c;
        });
    TAVDocument_newProject(doc, (ws + "/Bench").c_str());
    doc->currentInterface = TAV_INTERFACE_SNAPSHOT;
    QTCamera_setSavePause(0);
  }
  ~Studio() {
    TAVDocument_closeProject(doc);
    TAVDocument_destroy(doc);
    free(doc);
    TAVProject_setCameraFactory(nullptr);
    std::string cmd = "rm -rf '" + root + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "bench: cannot remove %s\n", root.c_str());
  }
};

void BM_SnapshotLatency(benchmark::State &state) {
  Studio studio;
  TAVDocument *doc = studio.doc;
  if (!doc->camera) {
    state.SkipWithError("no camera");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    bool fresh = wait_frame(doc->camera);
    state.ResumeTiming();
    if (!fresh || !TAVDocument_snapFromCamera(doc, 0)) {
      state.SkipWithError("snapshot failed");
      break;
    }
  }
  state.counters["frames"] = doc->project->firstClip->frameCount;
}
BENCHMARK(BM_SnapshotLatency)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

// The live picture while another writer keeps the disk busy (256 MB with fsync), and while
// snapshots are taken every 200 ms: the largest gap between two frames reaching the texture,
// against the camera's frame period (1/60 s here).
void BM_LiveFramesDuringSlowWrite(benchmark::State &state) {
  Studio studio;
  TAVDocument *doc = studio.doc;
  if (!doc->camera) {
    state.SkipWithError("no camera");
    return;
  }
  std::atomic<bool> stop{false};
  std::string big = studio.root + "/big.bin";
  const bool busyDisk = state.range(0) & 1, snapshots = state.range(0) & 2;
  std::thread writer([&] {
    std::vector<char> block(1 << 20, 'x');
    while (!stop && busyDisk) {
      int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      for (int i = 0; i < 256 && !stop; i++)
        if (write(fd, block.data(), block.size()) < 0) break;
      fsync(fd);
      close(fd);
    }
  });
  double worst = 0, total = 0;
  long frames = 0;
  for (auto _ : state) {
    auto last = std::chrono::steady_clock::now(), started = last, nextSnap = last;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(2)) {
      if (QTCamera_service(doc->camera)) {
        auto now = std::chrono::steady_clock::now();
        double gap = std::chrono::duration<double, std::milli>(now - last).count();
        worst = std::max(worst, gap);
        total += gap;
        frames++;
        last = now;
        if (snapshots && now >= nextSnap) {
          TAVDocument_snapFromCamera(doc, 0);
          nextSnap = now + std::chrono::milliseconds(200);
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  stop = true;
  writer.join();
  state.counters["worst_gap_ms"] = worst;
  state.counters["mean_gap_ms"] = frames ? total / frames : 0;
  state.counters["frame_period_ms"] = 1000.0 / 60;
  state.counters["snapshots"] = doc->project->firstClip->frameCount;
}
// Argument: 1 the busy disk alone, 2 the snapshots alone, 3 both.
BENCHMARK(BM_LiveFramesDuringSlowWrite)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Stopping the camera: from QTCamera_Close to its return, with frames in flight.
void BM_CameraStop(benchmark::State &state) {
  gl().makeCurrent();
  QTCamera *c = QTCamera_init("testsrc:rate=30");
  if (!c) {
    state.SkipWithError("no camera");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    QTCamera_Open(c);
    wait_frame(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
    QTCamera_Close(c);
  }
  QTCamera_Destroy(c);
}
BENCHMARK(BM_CameraStop)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!gl().ok()) {
    fprintf(stderr, "capture_bench: no GL context: %s\n", gl().why().c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
