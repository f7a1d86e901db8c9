// Export speed: 600 JPEG frames of 640 x 480, and again of 1920 x 1080, with varying
// durations and a 20-second sound,
// exported with the shipped preset, against the ffmpeg command line encoding the same JPEG
// files with the same encoder settings and per-frame durations (concat demuxer), in the
// same run. Both outputs are then checked for their frame timing.
// For reference, the encoder alone: the same x264 settings on the frames already decoded
// (raw 4:2:0 pictures read from a file made once), no sound. No export can beat this with
// those settings; the summary also divides its processor time by the cores there are.
// Also an animated GIF of the first 300 frames against the command line with the same
// palette filters (split, palettegen, paletteuse at their defaults).
//
// Run: <build>/bin/media_export_bench   (the summary line at the end gives the ratio)
#include <benchmark/benchmark.h>

#include <glib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/export_preset.h"
#include "media/movie.h"
#include "media/player.h"
#include "media/writer.h"

namespace {

const int kFrames = 600;
// The picture sizes the movie export is timed at (the benchmark's argument).
const struct {
  int w, h;
} kSizes[] = {{640, 480}, {1920, 1080}};
const int kSizeCount = 2;

std::string g_dir;
std::string g_sizeDir[kSizeCount];             // the JPEGs and the list of each size
std::vector<std::string> g_jpegs[kSizeCount];
std::vector<int32_t> g_durations;
MEDIA_ExportPreset g_preset;
double g_best_dax[kSizeCount] = {}, g_best_cli[kSizeCount] = {};
double g_best_dax_gif = 0, g_best_cli_gif = 0;
const int kGifFrames = 300;
double g_cpu_dax[kSizeCount] = {}, g_cpu_cli[kSizeCount] = {}; // best processor time, s
double g_best_enc[kSizeCount] = {}, g_cpu_enc[kSizeCount] = {};

// Processor time so far of this process (who = RUSAGE_SELF) or its finished children.
double cpu_seconds(int who) {
  struct rusage u;
  getrusage(who, &u);
  return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
         u.ru_stime.tv_usec / 1e6;
}
void keep_best(double *best, double v) {
  if (*best == 0 || v < *best) *best = v;
}

int32_t frame_duration(int i) {
  static const int32_t pattern[] = {25, 33, 42}; // 33.3 ms on average: 20 s in all
  return pattern[i % 3];
}

std::string capture(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool make_size(int size) {
  if (!g_sizeDir[size].empty()) return true;
  const std::string dir = g_dir + "/" + std::to_string(kSizes[size].w) + "x" + std::to_string(kSizes[size].h);
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) return false;
  // Camera-like content: a moving test pattern with noise, so the encoder has real work.
  std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" +
                    std::to_string(kSizes[size].w) + "x" + std::to_string(kSizes[size].h) +
                    ":rate=30 -vf noise=alls=4:allf=t -frames:v " + std::to_string(kFrames) +
                    " -q:v 3 '" + dir + "/Image%04d.jpg'";
  if (system(cmd.c_str()) != 0) return false;
  std::ofstream list(dir + "/frames.txt");
  std::ofstream gifList(dir + "/gif_frames.txt");
  for (int i = 0; i < kFrames; ++i) {
    char name[64];
    snprintf(name, sizeof name, "Image%04d.jpg", i + 1);
    g_jpegs[size].push_back(dir + "/" + name);
    // "framerate 1000" makes the picture reader count in ms, so the durations arrive whole.
    list << "file '" << name << "'\noption framerate 1000\nduration " << frame_duration(i) / 1000.0
         << "\n";
    if (i < kGifFrames)
      gifList << "file '" << name << "'\noption framerate 1000\nduration " << frame_duration(i) / 1000.0
              << "\n";
  }
  // Used as documented: the concat demuxer has no duration for the last picture to keep,
  // which is the command line's known loss on the last frame.
  g_sizeDir[size] = dir;
  return true;
}

bool setup(int size = 0) {
  if (g_dir.empty()) {
    char *d = g_dir_make_tmp("daxbench-XXXXXX", nullptr);
    if (!d) return false;
    g_dir = d;
    g_free(d);
    std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                      "sine=frequency=440:sample_rate=44100:duration=20 -ac 2 '" + g_dir +
                      "/Audio00000.wav'";
    if (system(cmd.c_str()) != 0) return false;
    for (int i = 0; i < kFrames; ++i) g_durations.push_back(frame_duration(i));
    if (MEDIA_loadExportPreset(TAV_BENCH_PRESET, &g_preset) != 1) return false;
  }
  return make_size(size);
}

// The movie of the first frames of a size: each JPEG read and added, then laid on the
// track and cut to its duration, as editing a project does.
TAVMovie *make_movie(int size, int frames) {
  const int W = kSizes[size].w, H = kSizes[size].h;
  TAVMovie *movie = TAVMovie_create();
  TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, W, H);
  MEDIA_SampleDescription desc = {MEDIA_CODEC_JPEG, W, H};
  int32_t t = 0;
  for (int i = 0; i < frames; ++i) {
    gchar *bytes = nullptr;
    gsize bytesSize = 0;
    g_file_get_contents(g_jpegs[size][(size_t)i].c_str(), &bytes, &bytesSize, nullptr);
    int32_t m = TAVMovieTrack_addSample(v, bytes, bytesSize, &desc, 1000);
    g_free(bytes);
    TAVMovieTrack_insertMediaSpan(v, t, m, 1000);
    TAVMovieTrack_deleteSegment(v, t, 1000 - g_durations[(size_t)i]);
    t += g_durations[(size_t)i];
  }
  return movie;
}

void BM_DaxExport(benchmark::State &state) {
  const int size = (int)state.range(0);
  if (!setup(size)) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  for (auto _ : state) {
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    // Building the movie is part of the export's cost: every JPEG is read and added.
    TAVMovie *movie = make_movie(size, kFrames);
    TAVMovie_newSoundTrack(movie, (g_dir + "/Audio00000.wav").c_str(), 256);
    MEDIA_ExportOptions opt = {};
    opt.preset = &g_preset;
    int ok = TAVMovie_export(movie, (g_sizeDir[size] + "/dax.mov").c_str(), &opt);
    TAVMovie_destroy(movie);
    if (!ok) {
      state.SkipWithError("export failed");
      return;
    }
    const double cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
    state.counters["cpu_s"] = cpu;
    keep_best(&g_cpu_dax[size], cpu);
  }
}

// Times the ffmpeg command line once per iteration; the processor time of the child goes to
// the cpu_s counter and the best of it to *best.
void time_command(benchmark::State &state, const char *args, double *best) {
  for (auto _ : state) {
    const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
    if (system(args) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    const double cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu0;
    state.counters["cpu_s"] = cpu;
    keep_best(best, cpu);
  }
}

void BM_CommandLine(benchmark::State &state) {
  const int size = (int)state.range(0);
  if (!setup(size)) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  char args[1024];
  snprintf(args, sizeof args,
           "ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i '%s/frames.txt' -i "
           "'%s/Audio00000.wav' -map 0:v -map 1:a -fps_mode passthrough -enc_time_base:v 1:1000 -c:v libx264 -preset %s "
           "-crf %d -bf 0 -pix_fmt yuv420p -color_range tv -colorspace smpte170m "
           "-color_primaries smpte170m -color_trc bt709 -c:a aac -b:a %d -ar %d -ac %d "
           "-movflags +faststart '%s/cli.mov'",
           g_sizeDir[size].c_str(), g_dir.c_str(), g_preset.preset, g_preset.crf, g_preset.audioBitrate,
           g_preset.audioRate, g_preset.audioChannels, g_sizeDir[size].c_str());
  time_command(state, args, &g_cpu_cli[size]);
}

void BM_EncoderAlone(benchmark::State &state) {
  const int size = (int)state.range(0);
  if (!setup(size)) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  const std::string raw = g_sizeDir[size] + "/frames.yuv";
  struct stat st = {};
  if (stat(raw.c_str(), &st) != 0) {
    const std::string decode = "ffmpeg -nostdin -loglevel error -y -i '" + g_sizeDir[size] +
                               "/Image%04d.jpg' -pix_fmt yuv420p -f rawvideo '" + raw + "'";
    if (system(decode.c_str()) != 0) {
      state.SkipWithError("frames could not be decoded");
      return;
    }
  }
  char args[1024];
  snprintf(args, sizeof args,
           "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt yuv420p -s %dx%d -r 30 -i '%s' "
           "-c:v libx264 -preset %s -crf %d -bf 0 -pix_fmt yuv420p -color_range tv '%s/enc.mov'",
           kSizes[size].w, kSizes[size].h, raw.c_str(), g_preset.preset, g_preset.crf,
           g_sizeDir[size].c_str());
  time_command(state, args, &g_cpu_enc[size]);
}

void BM_DaxGif(benchmark::State &state) {
  if (!setup()) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  for (auto _ : state) {
    TAVMovie *movie = make_movie(0, kGifFrames);
    MEDIA_ExportPreset preset;
    MEDIA_defaultExportPreset(&preset);
    snprintf(preset.container, sizeof preset.container, "gif");
    MEDIA_ExportOptions opt = {};
    opt.preset = &preset;
    int ok = TAVMovie_export(movie, (g_sizeDir[0] + "/dax.gif").c_str(), &opt);
    TAVMovie_destroy(movie);
    if (!ok) {
      state.SkipWithError("GIF export failed");
      return;
    }
  }
}

void BM_CommandLineGif(benchmark::State &state) {
  if (!setup()) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i '" + g_sizeDir[0] +
                          "/gif_frames.txt' -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' "
                          "-fps_mode passthrough '" + g_sizeDir[0] + "/cli.gif'";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
}

// Playback clock against the wall clock: a 10-second movie played on the SDL device (the
// dummy driver where there is no sound card), polled as the studio's playback timer does.
void BM_PlayerClock(benchmark::State &state) {
  for (auto _ : state) {
    TAVMovie *movie = TAVMovie_create();
    TAVMovieTrack *v = TAVMovie_newVideoTrack(movie, 16, 16);
    static const unsigned char tiny[] = {0xff, 0xd8, 0xff, 0xd9};
    MEDIA_SampleDescription desc = {MEDIA_CODEC_JPEG, 16, 16};
    TAVMovieTrack_insertMediaSpan(v, 0, TAVMovieTrack_addSample(v, tiny, sizeof tiny, &desc, 10000), 10000);
    TAVMovie_start(movie);
    const auto t0 = std::chrono::steady_clock::now();
    double worst = 0, end = 0;
    while (TAVMovie_isPlaying(movie)) {
      TAVMovie_task(movie);
      const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const int32_t t = TAVMovie_time(movie);
      if (t < 10000) worst = std::max(worst, std::fabs(wall - t));
      end = wall;
      std::this_thread::sleep_for(std::chrono::microseconds(3300));
    }
    TAVMovie_destroy(movie);
    state.counters["max_offset_ms"] = worst;
    state.counters["wall_at_end_ms"] = end;
  }
}
BENCHMARK(BM_PlayerClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_DaxExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_CommandLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_EncoderAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_DaxGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_CommandLineGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// Collects the best wall time of each side and prints the usual console table.
class Reporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      double s = r.GetAdjustedRealTime() / 1000.0;
      const std::string name = r.benchmark_name();
      for (int k = 0; k < kSizeCount; ++k) {
        const std::string arg = "/" + std::to_string(k) + "/";
        if (name.rfind("BM_DaxExport" + arg, 0) == 0) keep_best(&g_best_dax[k], s);
        if (name.rfind("BM_CommandLine" + arg, 0) == 0) keep_best(&g_best_cli[k], s);
        if (name.rfind("BM_EncoderAlone" + arg, 0) == 0) keep_best(&g_best_enc[k], s);
      }
      if (name.rfind("BM_DaxGif", 0) == 0) keep_best(&g_best_dax_gif, s);
      if (name.rfind("BM_CommandLineGif", 0) == 0) keep_best(&g_best_cli_gif, s);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Frame timing of a file: count, sum of sample durations, and the last one.
void timing(const std::string &file, int *count, long *total, long *last) {
  std::string out = capture("ffprobe -v error -select_streams v:0 -show_entries "
                            "packet=pts_time,duration_time -of csv=p=0 '" + file + "'");
  std::vector<std::pair<long, long>> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double p = 0, d = 0;
    if (sscanf(line.c_str(), "%lf,%lf", &p, &d) >= 1) rows.push_back({lround(p * 1000), lround(d * 1000)});
  }
  std::sort(rows.begin(), rows.end());
  *count = (int)rows.size();
  *total = 0;
  for (auto &r : rows) *total += r.second;
  *last = rows.empty() ? 0 : rows.back().second;
}

int exact_frames(const std::string &file) {
  std::string out = capture("ffprobe -v error -select_streams v:0 -show_entries "
                            "packet=pts_time,duration_time -of csv=p=0 '" + file + "'");
  std::vector<std::pair<long, long>> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double p = 0, d = 0;
    if (sscanf(line.c_str(), "%lf,%lf", &p, &d) >= 1) rows.push_back({lround(p * 1000), lround(d * 1000)});
  }
  std::sort(rows.begin(), rows.end());
  int exact = 0;
  for (size_t i = 0; i < rows.size() && i < g_durations.size(); ++i)
    exact += rows[i].second == g_durations[i];
  return exact;
}

} // namespace

int main(int argc, char **argv) {
  // The two sides alternate, so a change in machine load falls on both alike.
  std::vector<char *> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int n = (int)args.size();
  benchmark::Initialize(&n, args.data());
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  long want = 0;
  for (int32_t d : g_durations) want += d;
  for (int k = 0; k < kSizeCount; ++k) {
    if (g_best_dax[k] <= 0 || g_best_cli[k] <= 0) continue;
    const std::string dax = g_sizeDir[k] + "/dax.mov", cli = g_sizeDir[k] + "/cli.mov";
    int nd, nc;
    long td, tc, ld, lc;
    timing(dax, &nd, &td, &ld);
    timing(cli, &nc, &tc, &lc);
    printf("export %dx%d: dax %.2f s, command line %.2f s, ratio %.3f (target <= %s)\n", kSizes[k].w,
           kSizes[k].h, g_best_dax[k], g_best_cli[k], g_best_dax[k] / g_best_cli[k],
           k == 1 ? "0.7" : "1.05");
    printf("  processor time: dax %.2f s, command line %.2f s, ratio %.3f\n", g_cpu_dax[k], g_cpu_cli[k],
           g_cpu_cli[k] > 0 ? g_cpu_dax[k] / g_cpu_cli[k] : 0.0);
    if (g_best_enc[k] > 0) {
      const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
      printf("  encoder alone on decoded frames: %.2f s (%.3f of the command line), processor "
             "time %.2f s; spread over all %ld cores: %.3f of the command line\n",
             g_best_enc[k], g_best_enc[k] / g_best_cli[k], g_cpu_enc[k], cores,
             g_cpu_enc[k] / cores / g_best_cli[k]);
    }
    struct stat sd = {}, sc = {};
    stat(dax.c_str(), &sd);
    stat(cli.c_str(), &sc);
    printf("  size: dax %.2f MB, command line %.2f MB\n", sd.st_size / 1e6, sc.st_size / 1e6);
    printf("  timing: wanted %d frames, %ld ms, last %d ms\n", kFrames, want, g_durations.back());
    printf("  timing: dax  %d frames, %ld ms, last %ld ms, %d/%d frames exact\n", nd, td, ld,
           exact_frames(dax), kFrames);
    printf("  timing: cli  %d frames, %ld ms, last %ld ms, %d/%d frames exact\n", nc, tc, lc,
           exact_frames(cli), kFrames);
  }
  if (g_best_dax_gif > 0 && g_best_cli_gif > 0) {
    printf("gif: dax %.2f s, command line %.2f s, ratio %.3f (target <= 1.0)\n", g_best_dax_gif,
           g_best_cli_gif, g_best_dax_gif / g_best_cli_gif);
    struct stat sd = {}, sc = {};
    stat((g_sizeDir[0] + "/dax.gif").c_str(), &sd);
    stat((g_sizeDir[0] + "/cli.gif").c_str(), &sc);
    printf("gif size: dax %.2f MB, command line %.2f MB\n", sd.st_size / 1e6, sc.st_size / 1e6);
  }
  if (!g_dir.empty() && !getenv("DAX_KEEP_TEMP")) {
    std::string rm = "rm -rf '" + g_dir + "'";
    if (system(rm.c_str()) != 0) fprintf(stderr, "bench: cannot remove %s\n", g_dir.c_str());
  }
  return 0;
}
