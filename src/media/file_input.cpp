// A movie file used as a camera: played in a loop at the pace of its own frame times.
// Local files only: the path is opened through the "file" protocol, never a URL.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "media/video_input_internal.h"

static void *file_open(const char *path, int width, int height) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    fprintf(stderr, "video: no movie file %s\n", path ? path : "");
    return nullptr;
  }
  std::string url = std::string("file:") + path;
  AVDictionary *opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  FFVideoInput *in = ffvideo_open(url.c_str(), nullptr, &opts, width, height, path, true);
  av_dict_free(&opts);
  if (in) {
    in->loop = true;
    in->pace = true;
  }
  return in;
}

static int file_read(void *h, MEDIA_VideoFrame *f) { return ffvideo_read((FFVideoInput *)h, f); }
static void file_interrupt(void *h) { ffvideo_interrupt((FFVideoInput *)h); }
static void file_close(void *h) { ffvideo_close((FFVideoInput *)h); }
static void file_size(void *h, int *w, int *ht) { ffvideo_nativeSize((FFVideoInput *)h, w, ht); }
// A movie has no camera controls, and no camera to keep settings for.
static int file_list_controls(void *, MEDIA_VideoControl *, int) { return 0; }
static int file_set_control(void *, int, int) { return 0; }
static int file_identify(void *, char *, int, char *, int) { return 0; }

const MEDIA_VideoSource *MEDIA_fileVideoSource(void) {
  static const MEDIA_VideoSource table = {"file",         file_open,          file_read,
                                          file_interrupt, file_close,         file_size,
                                          file_list_controls, file_set_control, file_identify};
  return &table;
}
