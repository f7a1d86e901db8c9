// The command line. Batch use needs no window or camera:
//   dax-animation --info PROJECT                  the project (its frame size, clips, frames and
//                                                 sounds) as JSON on stdout
//   dax-animation --export PROJECT [--output FILE] [--width N] [--rate N]
//                                                 the preset export, progress on stderr; the
//                                                 format follows FILE's extension
//   dax-animation --help | --version
// PROJECT is a project file (.dax, or .txt for the old block format) or a project folder.
// The project is opened read-only: nothing in its folder changes except the exported movie
// when no --output is given. Standard output carries only the JSON.
// `dax-animation [PROJECT]` starts the studio, which opens PROJECT once it has launched.
#include <nlohmann/json.hpp>

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/media_log.h"
#include "project/project.h"
#include "project/project_files.h"
#include "project/project_internal.h"
#include "project/project_jpeg.h"

using nlohmann::ordered_json;

namespace {

const char kUsage[] =
    "usage: dax-animation [PROJECT]\n"
    "       dax-animation --info PROJECT\n"
    "       dax-animation --export PROJECT [--output FILE] [--width N] [--rate N]\n"
    "       dax-animation --help | --version\n"
    "\n"
    "Without options the studio starts, and opens PROJECT when one is given.\n"
    "  --info PROJECT     print the project as JSON and exit\n"
    "  --export PROJECT   export the project's movie with the standard settings, beside\n"
    "                     the project or to --output FILE, and exit; FILE's extension\n"
    "                     picks the format: .mov, .mp4, .webm, .gif or .png (a numbered\n"
    "                     PNG sequence, NAME_00001.png ...)\n"
    "  --width N          picture width of a GIF or PNG export (default: the project's)\n"
    "  --rate N           pictures per second of a PNG sequence (default 24)\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "PROJECT is a project file (.dax, or .txt for the old format) or a project folder.\n";

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

int mistake(const char *what, const char *arg) {
  fprintf(stderr, "dax-animation: %s %s\n", what, arg);
  return usage();
}

ordered_json info_json(TAVProject *p) {
  ordered_json clips = ordered_json::array();
  for (TAVClip *c = p->firstClip; c; c = c->next)
    clips.push_back({{"id", c->id}, {"name", c->name}, {"framerate", c->framerate},
                     {"frameCount", c->frameCount}, {"runtime", c->runtime}});
  ordered_json frames = ordered_json::array();
  for (TAVFrame *f = p->firstClip ? p->firstClip->firstFrame : nullptr; f; f = f->next) {
    ordered_json color = ordered_json::array(), range = ordered_json::array();
    for (float v : f->chromaColor) color.push_back(v);
    for (float v : f->chromaRange) range.push_back(v);
    frames.push_back({{"fileName", f->fileName}, {"origFileName", f->origFileName},
                      {"visibleTime", f->visibleTime}, {"clip_id", f->clip_id},
                      {"chromaEnable", f->chromaEnable}, {"chromaColor", color},
                      {"chromaRange", range}});
  }
  ordered_json tracks = ordered_json::array();
  for (TAVTrack *t = p->movie->firstTrack; t; t = t->next)
    tracks.push_back({{"fileName", t->fileName}, {"startTime", t->startTime},
                      {"duration", t->duration}, {"frontOffset", t->frontOffset},
                      {"backOffset", t->backOffset}, {"volume", t->volume},
                      {"backgroundFlag", t->backgroundFlag}, {"readable", t->trackID != 0}});
  return ordered_json{{"name", p->name}, {"width", p->width}, {"height", p->height}, {"clips", clips}, {"frames", frames},
                      {"audioTracks", tracks}, {"runtime", p->runtime}};
}

// On a terminal one line is rewritten in place; into a file or a pipe a line goes out at each
// tenth, so a log reads one step per line.
struct Progress {
  bool terminal = false;
  int32_t total = 1;
  int shown = -1;  // last percentage printed
};

void stderr_progress(void *cookie, int stage, int32_t value) {
  Progress *p = (Progress *)cookie;
  if (stage == 0) {
    p->total = value > 0 ? value : 1;
    p->shown = 0;
    fprintf(stderr, p->terminal ? "export: 0%%" : "export: 0%%\n");
  } else if (stage == 1) {
    int percent = (int)((int64_t)value * 100 / p->total);
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (p->terminal) {
      if (percent != p->shown) fprintf(stderr, "\rexport: %d%%", percent);
      p->shown = percent;
    } else if (percent / 10 > p->shown / 10) {
      p->shown = percent / 10 * 10;
      fprintf(stderr, "export: %d%%\n", p->shown);
    }
  } else if (p->terminal) {
    fprintf(stderr, "\n");
  }
  fflush(stderr);
}

struct PictureChoice {
  int width = 0, rate = 0;
};

int batch(int mode, const char *projectArg, const char *output, const PictureChoice &picture);

// A whole number from lo to hi, or -1.
int number_arg(const char *a, int lo, int hi) {
  char *end = nullptr;
  errno = 0;
  long v = strtol(a, &end, 10);
  return (!*a || *end || errno || v < lo || v > hi) ? -1 : (int)v;
}

} // namespace

int TAV_runCommandLine(int argc, char **argv, int *handled, const char **openPath) {
  int mode = 0;  // 0 studio, 1 info, 2 export
  const char *projectArg = nullptr, *output = nullptr;
  PictureChoice picture;
  bool options = true;  // "--" ends them
  if (handled) *handled = 1;
  if (openPath) *openPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (options && !strcmp(a, "--")) {
      options = false;
    } else if (options && (!strcmp(a, "--help") || !strcmp(a, "-h"))) {
      fputs(kUsage, stdout);
      return 0;
    } else if (options && !strcmp(a, "--version")) {
      printf("dax-animation %s\n", TAV_VERSION);
      return 0;
    } else if (options && (!strcmp(a, "--info") || !strcmp(a, "--export"))) {
      if (mode) return mistake("more than one of --info and --export:", a);
      if (projectArg) return mistake("a project is given twice:", a);
      if (i + 1 >= argc) return mistake("a project is missing after", a);
      mode = !strcmp(a, "--info") ? 1 : 2;
      projectArg = argv[++i];
    } else if (options && !strcmp(a, "--output")) {
      if (output) return mistake("given twice:", a);
      if (i + 1 >= argc) return mistake("a file is missing after", a);
      output = argv[++i];
    } else if (options && (!strcmp(a, "--width") || !strcmp(a, "--rate"))) {
      const bool width = !strcmp(a, "--width");
      int &value = width ? picture.width : picture.rate;
      if (value) return mistake("given twice:", a);
      if (i + 1 >= argc) return mistake("a number is missing after", a);
      value = number_arg(argv[++i], width ? 16 : 1, width ? 7680 : 120);
      if (value < 0)
        return mistake(width ? "--width takes a width from 16 to 7680, not"
                             : "--rate takes pictures per second from 1 to 120, not", argv[i]);
    } else if (options && a[0] == '-' && a[1]) {
      return mistake("unknown option", a);
    } else {
      if (projectArg) return mistake("only one project can be opened, not also", a);
      projectArg = a;
    }
  }
  if (output && mode != 2) return mistake("only --export takes", "--output");
  if ((picture.width || picture.rate) && mode != 2)
    return mistake("only --export takes", picture.width ? "--width" : "--rate");
  if (output && TAV_exportFormatOfPath(output) < 0)
    return mistake("the format cannot be told from the extension (.mov, .mp4, .webm, .gif or "
                   ".png) of", output);
  const int format = output ? TAV_exportFormatOfPath(output) : TAV_EXPORT_MOV;
  if (picture.width && format != TAV_EXPORT_GIF && format != TAV_EXPORT_PNG)
    return mistake("--width is for a .gif or .png export, not", output ? output : "the movie");
  if (picture.rate && format != TAV_EXPORT_PNG)
    return mistake("--rate is for a .png export, not", output ? output : "the movie");
  if (!mode) {
    // The studio opens the project itself, so a damaged one gets its alert; a path that
    // holds no project at all is told here, before any window.
    char folder[1024], fileName[256];
    if (projectArg && !TAV_resolveProjectPath(projectArg, folder, sizeof folder, fileName, sizeof fileName)) {
      fprintf(stderr, "dax-animation: no project file found at %s\n", projectArg);
      return 1;
    }
    if (handled) *handled = 0;
    if (openPath) *openPath = projectArg;
    return 0;
  }

  // Whatever goes wrong below ends in one line and status 1, never in an abort.
  try {
    return batch(mode, projectArg, output, picture);
  } catch (const std::exception &e) {
    fprintf(stderr, "dax-animation: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "dax-animation: unexpected failure\n");
  }
  return 1;
}

namespace {

int batch(int mode, const char *projectArg, const char *output, const PictureChoice &picture) {
  MEDIA_initLogging(0);
  tavproject::gInfoStream = stderr;
  TAVProject_setUseGL(0);

  char folder[1024], fileName[256];
  if (!TAV_resolveProjectPath(projectArg, folder, sizeof folder, fileName, sizeof fileName)) {
    fprintf(stderr, "dax-animation: no project file found at %s\n", projectArg);
    return 1;
  }
  const char *dot = strrchr(fileName, '.');
  if (!dot || (strcmp(dot, ".dax") && strcmp(dot, ".txt"))) {
    fprintf(stderr, "dax-animation: %s is not a project file (.dax or .txt)\n", fileName);
    return 1;
  }
  if (strlen(folder) >= TAV_NAME_LEN) {
    fprintf(stderr, "dax-animation: project path is too long\n");
    return 1;
  }
  std::string filePath = std::string(folder) + "/" + fileName;
  // Only a regular file inside its folder: a FIFO named like a project cannot block.
  FILE *file = TAVProjectFile_fopenRead(folder, fileName);
  if (!file) {
    fprintf(stderr, "dax-animation: cannot read %s\n", filePath.c_str());
    return 1;
  }
  // No camera here: the file, or else its pictures, say the project's size.
  int w = 0, h = 0;
  if (TAVProject_fileFrameSize(folder, file, &w, &h) == TAV_FRAME_SIZE_UNSUPPORTED) {
    // Pictures larger than any frame: a movie of them at another size is not what was asked
    // for. What the project holds can still be listed.
    if (mode != 1) {
      fclose(file);
      char limits[160];
      TAV_describeFrameLimits(limits, sizeof limits);
      fprintf(stderr, "dax-animation: the first picture of %s is %d x %d pixels; frames are %s; nothing exported\n",
              filePath.c_str(), w, h, limits);
      return 1;
    }
    w = TAV_LEGACY_FRAME_W;
    h = TAV_LEGACY_FRAME_H;
  }
  ComputeCurrentResolution((float)w, (float)h);
  const char *slash = strrchr(folder, '/');
  TAVProject *project = TAVProject_create(slash ? slash + 1 : folder, folder, (int16_t)w, (int16_t)h);
  if (!project) {
    fclose(file);
    fprintf(stderr, "dax-animation: out of memory\n");
    return 1;
  }
  project->readOnly = 1;
  int kind = TAVProject_loadFromFile(project, file, nullptr);
  fclose(file);
  if (kind == TAV_LOAD_FAILED) {
    TAVProject_destroy(project);
    fprintf(stderr, "dax-animation: %s is not a readable project\n", filePath.c_str());
    return 1;
  }
  // What the studio would open after a crash: the journal too (left where it is).
  TAVProject_replayJournal(project);
  project->currentClip = project->firstClip;
  SetClipsByMemberID(project);
  // What the studio's first tick would do: the root clip's running time is the movie's.
  int32_t sum = 0;
  for (TAVFrame *f = project->firstClip->firstFrame; f; f = f->next) sum += f->visibleTime;
  project->runtime = sum;
  project->firstClip->runtime = sum;

  int status = 0;
  if (mode == 1) {
    // Names are bytes from a file: anything that is not UTF-8 comes out as U+FFFD.
    std::string text = info_json(project).dump(2, ' ', false, ordered_json::error_handler_t::replace);
    fprintf(stdout, "%s\n", text.c_str());
    fflush(stdout);
  } else {
    std::string out = output ? std::string(output)
                             : std::string(folder) + "/" + project->name + ".mov";
    const TAVTrack *unreadable = TAVProject_firstUnreadableTrack(project);
    if (!project->firstClip->firstFrame) {
      fprintf(stderr, "dax-animation: the project has no frames to export\n");
      status = 1;
    } else if (unreadable) {
      // A movie without one of its sounds is not what was asked for.
      fprintf(stderr, "dax-animation: cannot read the sound %s/Audio/%s; nothing exported\n", folder,
              unreadable->fileName);
      status = 1;
    } else {
      Progress progress;
      progress.terminal = isatty(fileno(stderr)) != 0;
      errno = 0;
      if (!TAVProject_exportPresetAs(project, out.c_str(), picture.width, picture.rate,
                                     stderr_progress, &progress)) {
        const char *why = TAV_movieWriteFailure(errno);
        fprintf(stderr, "dax-animation: export to %s failed%s%s\n", out.c_str(), why ? ": " : "", why ? why : "");
        status = 1;
      }
    }
  }
  TAVProject_destroy(project);
  return status;
}

} // namespace
