// Playback and the strip under load: the main thread's share of a frame change at two
// picture sizes (moved to by hand, and during real-time playback), one real-time pass
// counting late and skipped pictures, drawing the capture
// screen with a long project zoomed in, and how far the picture trails the sound clock.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture/QTCamera.h"
#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "media/player.h"
#include "project/project.h"
#include "project/project_jpeg.h"
#include "support/gl_context.h"
#include "support/test_util.h"
#include "timeline/frame_operations.h"
#include "timeline/manager.h"
#include "timeline/timeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// A camera-like picture: a gradient with grain, so the decoder has real work.
std::vector<uint8_t> grainy_jpeg(int w, int h, int seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &argb[(size_t(y) * w + x) * 4];
      int base = (x * 255 / w + seed * 20) & 255;
      p[0] = 255;
      p[1] = (uint8_t)std::clamp(base + noise(rng), 0, 255);
      p[2] = (uint8_t)std::clamp(y * 255 / h + noise(rng), 0, 255);
      p[3] = (uint8_t)std::clamp(128 + noise(rng), 0, 255);
    }
  std::vector<uint8_t> jpeg;
  tavjpeg::encode(argb.data(), w, h, 85, jpeg);
  return jpeg;
}

struct Studio {
  daxtest::GLContext gl;
  daxtest::TempDir workspace;
  TAVDocument *doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  TAVProject *project = nullptr;
  TAVVisualContext *context = nullptr;
  Studio() { TAVDocument_create(doc, workspace.path().c_str(), workspace.path().c_str()); }
  ~Studio() {
    if (project && project->movie && project->movie->movie) TAVMovie_stop(project->movie->movie);
    doc->project = nullptr;
    doc->playback.currentFrame = nullptr;
    doc->playback.textureContext = nullptr;
    TAVVisualContext_destroy(context);
    TAVProject_destroy(project);
    TAVDocument_destroy(doc);
    free(doc);
  }
  void show(int interface) {
    BeginTransition(interface, doc, TAV_TRANSITION_IMMEDIATE);
    while (TAVDocument_animate(doc)) {
    }
  }
  // frames pictures of w x h, each shown for duration ms; distinct pictures cycle.
  void makeProject(int frames, int duration, int w, int h, int distinct) {
    ComputeCurrentResolution((float)w, (float)h);
    std::string folder = workspace.path() + "/Bench";
    for (const char *sub : {"", "/Images", "/Audio", "/Data"}) mkdir((folder + sub).c_str(), 0755);
    std::vector<std::string> names;
    for (int i = 0; i < distinct; ++i) {
      std::vector<uint8_t> jpeg = grainy_jpeg(w, h, i);
      names.push_back("P" + std::to_string(i) + ".jpg");
      daxtest::writeFile(folder + "/Images/" + names.back(), std::string(jpeg.begin(), jpeg.end()));
    }
    project = TAVProject_create("Bench", folder.c_str(), (int16_t)w, (int16_t)h);
    TAVProject_addClip(project);
    project->firstClip->framerate = 1000.0f / duration;
    for (int i = 0; i < frames; ++i) {
      const char *name = names[i % distinct].c_str();
      TAVProject_appendFrame(project, duration, 1, name, name, "", 0, nullptr, nullptr, "", 0, i - 1 < 0 ? 0 : i - 1,
                             nullptr);
    }
    project->currentClip = project->firstClip;
    doc->project = project;
    doc->playback.currentFrame = project->firstClip->firstFrame;
    doc->playback.currentFrameNumber = 0;
    doc->timelineScale.percentVisible = 1;
    doc->timeline.visibleTimeRange = project->runtime;
    context = TAVVisualContext_create();
    TAVMovie_setVisualContext(project->movie->movie, context);
    doc->playback.textureContext = context;
  }
  // The capture screen drawn once, as it is on screen while a movie plays: the viewer's
  // size in pixels is then known and bounds the decoded picture.
  void drawViewer() {
    show(TAV_INTERFACE_SNAPSHOT);
    TAVDocument_draw(doc);
    glFinish();
  }
};

// Main-thread time of one frame change with the movie stopped, as when stepping or
// scrubbing: the movie moved to the next frame, then one playback tick (decode of the new
// sample on the main thread, nothing being decoded ahead, and its upload into the viewer
// texture). The
// third argument 1 draws the viewer first; with 0 the decode bound is the one used before
// any draw. The viewer's size, once drawn, stays known for the process, so the 0 cases
// are registered first.
void BM_FrameChange(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  int w = (int)state.range(0), h = (int)state.range(1);
  studio.makeProject(300, 33, w, h, 10);
  if (state.range(2)) studio.drawViewer();
  TAVMovie *movie = studio.project->movie->movie;
  int i = 0;
  for (auto _ : state) {
    TAVMovie_setTime(movie, (i % 300) * 33);
    TAVDocument_playbackTick(studio.doc);
    glFinish();
    ++i;
  }
  int32_t pw = 0, ph = 0, stride = 0;
  TAVVisualContext_copyImage(studio.context, &pw, &ph, &stride);
  state.counters["picture_w"] = pw;
  state.counters["picture_h"] = ph;
}
BENCHMARK(BM_FrameChange)
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

// One pass over 300 frames at 30 fps in real time, polled every 3.3 ms like the shell's
// timer. Besides the pictures that came up late or never, it times the main thread's ticks
// (each tick and the upload it made, through glFinish): the CPU time and wall time of those
// that brought a new picture up, all of them together (a picture decoded in an earlier tick
// is paid for there), and the longest single tick.
struct PassStats {
  int late = 0;         // shown more than half a period after they were due
  int skipped = 0;      // never shown
  double worstDelay = 0; // ms
  int changes = 0;      // ticks that changed the picture
  double changeCpuSum = 0, changeCpuMax = 0;   // ms of main-thread CPU time in those ticks
  double changeWallSum = 0, changeWallMax = 0; // ms of wall time in those ticks
  double allCpuSum = 0;   // ms of main-thread CPU time in every tick of the pass
  double tickWallMax = 0; // ms, the longest tick of the pass
  int draws = 0;          // screens drawn (when the pass draws)
  double drawWallMax = 0; // ms, the longest of them, through glFinish
};

double thread_cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// With draw set, the screen is drawn after a tick that changed what it shows, at most once
// every 1/60 s as the window's frame clock asks for renders; the shell renders on the same
// thread, so drawing delays the next tick as it does in the studio.
PassStats real_time_pass(Studio &studio, bool draw = false) {
  Clock::time_point lastDraw = Clock::now() - std::chrono::seconds(1);
  PassStats s;
  TAVMovie *movie = studio.project->movie->movie;
  TAVDocument_setCurrentTime(studio.doc, 0);
  TAVDocument_playbackTick(studio.doc);
  int shown = TAVVisualContext_sampleIndex(studio.context);
  int lastFrame = shown >= 0 ? 0 : -1;
  studio.doc->playback.playing = 1;
  TAVMovie_start(movie);
  while (studio.doc->playback.playing) {
    const double cpu0 = thread_cpu_ms();
    const Clock::time_point wall0 = Clock::now();
    TAVDocument_playbackTick(studio.doc);
    glFinish();
    const double cpu = thread_cpu_ms() - cpu0;
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - wall0).count();
    s.allCpuSum += cpu;
    s.tickWallMax = std::max(s.tickWallMax, wall);
    int now = TAVMovie_time(movie);
    int index = TAVVisualContext_sampleIndex(studio.context);
    if (index != shown && index >= 0) {
      // Which frame of the list this picture is: samples were appended in order.
      int f = index;
      int due = f * 33;
      double delay = now - due;
      if (delay > 33 / 2.0) ++s.late;
      if (delay > s.worstDelay) s.worstDelay = delay;
      if (lastFrame >= 0 && f > lastFrame + 1) s.skipped += f - lastFrame - 1;
      lastFrame = f;
      shown = index;
      ++s.changes;
      s.changeCpuSum += cpu;
      s.changeCpuMax = std::max(s.changeCpuMax, cpu);
      s.changeWallSum += wall;
      s.changeWallMax = std::max(s.changeWallMax, wall);
    }
    if (draw && TAVDocument_needsDraw(studio.doc) && Clock::now() - lastDraw >= std::chrono::microseconds(16667)) {
      const Clock::time_point d0 = Clock::now();
      lastDraw = d0;
      TAVDocument_draw(studio.doc);
      glFinish();
      s.drawWallMax = std::max(s.drawWallMax, std::chrono::duration<double, std::milli>(Clock::now() - d0).count());
      ++s.draws;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(3300));
  }
  if (lastFrame < 299) s.skipped += 299 - lastFrame;
  return s;
}

// Arguments: the picture size, and 1 to draw the capture screen (the 16:9 picture
// letterboxed in the viewer) whenever a tick changed it.
void BM_RealTimePass(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  int w = (int)state.range(0), h = (int)state.range(1);
  studio.makeProject(300, 33, w, h, 10);
  studio.drawViewer();
  PassStats s;
  for (auto _ : state) s = real_time_pass(studio, state.range(2) != 0);
  state.counters["late"] = s.late;
  state.counters["skipped"] = s.skipped;
  state.counters["worst_delay_ms"] = s.worstDelay;
  if (state.range(2)) {
    state.counters["draws"] = s.draws;
    state.counters["draw_wall_max_ms"] = s.drawWallMax;
  }
}
BENCHMARK(BM_RealTimePass)
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The same real-time pass, reporting what a frame change costs the main thread while the
// movie plays. change_*: the ticks that brought a new picture up (mean and worst);
// cpu_per_change_ms: the main thread's CPU time over the whole pass divided by the pictures
// shown, which counts a decode wherever it happened; tick_wall_max_ms: the longest the main
// thread was held by one tick. A frame lasts 33 ms, so 11 ms is a third of it.
void BM_PlaybackMainThread(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  int w = (int)state.range(0), h = (int)state.range(1);
  studio.makeProject(300, 33, w, h, 10);
  studio.drawViewer();
  PassStats s;
  for (auto _ : state) s = real_time_pass(studio);
  const double n = s.changes ? s.changes : 1;
  state.counters["change_cpu_ms"] = s.changeCpuSum / n;
  state.counters["change_cpu_max_ms"] = s.changeCpuMax;
  state.counters["change_wall_ms"] = s.changeWallSum / n;
  state.counters["change_wall_max_ms"] = s.changeWallMax;
  state.counters["cpu_per_change_ms"] = s.allCpuSum / n;
  state.counters["tick_wall_max_ms"] = s.tickWallMax;
  state.counters["late"] = s.late;
  state.counters["skipped"] = s.skipped;
}
BENCHMARK(BM_PlaybackMainThread)->Args({640, 480})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kSecond);

// The whole capture screen with 2,000 frames, zoomed so that 200 are in view, redrawn as it
// is for every camera frame while the strip stands still. Argument 1: the screen's picture, the
// frame lane and the viewer's frame are put back from their kept copies, as in the studio; 0:
// everything is drawn every time.
// Arguments: what is kept (0 nothing, every part drawn every time; 1 the parts' own copies,
// something else on screen having changed before each drawing; 2 the whole screen as well,
// nothing but the camera changing) and whether a test-pattern camera runs at 30 pictures a
// second.
// With the camera, every drawing comes 34 ms after the last (not timed), so each one shows a
// new camera picture, uploaded within the timed part as the studio does.
void BM_DrawCaptureScreenLongProject(benchmark::State &state) {
  const int keeping = (int)state.range(0);
  TAV_setKeptPicturesEnabled(keeping > 0);
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  TAVDocument_draw(studio.doc);
  studio.makeProject(2000, 100, 160, 120, 10);
  studio.show(TAV_INTERFACE_SNAPSHOT);
  QTCamera *camera = nullptr;
  if (state.range(1)) {
    camera = QTCamera_init("testsrc");
    if (!camera) return state.SkipWithError("no test-pattern camera");
    QTCamera_Open(camera);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!QTCamera_service(camera) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    studio.doc->camera = camera;
  }
  studio.doc->timelineScale.position = 0.1f;
  studio.doc->timelineScale.percentVisible = 0.1f;
  studio.doc->timelineSlider.position = 0.6f;
  TAVDocument_tick(studio.doc);
  studio.doc->timeline.visibleTimeRange = 20000;
  studio.doc->timeline.visibleTimeStart = 120000;
  studio.doc->timeline.selectionStart = 1250;
  studio.doc->timeline.selectionRange = 3;
  TAVDocument_draw(studio.doc);
  glFinish();
  // Time spent sending the drawing (camera upload included), and then waiting for the
  // rasterizer to finish it.
  double submit = 0, finish = 0;
  int n = 0, pictures = 0;
  const int hits[4] = {studio.doc->redraw.screenHits, TAV_screenPictureHits(studio.doc), TAV_frameLaneCacheHits(),
                       TAV_viewerPictureHits(studio.doc)};
  for (auto _ : state) {
    if (camera) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(34));
      state.ResumeTiming();
    }
    auto t0 = Clock::now();
    if (camera) pictures += QTCamera_service(camera);
    if (keeping < 2) TAVDocument_changed(studio.doc);
    TAVDocument_draw(studio.doc);
    auto t1 = Clock::now();
    glFinish();
    auto t2 = Clock::now();
    submit += std::chrono::duration<double, std::milli>(t1 - t0).count();
    finish += std::chrono::duration<double, std::milli>(t2 - t1).count();
    ++n;
  }
  state.counters["submit_ms"] = submit / n;
  state.counters["finish_ms"] = finish / n;
  state.counters["frame_ms"] = (submit + finish) / n;
  // Share of the draws that put the whole screen, the screen's picture, the lane and the
  // viewer back, and that showed a new camera picture.
  state.counters["kept_whole"] = double(studio.doc->redraw.screenHits - hits[0]) / n;
  state.counters["kept_picture"] = double(TAV_screenPictureHits(studio.doc) - hits[1]) / n;
  state.counters["kept_lane"] = double(TAV_frameLaneCacheHits() - hits[2]) / n;
  state.counters["kept_viewer"] = double(TAV_viewerPictureHits(studio.doc) - hits[3]) / n;
  if (camera) state.counters["new_camera_picture"] = double(pictures) / n;
  state.counters["frames_walked_per_draw"] = TAV_timelineFramesVisited();
  studio.doc->camera = nullptr;
  QTCamera_Destroy(camera);
  TAV_setKeptPicturesEnabled(1);
}
BENCHMARK(BM_DrawCaptureScreenLongProject)
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// The frame lane alone, same project and window, drawn every time.
void BM_DrawFrameLane(benchmark::State &state) {
  TAV_setFrameLaneCacheEnabled(0);
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  TAVDocument_draw(studio.doc);
  studio.makeProject(2000, 100, 160, 120, 10);
  studio.doc->timeline.visibleTimeRange = (int)state.range(0) * 100;
  studio.doc->timeline.visibleTimeStart = 120000;
  TAVView *lane = TAVView_build(nullptr, TimelineFrameDisplayCallback, TAVRect_create(0, 94, 800, 55), 0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (auto _ : state) {
    TAVView_draw(lane, studio.doc);
    glFinish();
  }
  TAVView_destroy(lane);
  TAV_setFrameLaneCacheEnabled(1);
}
BENCHMARK(BM_DrawFrameLane)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// Decoding alone: the visual context's task after a move to the next frame, no upload.
// Registered after the frame-change cases, whose draws already made the viewer's size known.
void BM_DecodeOnly(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  studio.makeProject(300, 33, (int)state.range(0), (int)state.range(1), 10);
  // 1: bounded by the viewer's drawn size, as the playback tick does.
  if (state.range(2)) {
    studio.drawViewer();
    TAV_viewerLimitDecodeSize(studio.doc);
  }
  TAVMovie *movie = studio.project->movie->movie;
  int i = 0;
  for (auto _ : state) {
    TAVMovie_setTime(movie, (i++ % 300) * 33);
    TAVMovie_task(movie);
    TAVVisualContext_task(studio.context);
  }
}
BENCHMARK(BM_DecodeOnly)->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Unit(benchmark::kMillisecond);

// A 60-second project with a sound track: at every picture change, how far the shown
// picture's start lies behind the sound clock (the movie's time follows the audio
// device's consumed frames). Reports the worst and the mean.
void BM_SoundPictureOffset(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  studio.makeProject(600, 100, 640, 480, 10);
  std::string audio = studio.project->path + std::string("/Audio/tone.wav");
  std::string command = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=60 \"" + audio + "\"";
  if (daxtest::run(command) != 0) return state.SkipWithError("ffmpeg could not make the tone");
  TAVProject_appendAudioTrack(studio.project, "tone.wav", 0, 0, 60000, 256, 0, 0);
  TAVMovie *movie = studio.project->movie->movie;
  double worst = 0, sum = 0;
  int changes = 0;
  for (auto _ : state) {
    TAVDocument_setCurrentTime(studio.doc, 0);
    TAVDocument_playbackTick(studio.doc);
    int shown = TAVVisualContext_sampleIndex(studio.context);
    studio.doc->playback.playing = 1;
    TAVMovie_start(movie);
    while (studio.doc->playback.playing) {
      TAVDocument_playbackTick(studio.doc);
      int index = TAVVisualContext_sampleIndex(studio.context);
      if (index != shown && index >= 0) {
        int sound = TAVMovie_time(movie);
        double offset = std::fabs(sound - index * 100.0);
        worst = std::max(worst, offset);
        sum += offset;
        ++changes;
        shown = index;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(3300));
    }
  }
  state.counters["worst_offset_ms"] = worst;
  state.counters["mean_offset_ms"] = changes ? sum / changes : 0;
  state.counters["picture_changes"] = changes;
}
BENCHMARK(BM_SoundPictureOffset)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The timeline manager's reset on a whole selection of n frames: each frame is re-timed on its
// own, so this grows faster than n. The rate alternates, so every pass changes every frame.
void BM_ResetSelection(benchmark::State &state) {
  Studio studio;
  if (!studio.gl.ok()) return state.SkipWithError("no GL context");
  const int n = (int)state.range(0);
  studio.makeProject(n, 54, 160, 120, 10);
  studio.doc->timeline.selectionStart = 0;
  studio.doc->timeline.selectionRange = n;
  bool twelve = true;
  for (auto _ : state) {
    studio.project->firstClip->framerate = twelve ? 12.0f : 10.0f;
    twelve = !twelve;
    TAV_resetSelectionDuration(studio.doc);
  }
  if (studio.project->firstClip->firstFrame->visibleTime != 83 &&
      studio.project->firstClip->firstFrame->visibleTime != 100)
    state.SkipWithError("reset did not give one frame period");
}
BENCHMARK(BM_ResetSelection)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
