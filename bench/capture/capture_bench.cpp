// Capture timings: the CPU cost of the live view per camera frame (read loop, conversion and
// texture upload) from the test pattern; a 1080p MJPEG camera's main-thread cost and lost
// pictures; the latency of a snapshot into a project at 640 x 480 and 1920 x 1080 (file
// written, frame appended, thumbnail in the atlas; the camera's fixed pause left out); and
// the gaps between live frames reaching the texture while a slow disk write runs; and a long
// time-lapse run driven shot by shot, with its memory at the end and its per-shot time early
// and late in the run.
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
#include <time.h>
#include <vector>

#include "capture/QTCamera.h"
#include "capture/snapshot.h"
#include "capture/timelapse.h"
#include "document/document.h"
#include "image/image.h"
#include "media/video_input.h"
#include "project/project.h"
#include "project/project_ops.h"
#include "project/undo.h"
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

// The camera's CPU time on the main thread per picture, and pictures lost against the
// camera's own rate, for a 1920 x 1080 MJPEG camera at 30 fps: the test pattern encoded to
// MJPEG, played as a camera (decoded on the camera's thread, paced by its own times), shown
// for five seconds by a main loop that services the camera as the studio's does.
void BM_LiveView1080Mjpeg(benchmark::State &state) {
  gl().makeCurrent();
  static std::string movie;
  if (movie.empty()) {
    char tmpl[] = "/tmp/dax-capture-mjpeg-XXXXXX";
    if (!mkdtemp(tmpl)) return state.SkipWithError("no temporary folder");
    movie = std::string(tmpl) + "/pattern.mkv";
    std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=12 "
                      "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p '" + movie + "'";
    if (system(cmd.c_str()) != 0) {
      movie.clear();
      return state.SkipWithError("ffmpeg could not make the MJPEG movie");
    }
  }
  QTCamera *c = QTCamera_init(("file:" + movie).c_str());
  if (!c) return state.SkipWithError("no camera");
  QTCamera_setFrameSize(c, 1920, 1080);
  auto thread_ms = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  };
  const double seconds = 5, rate = 30;
  long shown = 0;
  double cpu = 0, worstCpu = 0;
  for (auto _ : state) {
    QTCamera_Open(c);
    if (!wait_frame(c)) {
      state.SkipWithError("no frame");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      const double c0 = thread_ms();
      if (QTCamera_service(c)) {
        const double spent = thread_ms() - c0;
        cpu += spent;
        worstCpu = std::max(worstCpu, spent);
        shown++;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QTCamera_Close(c);
  }
  QTCamera_Destroy(c);
  const double expected = seconds * rate * (double)state.iterations();
  state.counters["pictures"] = (double)shown;
  state.counters["dropped"] = std::max(0.0, expected - (double)shown - 1);  // one may fall at either end
  state.counters["main_cpu_ms_per_picture"] = shown ? cpu / shown : 0;
  state.counters["main_cpu_worst_ms"] = worstCpu;
}
BENCHMARK(BM_LiveView1080Mjpeg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const char *g_studioCamera = "testsrc:rate=60";

// A document with a new project on a live camera, for the snapshot timings.
struct Studio {
  TAVDocument *doc = nullptr;
  std::string root;
  explicit Studio(const char *camera = "testsrc:rate=60", int width = 640, int height = 480) {
    gl().makeCurrent();
    g_studioCamera = camera;
    char tmpl[] = "/tmp/dax-capture-bench-XXXXXX";
    root = mkdtemp(tmpl);
    std::string ws = root + "/ws", trash = root + "/trash";
    mkdir(ws.c_str(), 0755);
    mkdir(trash.c_str(), 0755);
    doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    TAVDocument_create(doc, ws.c_str(), trash.c_str());
    TAVProject_setCameraFactory(
        [](TAVDocument *, int *w, int *h) -> QTCamera * {
          QTCamera *c = QTCamera_init(g_studioCamera);
          if (c) *w = c->videoWidth, *h = c->videoHeight;
          return c;
        });
    TAVDocument_newProjectAtSize(doc, (ws + "/Bench").c_str(), width, height);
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

// Argument: the project's (and the pattern's) frame size.
void BM_SnapshotLatency(benchmark::State &state) {
  Studio studio("testsrc:rate=60", (int)state.range(0), (int)state.range(1));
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
BENCHMARK(BM_SnapshotLatency)->Args({640, 480})->Args({1920, 1080})->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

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

// Kilobytes of a /proc/self/status line ("VmRSS:", "VmHWM:").
long status_kb(const char *key) {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, strlen(key)) == 0) kb = atol(line + strlen(key));
  fclose(f);
  return kb;
}

double median_ms(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// A time-lapse without end on the time-lapse tab, stamp on, fired directly once the camera has
// a new frame: the main thread's time in each firing (the shot, its picture file, the frame in
// the project and its thumbnail, the journal line), the first thousand shots against the last,
// and the process's memory at the end. Argument: the number of shots.
void BM_TimelapseLongRun(benchmark::State &state) {
  const int shots = (int)state.range(0);
  Studio studio("testsrc:rate=240");
  TAVDocument *doc = studio.doc;
  if (!doc->camera || !doc->project) {
    state.SkipWithError("no camera");
    return;
  }
  doc->currentInterface = TAV_INTERFACE_TIMELAPSE;
  // The camera's own pause, as the studio has it: the run's shots must not wait for it.
  QTCamera_setSavePause(0.1);
  TAVTimelapse_toggleStamp(doc);
  TAVTimelapse_setDurationFromSlider(doc, 335);  // no end
  TAVTimelapse_startStop(doc);
  // Wall time per shot, and the main thread's own CPU time, which a shared machine's load
  // disturbs far less when the first thousand are set against the last.
  std::vector<double> ms, cpu;
  ms.reserve(shots);
  cpu.reserve(shots);
  auto thread_ms = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  };
  for (auto _ : state) {
    for (int i = 0; i < shots; i++) {
      if (!wait_frame(doc->camera)) {
        state.SkipWithError("no frame");
        break;
      }
      auto t0 = std::chrono::steady_clock::now();
      const double c0 = thread_ms();
      TAVDocument_timelapseTick(doc);
      cpu.push_back(thread_ms() - c0);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  QTCamera_setSavePause(0);
  const int n = (int)ms.size(), k = std::min(1000, n);
  std::vector<double> first(ms.begin(), ms.begin() + k), last(ms.end() - k, ms.end()), all = ms;
  std::vector<double> firstCpu(cpu.begin(), cpu.begin() + k), lastCpu(cpu.end() - k, cpu.end());
  std::sort(all.begin(), all.end());
  state.counters["first1000_cpu_median_ms"] = median_ms(firstCpu);
  state.counters["last1000_cpu_median_ms"] = median_ms(lastCpu);
  state.counters["shots"] = doc->timelapse.snapsTaken;
  state.counters["frames"] = doc->project->firstClip->frameCount;
  state.counters["rss_mb"] = status_kb("VmRSS:") / 1024.0;
  state.counters["peak_rss_mb"] = status_kb("VmHWM:") / 1024.0;
  // What the undo history holds of that: every shot is a step of it.
  state.counters["undo_mb"] = TAVUndo_memoryUsed(doc->project) / 1048576.0;
  state.counters["undo_steps"] = TAVUndo_stepCount(doc->project);
  state.counters["first1000_median_ms"] = median_ms(first);
  state.counters["last1000_median_ms"] = median_ms(last);
  state.counters["last_over_first"] = median_ms(first) > 0 ? median_ms(last) / median_ms(first) : 0;
  state.counters["p99_ms"] = n ? all[(size_t)(n * 0.99)] : 0;
  state.counters["max_ms"] = n ? all.back() : 0;
}
BENCHMARK(BM_TimelapseLongRun)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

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
