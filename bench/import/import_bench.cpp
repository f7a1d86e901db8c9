// Importing a 10-second 1920 x 1080 movie at 30 fps into a 640 x 480 and into a 1920 x 1080
// project (300 frames: decode, scale, JPEG files, frames, thumbnails), against the ffmpeg
// command line doing the decode, scale and JPEG files alone, on the same file in the same run.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/document.h"
#include "project/project.h"
#include "project/project_import.h"
#include "project/project_ops.h"
#include "support/gl_context.h"

namespace {

// Removed at exit; a plain array, so it outlives every static object.
char gWorkDir[64];

std::string workDir() {
  if (!gWorkDir[0]) {
    snprintf(gWorkDir, sizeof gWorkDir, "/tmp/dax-import-bench-XXXXXX");
    if (!mkdtemp(gWorkDir)) {
      gWorkDir[0] = '\0';
      return std::string();
    }
    std::atexit([] {
      std::string cmd = std::string("rm -rf '") + gWorkDir + "'";
      std::system(cmd.c_str());
    });
  }
  return gWorkDir;
}

// Grain makes the pictures cost what camera footage costs to decode and encode.
const std::string &movie() {
  static std::string path = [] {
    if (workDir().empty()) return std::string();
    std::string p = workDir() + "/movie.mp4";
    std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 "
                      "-vf noise=alls=12:allf=t -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + p + "'";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return p;
  }();
  return path;
}

daxtest::GLContext *gl() {
  static daxtest::GLContext ctx(64, 64);
  return &ctx;
}

// One import into a fresh project of w x h; wall time in ms.
double importOnce(int n, int w, int h, size_t *frames) {
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  doc->timelineScale.percentVisible = 1;
  std::string folder = workDir() + "/Project" + std::to_string(n);
  TAVDocument_newProjectAtSize(doc, folder.c_str(), w, h);
  auto t0 = std::chrono::steady_clock::now();
  int ok = TAVDocument_importMovie(doc, movie().c_str());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  *frames = ok && doc->project ? (size_t)doc->project->firstClip->frameCount : 0;
  TAVDocument_closeProject(doc);
  free(doc);
  std::system(("rm -rf '" + folder + "'").c_str());
  return ms;
}

// The movie as JPEG files at w x h (without scaling when that is the movie's own size).
double commandLineOnce(int w, int h) {
  const std::string out = workDir() + "/out";
  std::system(("rm -rf '" + out + "' && mkdir -p '" + out + "'").c_str());
  std::string scale = w == 1920 && h == 1080 ? "" : " -vf scale=" + std::to_string(w) + ":" + std::to_string(h);
  std::string cmd = "ffmpeg -nostdin -v error -y -i '" + movie() + "'" + scale + " -q:v 3 '" + out +
                    "/%04d.jpg'";
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? ms : -1;
}

// The two take turns inside every iteration (the order alternating), so a busy machine
// weighs on both alike; the iteration time is the import's, the ratio that of the sums.
void BM_ImportVsCommandLine(benchmark::State &state) {
  if (movie().empty()) return state.SkipWithError("ffmpeg could not make the movie");
  if (!gl()->ok()) return state.SkipWithError("no GL context");
  TAVProject_setUseGL(1);
  const int w = (int)state.range(0), h = (int)state.range(1);
  int n = 0;
  size_t frames = 0;
  double importMs = 0, cliMs = 0;
  for (auto _ : state) {
    double a, b;
    if (n % 2 == 0) {
      a = importOnce(n, w, h, &frames);
      b = commandLineOnce(w, h);
    } else {
      b = commandLineOnce(w, h);
      a = importOnce(n, w, h, &frames);
    }
    ++n;
    if (frames != 300 || b < 0) {
      state.SkipWithError("import or command line failed");
      break;
    }
    importMs += a;
    cliMs += b;
    state.SetIterationTime(a / 1000.0);
  }
  if (n > 0 && cliMs > 0) {
    state.counters["frames"] = (double)frames;
    state.counters["import_ms"] = importMs / n;
    state.counters["ffmpeg_ms"] = cliMs / n;
    state.counters["ratio"] = importMs / cliMs;
  }
}
BENCHMARK(BM_ImportVsCommandLine)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
