// Shared by the project-file fuzz targets: one project folder for the whole run, with a few
// small pictures and a sound-less audio file, so the readers reach their frame and track paths.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/media_log.h"
#include "project/project.h"
#include "project/project_internal.h"
#include "project/project_jpeg.h"

namespace fuzzproject {

inline const std::string &folder() {
  static std::string path;
  if (!path.empty()) return path;
  char tmpl[] = "/tmp/dax-fuzz-XXXXXX";
  const char *made = mkdtemp(tmpl);
  path = std::string(made ? made : "/tmp") + "/Fuzz";
  mkdir(path.c_str(), 0755);
  for (const char *sub : {"/Images", "/Audio", "/Data"}) mkdir((path + sub).c_str(), 0755);
  std::vector<uint8_t> argb(16 * 12 * 4, 200), jpeg;
  tavjpeg::encode(argb.data(), 16, 12, 80, jpeg);
  for (const char *name : {"Image1.jpg", "Image2.jpg", "a.jpg"}) {
    FILE *f = fopen((path + "/Images/" + name).c_str(), "wb");
    if (f) {
      fwrite(jpeg.data(), 1, jpeg.size(), f);
      fclose(f);
    }
  }
  FILE *f = fopen((path + "/Audio/Audio1.mov").c_str(), "wb");
  if (f) {
    fputs("not a movie", f);
    fclose(f);
  }
  MEDIA_initLogging(0);
  tavproject::gInfoStream = fopen("/dev/null", "w");
  TAVProject_setUseGL(0);
  ComputeCurrentResolution(16, 12);
  return path;
}

// Loads the bytes as a project file, read-only, the way the command line does.
inline void load(const uint8_t *data, size_t size) {
  const std::string &dir = folder();
  FILE *file = fmemopen(size ? (void *)data : (void *)"", size ? size : 1, "r");
  if (!file) return;
  TAVProject *p = TAVProject_create("Fuzz", dir.c_str(), 16, 12);
  if (p) {
    p->readOnly = 1;
    if (TAVProject_loadFromFile(p, file, nullptr) != TAV_LOAD_FAILED) {
      p->currentClip = p->firstClip;
      SetClipsByMemberID(p);
    }
    TAVProject_destroy(p);
  }
  fclose(file);
}

} // namespace fuzzproject
