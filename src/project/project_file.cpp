// The project file: the XML writer and reader, and the reader of the old line-oriented block
// format. Saving goes through a temporary file in the project folder and a rename, so a crash
// or a full disk never leaves a half-written project behind.
#include <mxml.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "image/image.h"
#include "project/project.h"
#include "project/project_files.h"
#include "project/project_internal.h"
#include "project/project_jpeg.h"

using namespace tavproject;

namespace tavproject {
// Where the reader's own remarks go; the command line sends them to stderr.
FILE *gInfoStream = nullptr;
} // namespace tavproject

static FILE *info_stream() { return gInfoStream ? gInfoStream : stdout; }

namespace {

const char *whitespace_cb(mxml_node_t *node, int where) {
  const char *name = mxmlGetElement(node);
  if (!name) return nullptr;
  bool container = !strcmp(name, "DAXAnimation") || !strcmp(name, "Clips") ||
                   !strcmp(name, "Images") || !strcmp(name, "Audio");
  bool item = !strcmp(name, "Clip") || !strcmp(name, "Image") || !strcmp(name, "AudioFile");
  if (where == MXML_WS_BEFORE_OPEN) {
    if (container) return "\n";
    if (item) return "\n\t";
  } else if (where == MXML_WS_BEFORE_CLOSE) {
    if (container) return "\n";
  }
  return nullptr;
}

int g_lastSaveOK = 0;

bool image_exists(const TAVProject *project, const char *name) {
  return TAVProjectFile_exists(project->path, (std::string("Images/") + name).c_str()) != 0;
}

bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads up to count numbers separated by ':'; the ones not given stay 0.
void parse_numbers(const char *text, float *out, int count) {
  for (int i = 0; i < count; ++i) out[i] = 0.0f;
  if (!text) return;
  const char *p = text;
  for (int i = 0; i < count && *p; ++i) {
    char *end = nullptr;
    double v = strtod(p, &end);
    if (end == p) break;
    out[i] = (v > -1e6 && v < 1e6) ? (float)v : 0.0f;  // NaN and huge values too
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ':') break;
    ++p;
  }
}

double attr_long(mxml_node_t *node, const char *name) {
  const char *v = mxmlElementGetAttr(node, name);
  return v ? (double)strtoll(v, nullptr, 10) : 0;
}
double attr_double(mxml_node_t *node, const char *name) {
  const char *v = mxmlElementGetAttr(node, name);
  return v ? strtod(v, nullptr) : 0.0;
}
const char *attr_text(mxml_node_t *node, const char *name) {
  const char *v = mxmlElementGetAttr(node, name);
  return v ? v : "";
}
// A name that points outside the project folders is treated as absent.
const char *attr_name(mxml_node_t *node, const char *name) {
  const char *v = attr_text(node, name);
  return TAV_isPlainFileName(v) ? v : "";
}

int32_t clamp_duration(double v) {
  if (!(v > 0)) return 0;
  if (v > 1000) return 1000;
  return (int32_t)v;
}

// Numbers from a file are clamped to the model's range before any conversion, so that no
// value converts out of its type's range (undefined) or wraps.
int32_t clamp_int(double v, int32_t lo, int32_t hi) {
  if (!(v >= lo)) return lo;  // NaN too
  if (v > hi) return hi;
  return (int32_t)v;
}
// Start times, sound durations and trims: milliseconds within a day.
int32_t clamp_ms(double v) { return clamp_int(v, 0, TAV_MAX_TIME_MS); }
int16_t clamp_volume(double v) { return (int16_t)clamp_int(v, 0, 256); }
// Frames per second the frame-rate control offers; anything else is the default.
float clamp_framerate(double v) {
  if (!(v > 0)) return 10.0f;
  return v < 1 ? 1.0f : v > 30 ? 30.0f : (float)v;
}
int32_t clamp_flag(double v) { return v != 0 && v == v ? 1 : 0; }
int32_t clamp_id(double v) { return clamp_int(v, 0, INT32_MAX); }

} // namespace

int TAVProject_lastSaveOK(void) { return g_lastSaveOK; }

void TAVProject_saveProject(TAVProject *project, const char *pathOrFolder, int explicitPath) {
  g_lastSaveOK = 0;
  if (!project || !pathOrFolder || project->readOnly) return;
  // Captured pictures reach the disk before the file that lists them does.
  if (TAV_syncDeferredWrites() != 0)
    fprintf(stderr, "project: some captured pictures could not be put on disk\n");
  std::string file = explicitPath ? std::string(pathOrFolder)
                                  : std::string(pathOrFolder) + "/" + project->name + ".dax";
  size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  // Never written through a link: a link named like the project file is replaced by the file.
  TAVFileWriter w;
  if (TAVProjectFile_beginReplace(folder.c_str(), base.c_str(), &w) != 0) {
    fprintf(stderr, "project: could not write %s\n", file.c_str());
    return;  // folder not writable: modified stays set, a later save tries again
  }
  FILE *fp = fdopen(w.fd, "w");
  if (!fp) {
    TAVFile_abandonReplace(&w);
    return;
  }

  CNumericLocale cLocale;
  // The declaration as the format has it: no encoding attribute.
  mxml_node_t *xml = mxmlNewElement(MXML_NO_PARENT, "?xml version=\"1.0\"?");
  mxml_node_t *root = mxmlNewElement(xml, "DAXAnimation");
  // The frame size is written only when it is not the size every project had before the
  // attributes existed, so such a project's file keeps its bytes.
  if (project->width != TAV_LEGACY_FRAME_W || project->height != TAV_LEGACY_FRAME_H) {
    mxmlElementSetAttrf(root, "width", "%d", (int)project->width);
    mxmlElementSetAttrf(root, "height", "%d", (int)project->height);
  }
  mxml_node_t *clips = mxmlNewElement(root, "Clips");
  for (TAVClip *c = project->firstClip; c; c = c->next) {
    mxml_node_t *e = mxmlNewElement(clips, "Clip");
    mxmlElementSetAttrf(e, "id", "%d", c->id);
    mxmlElementSetAttr(e, "name", c->name);
    mxmlElementSetAttrf(e, "framerate", "%f", c->framerate);
    mxmlElementSetAttrf(e, "runtime", "%ld", (long)c->runtime);
  }
  mxml_node_t *images = mxmlNewElement(root, "Images");
  for (TAVFrame *f = project->firstClip ? project->firstClip->firstFrame : nullptr; f; f = f->next) {
    mxml_node_t *e = mxmlNewElement(images, "Image");
    mxmlElementSetAttrf(e, "clip_id", "%d", f->clip_id);
    mxmlElementSetAttr(e, "fileName", f->fileName);
    mxmlElementSetAttr(e, "drawHistoryFile", f->drawHistoryFile);
    mxmlElementSetAttr(e, "origFileName", f->origFileName);
    mxmlElementSetAttrf(e, "timestamp", "%lld", (long long)f->timestamp);
    mxmlElementSetAttrf(e, "visibleTime", "%ld", (long)f->visibleTime);
    mxmlElementSetAttrf(e, "chromaEnable", "%d", f->chromaEnable);
    mxmlElementSetAttrf(e, "chromaColor", "%f:%f:%f", f->chromaColor[0], f->chromaColor[1],
                        f->chromaColor[2]);
    mxmlElementSetAttrf(e, "chromaRange", "%f:%f:%f:%f:%f:%f", f->chromaRange[0], f->chromaRange[1],
                        f->chromaRange[2], f->chromaRange[3], f->chromaRange[4], f->chromaRange[5]);
    mxmlElementSetAttr(e, "chromaImgName", f->chromaImgName);
    mxmlElementSetAttrf(e, "thumbIndex", "%d", f->thumbIndex);
    mxmlElementSetAttrf(e, "QTMediaTime", "%ld", (long)f->QTMediaTime);
  }
  mxml_node_t *audio = mxmlNewElement(root, "Audio");
  for (TAVTrack *t = project->movie ? project->movie->firstTrack : nullptr; t; t = t->next) {
    mxml_node_t *e = mxmlNewElement(audio, "AudioFile");
    mxmlElementSetAttrf(e, "trackID", "%ld", (long)t->trackID);
    mxmlElementSetAttrf(e, "startTime", "%ld", (long)t->startTime);
    mxmlElementSetAttrf(e, "duration", "%ld", (long)t->duration);
    mxmlElementSetAttrf(e, "frontOffset", "%ld", (long)t->frontOffset);
    mxmlElementSetAttrf(e, "backOffset", "%ld", (long)t->backOffset);
    mxmlElementSetAttrf(e, "volume", "%hd", t->volume);
    mxmlElementSetAttrf(e, "backgroundFlag", "%d", t->backgroundFlag);
    mxmlElementSetAttrf(e, "audioMovieFile", "%s", t->fileName);
  }
  mxmlSetWrapMargin(132);
  bool ok = mxmlSaveFile(xml, fp, whitespace_cb) == 0;
  mxmlDelete(xml);
  if (fflush(fp) != 0 || ferror(fp)) ok = false;
  // finish syncs and closes the descriptor; the stream only lets go of its buffer here.
  w.fd = dup(fileno(fp));
  fclose(fp);
  if (!ok || w.fd < 0) {
    if (w.fd < 0) unlink(w.tmp);
    TAVFile_abandonReplace(&w);
    fprintf(stderr, "project: could not write %s\n", file.c_str());
    return;
  }
  if (TAVFile_finishReplace(&w, TAV_REPLACE_SYNC) != 0) {
    fprintf(stderr, "project: could not write %s\n", file.c_str());
    return;
  }
  g_lastSaveOK = 1;
  project->modified = 0;
  // What the journal held is in the project file now.
  char *savedIn = realpath(folder.c_str(), nullptr), *projectIn = realpath(project->path, nullptr);
  if (savedIn && projectIn && !strcmp(savedIn, projectIn) && base == std::string(project->name) + ".dax")
    TAVProject_removeJournal(project);
  free(savedIn);
  free(projectIn);
}

void TAVProject_autosaveProject(TAVProject *project, const char *filePath) {
  TAVProject_saveProject(project, filePath, 1);
}

// ---- XML ----

static void quiet_mxml(const char *) {}

// Parses the file into a tree under a node of our own. mxml leaves what it had built when the
// parse fails (any block-format file does) unowned; under our node it is freed with it.
// NULL when the file is not XML.
static mxml_node_t *parse_xml(FILE *file) {
  mxml_node_t *top = mxmlNewElement(MXML_NO_PARENT, "file");
  if (!top) return nullptr;
  rewind(file);
  // A file that is not XML is expected here (the block format): no parser complaints.
  mxmlSetErrorCallback(quiet_mxml);
  mxml_node_t *loaded = mxmlLoadFile(top, file, MXML_OPAQUE_CALLBACK);
  mxmlSetErrorCallback(nullptr);
  if (!loaded) {
    mxmlDelete(top);
    return nullptr;
  }
  return top;
}

static bool is_project_document(mxml_node_t *tree) {
  static const char *const kNames[] = {"DAXAnimation", "Clips", "Images", "Audio"};
  for (const char *n : kNames)
    if (mxmlFindElement(tree, tree, n, nullptr, nullptr, MXML_DESCEND)) return true;
  return false;
}

static void read_xml(TAVProject *project, mxml_node_t *tree, const TAVProjectLoadHooks *hooks) {
  for (mxml_node_t *e = mxmlFindElement(tree, tree, "Clip", nullptr, nullptr, MXML_DESCEND); e;
       e = mxmlFindElement(e, tree, "Clip", nullptr, nullptr, MXML_DESCEND)) {
    TAVProject_addClip(project);
    TAVClip *c = project->lastClip;
    c->frameCount = 0;
    c->runtime = 0;
    c->id = clamp_id(attr_long(e, "id"));
    copyName(c->name, attr_text(e, "name"));
    c->framerate = clamp_framerate(attr_double(e, "framerate"));
    c->runtime = clamp_id(mxmlElementGetAttr(e, "runTime") ? attr_long(e, "runTime")
                                                           : attr_long(e, "runtime"));
    if (hooks && hooks->framerateRead) hooks->framerateRead(hooks->cookie, c->framerate);
  }
  // Frames need the root clip; a project document without clips still gets one.
  if (!project->firstClip) TAVProject_addClip(project);
  // The root's running time is the sum of its frames' times: each frame read adds its own.
  project->firstClip->runtime = 0;

  std::vector<mxml_node_t *> imageNodes;
  std::vector<std::string> names;
  for (mxml_node_t *e = mxmlFindElement(tree, tree, "Image", nullptr, nullptr, MXML_DESCEND); e;
       e = mxmlFindElement(e, tree, "Image", nullptr, nullptr, MXML_DESCEND)) {
    const char *fn = attr_name(e, "fileName");
    if (!*fn || !image_exists(project, fn)) {
      project->droppedFrames += 1;  // counted, so that opening can keep the file as it was
      continue;
    }
    imageNodes.push_back(e);
    names.push_back(fn);
  }
  startPrefetch(project, names);

  int32_t n = 0;
  for (mxml_node_t *e : imageNodes) {
    int32_t position = n - 1;
    if (mxmlElementGetAttr(e, "order")) {
      position = clamp_int(attr_long(e, "order"), 0, INT32_MAX) - 1;
      if (position > n - 1) position = n - 1;  // past the frames added so far: append
    }
    float color[3], range[6];
    parse_numbers(mxmlElementGetAttr(e, "chromaColor"), color, 3);
    parse_numbers(mxmlElementGetAttr(e, "chromaRange"), range, 6);
    const char *v = mxmlElementGetAttr(e, "timestamp");
    int64_t timestamp = v ? (int64_t)(int32_t)strtoll(v, nullptr, 10) : 0;
    TAVProject_appendFrame(project, clamp_duration(attr_double(e, "visibleTime")), timestamp,
                           attr_name(e, "fileName"), attr_name(e, "origFileName"),
                           attr_name(e, "drawHistoryFile"), clamp_flag(attr_long(e, "chromaEnable")),
                           color, range, attr_name(e, "chromaImgName"),
                           clamp_id(attr_long(e, "clip_id")), position, nullptr);
    ++n;
  }
  destroyPrefetch(project);

  int32_t tracks = 0;
  for (mxml_node_t *e = mxmlFindElement(tree, tree, "AudioFile", nullptr, nullptr, MXML_DESCEND); e;
       e = mxmlFindElement(e, tree, "AudioFile", nullptr, nullptr, MXML_DESCEND)) {
    const char *fn = attr_name(e, "audioMovieFile");
    if (!*fn) {
      project->droppedTracks += 1;  // a name that is not a plain file name refers to nothing of ours
      continue;
    }
    TAVProject_appendAudioTrack(project, fn, clamp_flag(attr_long(e, "backgroundFlag")),
                                clamp_ms(attr_long(e, "startTime")), clamp_ms(attr_long(e, "duration")),
                                clamp_volume(attr_long(e, "volume")), clamp_ms(attr_long(e, "frontOffset")),
                                clamp_ms(attr_long(e, "backOffset")));
    ++tracks;
  }
  project->imageCount = n;
  project->audioCount = tracks;
  int32_t clips = 0;
  for (TAVClip *c = project->firstClip; c; c = c->next) ++clips;
  project->clipCount = clips;
}

// ---- block format ----

namespace {

struct BlockReader {
  TAVProject *project;
  FILE *file;
  const TAVProjectLoadHooks *hooks;
  char line[256];
  bool eof = false;

  bool next() {
    if (!fgets(line, sizeof line, file)) {
      eof = true;
      return false;
    }
    size_t n = strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    return true;
  }
  const char *body() const {
    const char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    return p;
  }
  bool starts(const char *tag) const { return strncmp(body(), tag, strlen(tag)) == 0; }
  // The text between the first '>' and the first "</" after it.
  bool value(std::string &out) const {
    const char *gt = strchr(line, '>');
    if (!gt) return false;
    const char *end = strstr(gt + 1, "</");
    if (!end) return false;
    out.assign(gt + 1, end);
    return true;
  }
};

int dir_count(const std::string &folder, const char *prefix) {
  DIR *d = opendir(folder.c_str());
  if (!d) {
    fprintf(stderr, "Could not open directory\n");
    return -1;
  }
  int n = 0;
  size_t len = strlen(prefix);
  while (struct dirent *e = readdir(d))
    if (!strncmp(e->d_name, prefix, len)) ++n;
  closedir(d);
  return n;
}

void read_header(BlockReader &r, int32_t *headerImages) {
  int imageCount = -1, audioCount = -1;
  std::string v;
  while (r.next()) {
    if (r.starts("</header>") || r.starts("</Header>")) break;
    if (!r.value(v)) continue;
    if (r.starts("<version>") || r.starts("<Version>")) {
      double version = strtod(v.c_str(), nullptr);
      r.project->version = (version > 0 && version < 1000) ? (float)version : 0.0f;
    }
    else if (r.starts("<imageCount>")) imageCount = clamp_id(strtod(v.c_str(), nullptr));
    else if (r.starts("<audioCount>")) audioCount = clamp_id(strtod(v.c_str(), nullptr));
  }
  TAVProject *p = r.project;
  int fileImages = imageCount >= 0 ? imageCount : p->imageCount;
  int fileAudio = audioCount >= 0 ? audioCount : p->audioCount;
  fprintf(info_stream(), "image count from file = %d, image count from directory = %d\n", fileImages,
          dir_count(imagesFolder(p), "Image"));
  fprintf(info_stream(), "audio count from file = %d, audio count from directory = %d\n", fileAudio,
          dir_count(audioFolder(p), "Audio"));
  *headerImages = fileImages;
}

void read_clip(BlockReader &r) {
  std::string v, name;
  float framerate = 10.0f;
  while (r.next()) {
    if (r.starts("</clip>")) break;
    if (!r.value(v)) continue;
    if (r.starts("<name>")) name = v;
    else if (r.starts("<framerate>")) framerate = clamp_framerate(strtod(v.c_str(), nullptr));
  }
  TAVProject *p = r.project;
  TAVProject_addClip(p);
  TAVClip *c = p->lastClip;
  if (!name.empty()) copyName(c->name, name.c_str());
  c->framerate = framerate;
  c->frameCount = 0;
  c->runtime = 0;
}

void read_image(BlockReader &r) {
  std::string v, fileName, original, history, chromaFile;
  int64_t timestamp = 0;
  double time = 0;
  int32_t chromaEnable = 0, clip = 0;
  float color[3] = {0, 0, 0}, range[6] = {0, 0, 0, 0, 0, 0};
  while (r.next()) {
    if (r.starts("</image>")) break;
    if (!r.value(v)) continue;
    if (r.starts("<filename>")) fileName = v;
    else if (r.starts("<original>")) original = v;
    else if (r.starts("<timestamp>")) timestamp = strtoll(v.c_str(), nullptr, 10);
    else if (r.starts("<time>")) time = strtod(v.c_str(), nullptr);
    else if (r.starts("<animate>")) history = v;
    else if (r.starts("<chromaEnable>")) chromaEnable = clamp_flag(strtod(v.c_str(), nullptr));
    else if (r.starts("<chromaColor>")) parse_numbers(v.c_str(), color, 3);
    else if (r.starts("<chromaRange>")) parse_numbers(v.c_str(), range, 6);
    else if (r.starts("<chromaFile>")) chromaFile = v;
    else if (r.starts("<clipMember>")) clip = clamp_id(strtod(v.c_str(), nullptr));
  }
  if (fileName.empty()) return;
  TAVProject *p = r.project;
  if (p->version > 4.0f && p->version < 4.4f) time *= 1000.0;  // those versions kept seconds
  std::string path = imagesFolder(p) + "/" + fileName;
  if (!TAV_isPlainFileName(fileName.c_str()) || !image_exists(p, fileName.c_str())) {
    fprintf(info_stream(), "Could not load image file\n");
    p->droppedFrames += 1;
    return;
  }
  fprintf(info_stream(), "Adding %s as Frame\n", path.c_str());
  // In file order: after the root clip's last frame, whichever clip was read last.
  TAVClip *root = p->firstClip;
  auto plain = [](const std::string &s) { return TAV_isPlainFileName(s.c_str()) ? s.c_str() : ""; };
  TAVProject_appendFrame(p, clamp_duration(time), timestamp, fileName.c_str(), plain(original),
                         plain(history), chromaEnable, color, range, plain(chromaFile), clip,
                         root->frameCount - 1, nullptr);
  p->imageCount += 1;
}

void skip_block(BlockReader &r, const char *endTag) {
  while (r.next())
    if (r.starts(endTag)) return;
}

void read_audio(BlockReader &r) {
  TAVProject *p = r.project;
  std::string v, fileName;
  bool haveFile = false;
  int32_t background = 0;
  double startTime = 0, duration = 0, front = 0, back = 0;
  int16_t volume = 256;
  bool seconds = p->version < 4.4f;
  auto ms = [&](const std::string &s) {
    double d = strtod(s.c_str(), nullptr);
    return (double)clamp_ms(seconds ? d * 1000.0 : d);
  };
  while (r.next()) {
    if (r.starts("</audioTrack>")) break;
    if (!r.value(v)) continue;
    if (r.starts("<filename>")) {
      const std::string rel = "Audio/" + v;
      int64_t size = 0;
      int fd = TAV_isPlainFileName(v.c_str()) ? TAVProjectFile_openRead(p->path, rel.c_str(), &size) : -1;
      if (fd < 0) {
        p->droppedTracks += 1;
        skip_block(r, "</audioTrack>");
        return;
      }
      close(fd);
      if (size == 0) {
        if (!p->readOnly) TAVProjectFile_remove(p->path, rel.c_str());  // an empty recording is left-over junk
        skip_block(r, "</audioTrack>");
        return;
      }
      fileName = v;
      haveFile = true;
    } else if (r.starts("<background>")) background = clamp_flag(strtod(v.c_str(), nullptr));
    else if (r.starts("<startTime>")) startTime = ms(v);
    else if (r.starts("<duration>")) duration = ms(v);
    else if (r.starts("<frontOffset>")) front = ms(v);
    else if (r.starts("<backOffset>")) back = ms(v);
    else if (r.starts("<volume>")) volume = clamp_volume(strtod(v.c_str(), nullptr));
  }
  if (!haveFile) return;
  TAVProject_appendAudioTrack(p, fileName.c_str(), background, (float)startTime, (float)duration,
                              volume, (float)front, (float)back);
}

int read_blocks(TAVProject *project, FILE *file, const TAVProjectLoadHooks *hooks) {
  BlockReader r{project, file, hooks};
  int blocks = 0;
  int32_t headerImages = 0;
  while (r.next()) {
    // Block tags count only in the first column.
    const char *l = r.line;
    if (!strncmp(l, "<header>", 8) || !strncmp(l, "<Header>", 8)) {
      ++blocks;
      read_header(r, &headerImages);
      if (hooks && hooks->progressStart) hooks->progressStart(hooks->cookie, &headerImages);
    } else if (!strncmp(l, "<clip>", 6)) {
      ++blocks;
      read_clip(r);
    } else if (!strncmp(l, "<image>", 7)) {
      ++blocks;
      read_image(r);
      if (hooks && hooks->progressSet) hooks->progressSet(hooks->cookie, &project->firstClip->frameCount);
    } else if (!strncmp(l, "<audioTrack>", 12)) {
      ++blocks;
      read_audio(r);
    } else if (!strncmp(l, "<scene>", 7)) {
      ++blocks;
    }
  }
  if (hooks && hooks->progressStop) hooks->progressStop(hooks->cookie);
  return blocks;
}

} // namespace

// A parsed project document (tree), or the block format (no tree) read from file.
static int load_parsed(TAVProject *project, mxml_node_t *tree, FILE *file, const TAVProjectLoadHooks *hooks) {
  CNumericLocale cLocale;
  if (tree) {
    read_xml(project, tree, hooks);
    return TAV_LOAD_XML;
  }
  TAVProject_addClip(project);
  rewind(file);
  if (read_blocks(project, file, hooks) > 0) return TAV_LOAD_BLOCK;
  return TAV_LOAD_FAILED;
}

// The file's project document, or NULL when it is not one.
static mxml_node_t *parse_project_document(FILE *file) {
  mxml_node_t *tree = parse_xml(file);
  if (tree && !is_project_document(tree)) {
    mxmlDelete(tree);
    tree = nullptr;
  }
  return tree;
}

int TAVProject_loadFromFile(TAVProject *project, FILE *file, const TAVProjectLoadHooks *hooks) {
  if (!project || !file) return TAV_LOAD_FAILED;
  mxml_node_t *tree = parse_project_document(file);
  int kind = load_parsed(project, tree, file, hooks);
  if (tree) mxmlDelete(tree);
  return kind;
}

struct TAVProjectSource {
  FILE *file;          // the caller's, open
  mxml_node_t *tree;   // the project document; NULL for the block format
};

TAVProjectSource *TAVProject_readSource(FILE *file) {
  if (!file) return nullptr;
  mxml_node_t *tree = parse_project_document(file);
  if (!tree) {
    // The block format: some block tag in the first column.
    static const char *const kTags[] = {"<header>", "<Header>", "<clip>", "<image>", "<audioTrack>", "<scene>"};
    rewind(file);
    char line[256];
    bool block = false;
    while (!block && fgets(line, sizeof line, file))
      for (const char *t : kTags)
        if (!strncmp(line, t, strlen(t))) block = true;
    rewind(file);
    if (!block) return nullptr;
  }
  rewind(file);
  return new TAVProjectSource{file, tree};
}

int TAVProject_loadFromSource(TAVProject *project, TAVProjectSource *source, const TAVProjectLoadHooks *hooks) {
  if (!project || !source) return TAV_LOAD_FAILED;
  return load_parsed(project, source->tree, source->file, hooks);
}

void TAVProject_freeSource(TAVProjectSource *source) {
  if (!source) return;
  if (source->tree) mxmlDelete(source->tree);
  delete source;
}

int TAVProject_fileKind(FILE *file) {
  TAVProjectSource *source = TAVProject_readSource(file);
  int kind = !source ? TAV_LOAD_FAILED : source->tree ? TAV_LOAD_XML : TAV_LOAD_BLOCK;
  TAVProject_freeSource(source);
  return kind;
}

// ---- finding a project's file ----

int TAV_resolveProjectPath(const char *input, char *folder, size_t folderSize, char *fileName,
                           size_t fileNameSize) {
  if (!input || !*input) return 0;
  std::string in(input);
  while (in.size() > 1 && in.back() == '/') in.pop_back();
  struct stat st;
  if (stat(in.c_str(), &st) != 0) return 0;
  std::string dir, name;
  if (S_ISDIR(st.st_mode)) {
    // The folder's own name, also when it is given as "." or through "..".
    char *real = realpath(in.c_str(), nullptr);
    dir = real ? std::string(real) : in;
    free(real);
    size_t slash = dir.find_last_of('/');
    std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
    if (file_exists(dir + "/" + base + ".dax")) name = base + ".dax";
    else if (file_exists(dir + "/" + base + ".txt")) name = base + ".txt";
    else return 0;
  } else {
    size_t slash = in.find_last_of('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : in.substr(0, slash));
    name = slash == std::string::npos ? in : in.substr(slash + 1);
  }
  char *real = realpath(dir.c_str(), nullptr);
  if (real) {
    dir = real;
    free(real);
  }
  if (dir.size() + 1 > folderSize || name.size() + 1 > fileNameSize) return 0;
  memcpy(folder, dir.c_str(), dir.size() + 1);
  memcpy(fileName, name.c_str(), name.size() + 1);
  return 1;
}

// The size of the first picture a project file names whose header reads, without building the
// project: the frame size of a file that does not record one comes from it. A picture that is
// missing, does not read, or claims a size beyond any decoding (a damaged header) is passed
// over, so one bad picture first does not decide the size every other picture is brought to.
// tree: the file's project document, or NULL for the block format.
static int first_picture_size(const char *folder, mxml_node_t *tree, FILE *file, int *width, int *height) {
  int found = 0;
  auto consider = [&](const std::string &fn) {
    std::vector<uint8_t> bytes;
    int w = 0, h = 0;
    if (TAV_isPlainFileName(fn.c_str()) && tavjpeg::readProjectFile(folder, "Images/" + fn, bytes) &&
        tavjpeg::pictureSize(bytes.data(), bytes.size(), &w, &h)) {
      *width = w;
      *height = h;
      found = 1;
    }
  };
  if (tree) {
    for (mxml_node_t *e = mxmlFindElement(tree, tree, "Image", nullptr, nullptr, MXML_DESCEND);
         e && !found; e = mxmlFindElement(e, tree, "Image", nullptr, nullptr, MXML_DESCEND)) {
      const char *fn = attr_name(e, "fileName");
      if (*fn) consider(fn);
    }
  } else {
    rewind(file);
    char line[256];
    bool inImage = false;
    while (!found && fgets(line, sizeof line, file)) {
      if (!strncmp(line, "<image>", 7)) inImage = true;
      else if (!strncmp(line, "</image>", 8)) inImage = false;
      const char *p = line;
      while (*p == ' ' || *p == '\t') ++p;
      if (!inImage || strncmp(p, "<filename>", 10)) continue;
      const char *gt = strchr(line, '>');
      const char *end = gt ? strstr(gt + 1, "</") : nullptr;
      if (!end) continue;
      consider(std::string(gt + 1, end));
    }
  }
  rewind(file);
  return found;
}

// ---- frame size ----

int TAV_isUsableFrameSize(long width, long height) {
  if (width < TAV_MIN_FRAME_SIDE || height < TAV_MIN_FRAME_SIDE || width > TAV_MAX_FRAME_SIDE ||
      height > TAV_MAX_FRAME_SIDE || width % 2 || height % 2)
    return 0;
  if (width * height > TAV_MAX_FRAME_PIXELS) return 0;
  return width <= height * TAV_MAX_FRAME_ASPECT && height <= width * TAV_MAX_FRAME_ASPECT;
}

void TAV_describeFrameLimits(char *text, size_t size) {
  snprintf(text, size, "at most %d x %d pixels (%d a side, neither side more than %d times the other)",
           (int)TAV_MAX_FRAME_SIDE, (int)(TAV_MAX_FRAME_PIXELS / TAV_MAX_FRAME_SIDE), (int)TAV_MAX_FRAME_SIDE,
           (int)TAV_MAX_FRAME_ASPECT);
}

namespace {

// The width and height attributes of the document's root element; 0 when absent or unusable.
int recorded_frame_size(mxml_node_t *tree, int *width, int *height) {
  mxml_node_t *root = tree ? mxmlFindElement(tree, tree, "DAXAnimation", nullptr, nullptr, MXML_DESCEND) : nullptr;
  const char *w = root ? mxmlElementGetAttr(root, "width") : nullptr;
  const char *h = root ? mxmlElementGetAttr(root, "height") : nullptr;
  if (!w || !h) return 0;
  char *endW = nullptr, *endH = nullptr;
  long vw = strtol(w, &endW, 10), vh = strtol(h, &endH, 10);
  if (endW == w || *endW || endH == h || *endH || !TAV_isUsableFrameSize(vw, vh)) return 0;
  *width = (int)vw;
  *height = (int)vh;
  return 1;
}

// tree: the file's project document, or NULL for the block format.
int frame_size(const char *folder, FILE *file, mxml_node_t *tree, int *width, int *height) {
  int w = TAV_LEGACY_FRAME_W, h = TAV_LEGACY_FRAME_H;
  int kind = TAV_FRAME_SIZE_DEFAULT;
  if (file && recorded_frame_size(tree, &w, &h)) {
    kind = TAV_FRAME_SIZE_RECORDED;
  } else if (file && folder) {
    // Written before the file kept its size: the pictures say it when they are larger than
    // the size every project had then.
    int iw = 0, ih = 0;
    if (first_picture_size(folder, tree, file, &iw, &ih) && (int64_t)iw * ih > (int64_t)w * h) {
      if (TAV_isUsableFrameSize(iw & ~1, ih & ~1)) {
        w = iw & ~1;
        h = ih & ~1;
        kind = TAV_FRAME_SIZE_PICTURE;
      } else {
        w = iw;
        h = ih;
        kind = TAV_FRAME_SIZE_UNSUPPORTED;
      }
    }
  }
  if (file) rewind(file);
  if (width) *width = w;
  if (height) *height = h;
  return kind;
}

} // namespace

int TAVProject_fileFrameSize(const char *folder, FILE *file, int *width, int *height) {
  mxml_node_t *tree = file ? parse_project_document(file) : nullptr;
  int kind = frame_size(folder, file, tree, width, height);
  if (tree) mxmlDelete(tree);
  return kind;
}

int TAVProject_sourceFrameSize(const char *folder, TAVProjectSource *source, int *width, int *height) {
  return frame_size(folder, source ? source->file : nullptr, source ? source->tree : nullptr, width, height);
}
