// Movie export: the preset export (the project folder's name + ".mov", settings from the
// "hd_export.rtm" resource) and the export with the user's own choices of format (movies,
// GIF, PNG sequence), size and quality. The encoding itself is the media layer's.
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/export_preset.h"
#include "media/writer.h"
#include "project/project.h"
#include "project/project_files.h"
#include "project/project_internal.h"
#include "settings/SUtility.h"

namespace {

// The setters below fill this shared state. TAVProject_export is what reads the progress pair,
// while the other export functions take their progress callback as an argument; the preset name is
// used by every preset export.
TAVExportChoices g_choices;
bool g_haveChoices = false;
TAVExportProgress g_progress = nullptr;
std::string g_presetName = "hd_export.rtm";
void *g_progressCookie = nullptr;

// Lives on run_export's stack for one export. started records that the callback has seen stage 0,
// so stage 2 is sent only to a display that was opened.
struct ProgressBridge {
  TAVExportProgress fn;
  void *cookie;
  bool started = false;
};

// The caller's progress display (the studio's runs its main loop) leaves errno as the export
// had it, so that a failed write's reason reaches the caller.
void on_progress(void *user, int32_t done, int32_t total) {
  ProgressBridge *b = (ProgressBridge *)user;
  if (!b->fn) return;
  const int error = errno;
  // The total is known only once the media layer reports, so its first report produces two calls:
  // stage 0 with the total, then stage 1 with the amount done.
  if (!b->started) {
    b->started = true;
    b->fn(b->cookie, 0, total);
  }
  b->fn(b->cookie, 1, done);
  errno = error;
}

// Returns 1 on success and 0 on failure, with errno as TAVMovie_export left it. The early refusal
// sets no errno, so a caller that wants a reason from errno clears it beforehand.
int run_export(TAVProject *project, const char *out, const MEDIA_ExportPreset *preset,
               TAVExportProgress progress, void *cookie) {
  if (!project || !project->movie || !project->movie->movie || !out || !*out) return 0;
  ProgressBridge bridge{progress, cookie};
  MEDIA_ExportOptions options;
  memset(&options, 0, sizeof options);
  options.preset = preset;
  options.progress = on_progress;
  options.progressUser = &bridge;
  int ok = TAVMovie_export(project->movie->movie, out, &options);
  const int error = errno;
  // started is set only when the callback is non-null, so this call needs no check of its own. It
  // comes on failure too, and errno is kept around it because the callback may change it.
  if (bridge.started) progress(cookie, 2, 0);
  errno = error;
  return ok ? 1 : 0;
}

} // namespace

void TAV_setExportChoices(const TAVExportChoices *choices) {
  if (choices) {
    g_choices = *choices;
    g_haveChoices = true;
  } else {
    g_haveChoices = false;
  }
}

// The pointer refers to the shared copy, so a later TAV_setExportChoices changes what it shows.
// NULL means that no choices are set.
const TAVExportChoices *TAV_exportChoices(void) { return g_haveChoices ? &g_choices : nullptr; }

void TAV_setExportPresetName(const char *name) { g_presetName = name && *name ? name : "hd_export.rtm"; }

void TAV_setExportProgress(TAVExportProgress progress, void *cookie) {
  g_progress = progress;
  g_progressCookie = cookie;
}

namespace {
const struct {
  int container;
  const char *extension;
  const char *muxer;
} kFormats[] = {{TAV_EXPORT_MOV, ".mov", "mov"},   {TAV_EXPORT_MP4, ".mp4", "mp4"},
                {TAV_EXPORT_WEBM, ".webm", "webm"}, {TAV_EXPORT_GIF, ".gif", "gif"},
                {TAV_EXPORT_PNG, ".png", "png"}};

// An unknown container falls back to "mov", as TAV_exportExtension falls back to ".mov", so name
// and muxer agree.
const char *muxer_of(int container) {
  for (const auto &f : kFormats)
    if (f.container == container) return f.muxer;
  return "mov";
}

// The widest picture of a frameW x frameH project's shape that is still no larger than a
// frame can be (TAV_isUsableFrameSize's bounds): a width chosen for a wide project would make
// a tall one's pictures tens of thousands of lines high, and their memory gigabytes.
int widest_picture(int frameW, int frameH) {
  if (frameW <= 0 || frameH <= 0) return TAV_MAX_FRAME_SIDE;
  int w = TAV_MAX_FRAME_SIDE;
  // Rounds to the nearest line, then down to an even one: 640 x 480 at width 854 gives 640.5,
  // which becomes 641 and then 640. The product is taken in 64 bits because two sides and the
  // doubling can outgrow an int.
  auto height = [&](int width) { return (int)(((int64_t)frameH * width * 2 + frameW) / (2 * frameW)) & ~1; };
  while (w > 16 && (height(w) > TAV_MAX_FRAME_SIDE || (int64_t)w * height(w) > TAV_MAX_FRAME_PIXELS)) w -= 2;
  return w;
}

// A GIF or PNG sequence at width (0: the project's), height after the picture's shape.
void picture_format(MEDIA_ExportPreset *preset, int container, int width, int rate, const TAVProject *project) {
  snprintf(preset->container, sizeof preset->container, "%s", muxer_of(container));
  // For the movie containers width and rate are ignored, and the preset keeps the size it came
  // with.
  if (container == TAV_EXPORT_GIF || container == TAV_EXPORT_PNG) {
    const int widest = project ? widest_picture(project->width, project->height) : TAV_MAX_FRAME_SIDE;
    if (project && width > widest) {
      fprintf(stderr, "export: pictures %d wide, the widest a %d x %d project's shape allows, not %d\n", widest,
              (int)project->width, (int)project->height, width);
      width = widest;
    }
    // Replaces any size already in the preset, so for a GIF or PNG the size choice of
    // TAVProject_exportWithChoices has no effect.
    preset->width = width > 0 ? width : 0;
    preset->height = 0;
  }
  if (container == TAV_EXPORT_PNG && rate > 0) preset->rate = rate;
}
} // namespace

int TAV_exportFormatOfPath(const char *path) {
  const char *dot = path ? strrchr(path, '.') : nullptr;
  const char *slash = path ? strrchr(path, '/') : nullptr;
  // A dot in a folder name is no extension: "shots.mov/take" has its last dot before its last
  // slash and gives -1.
  if (!dot || (slash && dot < slash)) return -1;
  for (const auto &f : kFormats)
    if (!strcasecmp(dot, f.extension)) return f.container;
  return -1;
}

const char *TAV_exportExtension(int container) {
  for (const auto &f : kFormats)
    if (f.container == container) return f.extension;
  return ".mov";
}

// A PNG export writes numbered pictures rather than the path itself, so the file to look for is
// picture 1 of the sequence. Other paths are copied unchanged, and NULL gives an empty string.
void TAV_exportFirstFile(const char *path, char *out, size_t outSize) {
  if (path && TAV_exportFormatOfPath(path) == TAV_EXPORT_PNG)
    MEDIA_sequencePictureName(path, 1, out, outSize);
  else
    snprintf(out, outSize, "%s", path ? path : "");
}

// Width stays 0, which means the project's. Without a project the destination stays empty, and
// TAVProject_exportWithChoices then builds one from the project it is given.
void TAV_defaultExportChoices(const TAVProject *project, TAVExportChoices *choices) {
  memset(choices, 0, sizeof *choices);
  choices->container = TAV_EXPORT_MOV;
  choices->size = TAV_EXPORT_SIZE_CAPTURE;
  choices->quality = 75;
  choices->rate = 24;
  if (project) snprintf(choices->destination, sizeof choices->destination, "%s/%s.mov", project->path,
                        project->name);
}

void TAV_exportPictureSize(int sizeChoice, int captureW, int captureH, int *width, int *height) {
  if (captureW <= 0 || captureH <= 0) captureW = 640, captureH = 480;
  double boxW = captureW, boxH = captureH;
  if (sizeChoice == TAV_EXPORT_SIZE_720P) boxW = 1280, boxH = 720;
  else if (sizeChoice == TAV_EXPORT_SIZE_1080P) boxW = 1920, boxH = 1080;
  // The smaller ratio fits the whole picture in the box without distortion, enlarging if need be:
  // 640 x 480 for 720p has ratios 2 and 1.5, so it becomes 960 x 720, not 1280 x 720.
  double scale = std::min(boxW / captureW, boxH / captureH);
  // H.264 in 4:2:0 wants even sizes.
  int w = (int)std::lround(captureW * scale / 2.0) * 2;
  // Halving, rounding and doubling gives the nearest even number: 853 scaled by 1.5 is 1279.5,
  // which becomes 1280. The floor of 2 keeps a very flat or narrow picture from rounding to 0.
  int h = (int)std::lround(captureH * scale / 2.0) * 2;
  *width = w < 2 ? 2 : w;
  *height = h < 2 ? 2 : h;
}

int TAVProject_exportWithChoices(TAVProject *project, const TAVExportChoices *choices,
                                 TAVExportProgress progress, void *cookie) {
  if (!project || !choices) return 0;
  MEDIA_ExportPreset preset;
  MEDIA_defaultExportPreset(&preset);
  int q = choices->quality < 0 ? 0 : (choices->quality > 100 ? 100 : choices->quality);
  // Adding 50 rounds the integer division: quality 75 gives (1425 + 50) / 100 = 14, so crf 21. The
  // clamp above keeps the result from 16 to 35.
  preset.crf = 35 - (q * 19 + 50) / 100;  // 0 -> crf 35 (small), 100 -> crf 16 (near lossless)
  int w = 0, h = 0;
  TAV_exportPictureSize(choices->size, project->width, project->height, &w, &h);
  preset.width = w;
  preset.height = h;
  // Must follow the size assignments, since it overwrites them for a GIF or PNG.
  picture_format(&preset, choices->container, choices->width, choices->rate, project);
  std::string out = choices->destination;
  if (out.empty())
    out = std::string(project->path) + "/" + project->name + TAV_exportExtension(choices->container);
  return run_export(project, out.c_str(), &preset, progress, cookie);
}

// The path's extension decides whether width and rate matter. Failure to read the preset returns 0
// before the output is touched.
int TAVProject_exportPresetAs(TAVProject *project, const char *outputPath, int width, int rate,
                              TAVExportProgress progress, void *cookie) {
  char presetPath[1024];
  TAV_resourceFilePath(g_presetName.c_str(), presetPath);
  MEDIA_ExportPreset preset;
  if (!MEDIA_loadExportPreset(presetPath, &preset)) {
    fprintf(stderr, "export: cannot read the export preset %s\n", presetPath);
    return 0;  // no preset, no export
  }
  const int container = TAV_exportFormatOfPath(outputPath);
  // For .mov, .mp4 and unrecognised extensions the loaded preset stays as it is, container
  // included, and width and rate are not used.
  if (container == TAV_EXPORT_WEBM || container == TAV_EXPORT_GIF || container == TAV_EXPORT_PNG)
    picture_format(&preset, container, width, rate, project);
  return run_export(project, outputPath, &preset, progress, cookie);
}

int TAVProject_exportPresetTo(TAVProject *project, const char *outputPath, TAVExportProgress progress,
                              void *cookie) {
  // The zeros ask for the project's own width and leave the preset's picture rate alone.
  return TAVProject_exportPresetAs(project, outputPath, 0, 0, progress, cookie);
}

// An exhausted quota (EDQUOT) counts as a full disk, since the write fails for want of space
// either way.
int TAV_isDiskFullError(int error) { return error == ENOSPC || error == EDQUOT; }

// NULL means there is no specific reason to show, so callers must check before printing. The texts
// are constants and are not freed.
const char *TAV_movieWriteFailure(int error) {
  if (TAV_isDiskFullError(error)) return "there is no space left on the disk";
  if (error == EFBIG) return "the movie would be larger than a file there can be";
  return nullptr;
}

// Mode 4 is the preset export into the project folder, mode 0 the export with choices; other modes
// return 0 without exporting.
int TAVProject_export(TAVProject *project, int mode) {
  if (!project) return 0;
  if (mode == 4) {
    char out[1024];
    snprintf(out, sizeof out, "%s%c%s.mov", project->path, '/', project->name);
    // Inside the project the movie is written in its real folder, and a link of its name is
    // replaced, never followed.
    char target[4096];
    // The movie goes to target; out serves only for the message.
    if (!TAVProjectFile_writeTarget(project->path, (std::string(project->name) + ".mov").c_str(),
                                    target, sizeof target)) {
      fprintf(stderr, "export: cannot write %s\n", out);
      return 0;
    }
    return TAVProject_exportPresetTo(project, target, g_progress, g_progressCookie);
  }
  if (mode == 0) {
    TAVExportChoices choices;
    // Works on a local copy, so a progress callback that calls TAV_setExportChoices cannot alter
    // the export under way.
    if (g_haveChoices) choices = g_choices;
    else TAV_defaultExportChoices(project, &choices);
    return TAVProject_exportWithChoices(project, &choices, g_progress, g_progressCookie);
  }
  return 0;
}
