// Opening projects: a 2,000-frame project against a baseline that only reads and decodes
// every picture to 64 x 48 on one thread, and the peak memory of a 10,000-frame project.
// Then what an opened project costs to play and to export: the viewer decoding every frame
// in turn, and a whole export. And a project of 1,000 tracks of one sound file.
// Pictures are 640 x 480 JPEGs (quality 85) of a drawn scene with mild noise, made once
// under $TMPDIR/dax-project-bench and reused by later runs; the memory case also opens
// 10,000 frames of 1920 x 1080 (a few distinct pictures, linked again and again).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document.h"
#include "media/movie.h"
#include "media/player.h"
#include "media/writer.h"
#include "project/project.h"
#include "project/project_jpeg.h"
#include "support/gl_context.h"

namespace {

std::string benchRoot() {
  const char *t = getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/dax-project-bench";
}

std::vector<uint8_t> scene(int i, int w = 640, int h = 480) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t seed = 1234567u + uint32_t(i) * 7919u;
  int bx = (i * 7) % (w - 120), by = 100 + (i * 3) % 200;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int noise = int(seed >> 28) - 8;
      uint8_t *p = &px[(size_t(y) * w + x) * 4];
      int r = 60 + x * 640 / w / 5, g = 90 + y * 480 / h / 4, b = 140;
      int sx = x * 640 / w, sy = y * 480 / h;  // the scene is drawn in 640 x 480 units
      if (sx >= bx && sx < bx + 120 && sy >= by && sy < by + 90) r = 220, g = 80, b = 40;  // the model
      if (((sx / 40) + (sy / 40)) % 2 == 0 && sy > 380) r -= 30, g -= 30, b -= 30;          // the floor
      p[0] = 255;
      p[1] = uint8_t(std::min(255, std::max(0, r + noise)));
      p[2] = uint8_t(std::min(255, std::max(0, g + noise)));
      p[3] = uint8_t(std::min(255, std::max(0, b + noise)));
    }
  std::vector<uint8_t> jpeg;
  tavjpeg::encode(px.data(), w, h, 85, jpeg);
  return jpeg;
}

// Distinct pictures of a large project at more than 640 x 480; the others are links to them,
// so that 10,000 frames of 1920 x 1080 need not fill the disk.
constexpr int kDistinctLarge = 24;

std::string projectName(int n, int w, int h) {
  return "P" + std::to_string(n) + (w == 640 && h == 480 ? "" : "_" + std::to_string(w) + "x" + std::to_string(h));
}

// A project folder with n frames of w x h; returns its path.
std::string makeProject(int n, size_t *bytes, int w = 640, int h = 480) {
  const std::string name = projectName(n, w, h);
  std::string folder = benchRoot() + "/" + name;
  std::string dax = folder + "/" + name + ".dax";
  mkdir(benchRoot().c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  mkdir((folder + "/Images").c_str(), 0755);
  mkdir((folder + "/Audio").c_str(), 0755);
  std::string size = w == 640 && h == 480 ? "" : " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"";
  std::string xml = "<?xml version=\"1.0\"?>\n<DAXAnimation" + size + ">\n<Clips>\n\t<Clip id=\"0\" name=\"clip0\" "
                    "framerate=\"10.000000\" runtime=\"0\" />\n</Clips>\n<Images>";
  size_t total = 0;
  for (int i = 0; i < n; ++i) {
    char name[64];
    snprintf(name, sizeof name, "Image%04x%d.jpg", 0x5f000000 + i, i + 1);
    std::string path = folder + "/Images/" + name;
    struct stat st;
    const bool large = w != 640 || h != 480;
    if ((stat(path.c_str(), &st) != 0 || st.st_size == 0) && large && i >= kDistinctLarge) {
      char first[64];
      snprintf(first, sizeof first, "Image%04x%d.jpg", 0x5f000000 + i % kDistinctLarge, i % kDistinctLarge + 1);
      if (link((folder + "/Images/" + first).c_str(), path.c_str()) != 0) fprintf(stderr, "bench: cannot link %s\n", path.c_str());
      stat(path.c_str(), &st);
      total += size_t(st.st_size);
    } else if (stat(path.c_str(), &st) != 0 || st.st_size == 0) {
      std::vector<uint8_t> j = scene(i, w, h);
      FILE *f = fopen(path.c_str(), "wb");
      fwrite(j.data(), 1, j.size(), f);
      fclose(f);
      total += j.size();
    } else {
      total += size_t(st.st_size);
    }
    xml += std::string("\n\t<Image clip_id=\"0\" fileName=\"") + name + "\" drawHistoryFile=\"\" origFileName=\"" +
           name + "\" timestamp=\"1328159488\" visibleTime=\"100\" chromaEnable=\"0\" />";
  }
  xml += "\n</Images>\n<Audio />\n</DAXAnimation>\n";
  FILE *f = fopen(dax.c_str(), "w");
  fwrite(xml.data(), 1, xml.size(), f);
  fclose(f);
  if (bytes) *bytes = total;
  return folder;
}

TAVProject *openProject(const std::string &folder, int n, int w = 640, int h = 480) {
  TAVProject *p = TAVProject_create(projectName(n, w, h).c_str(), folder.c_str(), (int16_t)w, (int16_t)h);
  p->readOnly = 1;  // the same files are opened again and again
  FILE *f = fopen((folder + "/" + projectName(n, w, h) + ".dax").c_str(), "r");
  TAVProject_loadFromFile(p, f, nullptr);
  fclose(f);
  return p;
}

daxtest::GLContext *gl() {
  static daxtest::GLContext ctx(64, 64);
  return &ctx;
}

void BM_Open2000(benchmark::State &state) {
  if (!gl()->ok()) return state.SkipWithError("no GL context");
  ComputeCurrentResolution(640, 480);
  TAVProject_setUseGL(1);
  size_t bytes = 0;
  std::string folder = makeProject(2000, &bytes);
  for (auto _ : state) {
    TAVProject *p = openProject(folder, 2000);
    if (p->firstClip->frameCount != 2000) state.SkipWithError("frames missing");
    TAVProject_destroy(p);
  }
  state.counters["frames"] = 2000;
  state.counters["avgJpegKB"] = double(bytes) / 2000 / 1024;
}
BENCHMARK(BM_Open2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_DecodeBaseline2000(benchmark::State &state) {
  std::string folder = makeProject(2000, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    char name[64];
    snprintf(name, sizeof name, "Image%04x%d.jpg", 0x5f000000 + i, i + 1);
    names.push_back(folder + "/Images/" + name);
  }
  for (auto _ : state) {
    std::vector<uint8_t> bytes, thumb;
    for (const std::string &n : names) {
      tavjpeg::readFile(n, bytes);
      tavjpeg::decodeTo(bytes.data(), bytes.size(), 64, 48, thumb);
      benchmark::DoNotOptimize(thumb.data());
    }
  }
}
BENCHMARK(BM_DecodeBaseline2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Peak resident memory (MB) of a child process that runs work; -1 when work fails.
template <typename Work> double childPeakMB(Work work) {
  pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ru.ru_maxrss / 1024.0;
}

// Peak resident memory of a process that opens a 10,000-frame project of w x h frames
// (measured in a child so that making the pictures does not count).
void BM_PeakRSS10000(benchmark::State &state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  size_t bytes = 0;
  std::string folder = makeProject(10000, &bytes, w, h);
  double peakMB = 0;
  for (auto _ : state) {
    peakMB = childPeakMB([&] {
      daxtest::GLContext ctx(64, 64);
      TAVProject_setUseGL(ctx.ok() ? 1 : 0);
      ComputeCurrentResolution((float)w, (float)h);
      TAVProject *p = openProject(folder, 10000, w, h);
      return p->firstClip->frameCount == 10000;
    });
    if (peakMB < 0) state.SkipWithError("open failed");
  }
  state.counters["peakRSS_MB"] = peakMB;
  state.counters["avgJpegKB"] = double(bytes) / 10000 / 1024;
}
BENCHMARK(BM_PeakRSS10000)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Opening a 10,000-frame project the way the studio does (read the file, close the old
// project, load, replay the journal, save): the whole open, and the file check that comes
// before it on its own. The project is a copy of P10000 whose pictures are hard links, so
// the studio's save touches none of the other benchmarks' files.
void ignore_request(TAVDocument *, int, void *, void *) {}

void BM_OpenInStudio10000(benchmark::State &state) {
  if (!gl()->ok()) return state.SkipWithError("no GL context");
  ComputeCurrentResolution(640, 480);
  TAVProject_setUseGL(1);
  const std::string source = makeProject(10000, nullptr);
  const std::string folder = benchRoot() + "/S10000";
  const std::string cmd = "rm -rf '" + folder + "' && cp -al '" + source + "' '" + folder + "' && mv '" +
                          folder + "/P10000.dax' '" + folder + "/S10000.dax'";
  if (system(cmd.c_str()) != 0) return state.SkipWithError("cannot copy the project");
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  doc->request.proc = ignore_request;
  double checkMs = 0;
  for (auto _ : state) {
    FILE *f = TAVDocument_openFile(doc, folder.c_str(), "S10000.dax");
    if (!f) {
      state.SkipWithError("cannot open the project file");
      break;
    }
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    TAVProject_fileKind(f);
    checkMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
    TAVDocument_openProject(doc, f, folder.c_str(), "S10000.dax");
    if (!doc->project || doc->project->firstClip->frameCount != 10000) {
      state.SkipWithError("frames missing");
      break;
    }
    state.PauseTiming();
    TAVDocument_closeProject(doc);
    state.ResumeTiming();
  }
  free(doc);
  state.counters["file_check_ms"] = state.iterations() ? checkMs / (double)state.iterations() : 0;
}
BENCHMARK(BM_OpenInStudio10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every frame of an opened 2,000-frame project shown once, as playback does: each step is a
// new sample for the viewer to fetch and decode at 640 x 480.
void BM_ViewerStep2000(benchmark::State &state) {
  if (!gl()->ok()) return state.SkipWithError("no GL context");
  ComputeCurrentResolution(640, 480);
  TAVProject_setUseGL(1);
  std::string folder = makeProject(2000, nullptr);
  TAVProject *p = openProject(folder, 2000);
  TAVMovie *movie = p->movie->movie;
  TAVVisualContext *vc = TAVVisualContext_create();
  TAVMovie_setVisualContext(movie, vc);
  int shown = 0;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      TAVMovie_setTime(movie, i * 100 + 50);
      TAVVisualContext_task(vc);
      if (TAVVisualContext_sampleIndex(vc) >= 0) ++shown;
    }
  }
  if (shown != 2000 * (int)state.iterations()) state.SkipWithError("pictures missing");
  state.counters["us_per_frame"] =
      benchmark::Counter(2000.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  TAVMovie_setVisualContext(movie, nullptr);
  TAVVisualContext_destroy(vc);
  TAVProject_destroy(p);
}
BENCHMARK(BM_ViewerStep2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Fetching every sample's bytes once, as the viewer and the export do before decoding: the
// part of a frame's cost that depends on where the bytes are kept.
void BM_SampleFetch2000(benchmark::State &state) {
  if (!gl()->ok()) return state.SkipWithError("no GL context");
  ComputeCurrentResolution(640, 480);
  TAVProject_setUseGL(1);
  std::string folder = makeProject(2000, nullptr);
  TAVProject *p = openProject(folder, 2000);
  TAVMovieTrack *track = p->movie->videoTrack;
  const int n = TAVMovieTrack_sampleCount(track);
  size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      size_t size = 0;
      const uint8_t *b = TAVMovieTrack_sampleData(track, i, &size, nullptr);
      benchmark::DoNotOptimize(b);
      total += size;
    }
  }
  if (n != 2000 || total / (size_t)state.iterations() < 2000u * 1000u)
    state.SkipWithError("samples missing");
  state.counters["us_per_sample"] =
      benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  TAVProject_destroy(p);
}
BENCHMARK(BM_SampleFetch2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The default export of an opened 500-frame project (50 s of movie).
void BM_Export500(benchmark::State &state) {
  if (!gl()->ok()) return state.SkipWithError("no GL context");
  ComputeCurrentResolution(640, 480);
  TAVProject_setUseGL(1);
  std::string folder = makeProject(500, nullptr);
  TAVProject *p = openProject(folder, 500);
  const std::string out = benchRoot() + "/export500.mov";
  for (auto _ : state) {
    if (TAVMovie_export(p->movie->movie, out.c_str(), nullptr) != 1) {
      state.SkipWithError("export failed");
      break;
    }
  }
  unlink(out.c_str());
  TAVProject_destroy(p);
}
BENCHMARK(BM_Export500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

// 1,000 sound tracks that all use one short WAV (one second, 44.1 kHz mono), as a project
// whose one sound was laid down again and again: the time to open it, and in a child the
// peak memory of a process that only opens it.
std::string makeTrackProject() {
  const int n = 1000;
  std::string folder = benchRoot() + "/T" + std::to_string(n);
  std::string dax = folder + "/T" + std::to_string(n) + ".dax";
  struct stat st;
  if (stat(dax.c_str(), &st) == 0) return folder;
  mkdir(benchRoot().c_str(), 0755);
  for (const char *sub : {"", "/Images", "/Audio", "/Data"}) mkdir((folder + sub).c_str(), 0755);
  std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1:sample_rate=44100 -ac 1 '" +
                    folder + "/Audio/Audio1.wav'";
  if (system(cmd.c_str()) != 0) return "";
  std::string text = "<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n\t<Clip id=\"0\" name=\"clip0\" "
                     "framerate=\"10.000000\" runtime=\"0\" />\n</Clips>\n<Images />\n<Audio>\n";
  for (int i = 0; i < n; ++i)
    text += "\t<AudioFile trackID=\"" + std::to_string(i + 2) + "\" startTime=\"" + std::to_string(i * 500) +
            "\" duration=\"1000\" frontOffset=\"0\" backOffset=\"0\" volume=\"256\" backgroundFlag=\"" +
            std::to_string(i % 2) + "\" audioMovieFile=\"Audio1.wav\" />\n";
  text += "</Audio>\n</DAXAnimation>\n";
  FILE *f = fopen(dax.c_str(), "w");
  if (!f) return "";
  fputs(text.c_str(), f);
  fclose(f);
  return folder;
}

TAVProject *openTracks(const std::string &folder) {
  TAVProject *p = TAVProject_create("T1000", folder.c_str(), 640, 480);
  p->readOnly = 1;
  FILE *f = fopen((folder + "/T1000.dax").c_str(), "r");
  TAVProject_loadFromFile(p, f, nullptr);
  fclose(f);
  return p;
}

bool all_tracks_readable(TAVProject *p) {
  int n = 0;
  for (TAVTrack *t = p->movie->firstTrack; t; t = t->next, ++n)
    if (!t->trackID) return false;
  return n == 1000;
}

void BM_Open1000TracksOfOneWav(benchmark::State &state) {
  std::string folder = makeTrackProject();
  if (folder.empty()) return state.SkipWithError("no sound made (ffmpeg)");
  TAVProject_setUseGL(0);
  for (auto _ : state) {
    TAVProject *p = openTracks(folder);
    if (!all_tracks_readable(p)) state.SkipWithError("tracks missing");
    TAVProject_destroy(p);
  }
  TAVProject_setUseGL(1);
}
BENCHMARK(BM_Open1000TracksOfOneWav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_PeakRSS1000TracksOfOneWav(benchmark::State &state) {
  std::string folder = makeTrackProject();
  if (folder.empty()) return state.SkipWithError("no sound made (ffmpeg)");
  double peakMB = 0;
  for (auto _ : state) {
    peakMB = childPeakMB([&] {
      TAVProject_setUseGL(0);
      return all_tracks_readable(openTracks(folder));
    });
    if (peakMB < 0) state.SkipWithError("open failed");
  }
  state.counters["peakRSS_MB"] = peakMB;
}
BENCHMARK(BM_PeakRSS1000TracksOfOneWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
