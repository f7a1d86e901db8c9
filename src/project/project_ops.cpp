// The document's operations on whole projects: new, open, save, autosave, close and export.
// They sit between the shell (which asks the user for names and places) and the project
// model. Screens, playback, capture and the recent-projects list belong to other parts of the
// core; the calls into them are weak, so the model still links where a part is left out
// (the command line and the model's own tests).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "document/document.h"
#include "project/project.h"
#include "project/project_files.h"
#include "project/undo.h"
#include "project/project_internal.h"
#include "project/project_ops.h"
#include "sound/recording_files.h"
#include "media/player.h"
#include "capture/QTCamera.h"
#include "capture/snapshot.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"

namespace {

TAVCameraFactory g_cameraFactory = nullptr;

void send(TAVDocument *doc, int code, void *data) {
  if (doc->request.proc) doc->request.proc(doc, code, data, doc->request.cookie);
}

void autosave_timer(TAVDocument *doc, int on) { send(doc, TAV_REQUEST_AUTOSAVE_TIMER, &on); }

void progress_start(void *cookie, int32_t *maximum) {
  send((TAVDocument *)cookie, TAV_REQUEST_PROGRESS_START, maximum);
}
void progress_set(void *cookie, int32_t *value) {
  send((TAVDocument *)cookie, TAV_REQUEST_PROGRESS_SET, value);
}
void progress_stop(void *cookie) { send((TAVDocument *)cookie, TAV_REQUEST_PROGRESS_STOP, nullptr); }
void framerate_read(void *cookie, float framerate) {
  ((TAVDocument *)cookie)->framerateControl.position = framerate / 30.0f;
}

// Export progress as the progress sheet's requests.
void export_progress(void *cookie, int stage, int32_t value) {
  TAVDocument *doc = (TAVDocument *)cookie;
  static int32_t v;
  v = value;
  if (stage == 0) send(doc, TAV_REQUEST_PROGRESS_START, &v);
  else if (stage == 1) send(doc, TAV_REQUEST_PROGRESS_SET, &v);
  else send(doc, TAV_REQUEST_PROGRESS_STOP, nullptr);
}

void release_buffers(TAVDocument *doc) {
  GWorldPtr *buffers[] = {&doc->chroma.background, &doc->chroma.back_thumb, &doc->frameEdit.drawingWorld,
                          &doc->frameEdit.frameWorld, &doc->onionSkinning.gworld};
  unsigned int *textures[] = {&doc->chroma.thumb_tex, &doc->frameEdit.drawingTexture,
                              &doc->frameEdit.frameTexture, &doc->onionSkinning.texture};
  for (GWorldPtr *g : buffers) {
    if (*g) TAV_deleteGWorld(g);
    *g = nullptr;
  }
  for (unsigned int *t : textures) {
    if (*t) TAV_glDeleteTexture(*t);
    *t = 0;
  }
}

void make_buffer(GWorldPtr *g, unsigned int *tex, int w, int h) {
  TAV_createGWorldWithSize(g, w, h);
  if (*g && tex && tavproject::gUseGL) TAV_glCreateTextureFromGWorld(g, tex);
}

// Camera, resolution, pixel buffers and the empty project: shared by new and open. The
// project's frame size is w x h for its whole life; the camera delivers at that size whatever
// it captures at (cropped to the shape, then scaled).
void project_setup(TAVDocument *doc, const char *name, const char *folder, int w, int h) {
  if (g_cameraFactory) {
    int cw = 0, ch = 0;
    QTCamera *camera = g_cameraFactory(doc, &cw, &ch);
    if (camera) {
      doc->camera = camera;
      QTCamera_setFrameSize(camera, w, h);
      QTCamera_Open(camera);
    }
  }
  ComputeCurrentResolution((float)w, (float)h);
  release_buffers(doc);
  make_buffer(&doc->chroma.background, nullptr, w, h);
  make_buffer(&doc->frameEdit.drawingWorld, &doc->frameEdit.drawingTexture, w, h);
  make_buffer(&doc->frameEdit.frameWorld, &doc->frameEdit.frameTexture, w, h);
  make_buffer(&doc->onionSkinning.gworld, &doc->onionSkinning.texture, w, h);
  make_buffer(&doc->chroma.back_thumb, &doc->chroma.thumb_tex, 128, 128);
  doc->project = TAVProject_create(name, folder, (int16_t)w, (int16_t)h);
  if (doc->project) {
    doc->project->imageCount = 0;
    doc->project->audioCount = 0;
    if (doc->playback.textureContext && doc->project->movie)
      TAVMovie_setVisualContext(doc->project->movie->movie, doc->playback.textureContext);
  }
}

std::string last_component(const char *path) {
  std::string p(path ? path : "");
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The file names frames or sounds whose files are gone (an unplugged drive, a moved folder):
// the first save would drop them for good, so the file as it was is kept in Data/ first, and
// the user is told once.
void keep_original_if_dropped(TAVDocument *doc, TAVProject *p, FILE *file, const char *fileName) {
  if (p->droppedFrames <= 0 && p->droppedTracks <= 0) return;
  std::string bytes;
  char buf[65536];
  rewind(file);
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
  char stamp[32];
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string kept = std::string("Data/") + (fileName ? fileName : "project") + ".before-" + stamp;
  bool ok = !ferror(file) &&
            TAVProjectFile_replace(p->path, kept.c_str(), bytes.data(), bytes.size(), TAV_REPLACE_SYNC) == 0;
  char message[1536];
  if (ok)
    snprintf(message, sizeof message,
             "%d frame(s) and %d sound(s) of this project could not be found and were left out. "
             "The project file as it was is kept as %s/%s.",
             (int)p->droppedFrames, (int)p->droppedTracks, p->path, kept.c_str());
  else
    snprintf(message, sizeof message,
             "%d frame(s) and %d sound(s) of this project could not be found and were left out. "
             "A copy of the project file as it was could not be kept.",
             (int)p->droppedFrames, (int)p->droppedTracks);
  send(doc, TAV_REQUEST_ALERT_WARNING, message);
}

} // namespace

void TAVProject_setCameraFactory(TAVCameraFactory factory) { g_cameraFactory = factory; }

float TAV_openZoom(int32_t frameCount) {
  if (frameCount < 11) return 1.0f;
  double z = std::rint(10.0 / frameCount * 1000.0) / 1000.0;
  if (z < 0.001) z = 0.001;
  if (z > 1) z = 1;
  return (float)z;
}

void TAVDocument_closeProject(TAVDocument *doc) {
  autosave_timer(doc, 0);
  if (doc->project) {
    if (doc->project->movie && doc->project->movie->movie)
      TAVMovie_setVisualContext(doc->project->movie->movie, nullptr);
    TAVProject_destroy(doc->project);
    doc->project = nullptr;
  }
  if (doc->camera) {
    QTCamera_Destroy(doc->camera);
    doc->camera = nullptr;
  }
  // The export panel's last choices (a width in pixels among them) were made for this project.
  TAV_setExportChoices(nullptr);
  TAVDocument_resetStudio(doc);
  TAVDocument_setCurrentTime(doc, 0);
}

void TAVDocument_newProject(TAVDocument *doc, const char *path) {
  TAVDocument_newProjectAtSize(doc, path, (int)gCurrentCameraResW, (int)gCurrentCameraResH);
}

// The project's folder (with the first) and its Audio/, Data/ and Images/; an existing one
// is kept. False at the first that cannot be made.
static bool make_folders(const std::string &base, bool withBase) {
  for (const char *sub : {"", "/Audio", "/Data", "/Images"}) {
    if (!*sub && !withBase) continue;
    const std::string f = base + sub;
    if (mkdir(f.c_str(), 0755) != 0 && errno != EEXIST) {
      fprintf(stderr, "mkdir: %s error %d\n", f.c_str(), errno);
      return false;
    }
  }
  return true;
}

void TAVDocument_newProjectAtSize(TAVDocument *doc, const char *path, int width, int height) {
  // An odd size is brought to even numbers; one a project cannot have is 640 x 480.
  width = width > 0 ? width & ~1 : 0;
  height = height > 0 ? height & ~1 : 0;
  if (!TAV_isUsableFrameSize(width, height)) {
    width = TAV_LEGACY_FRAME_W;
    height = TAV_LEGACY_FRAME_H;
  }
  TAVDocument_closeProject(doc);
  if (!path || !*path) return;
  if (!make_folders(path, true)) {
    char message[1024];
    snprintf(message, sizeof message, "Error creating project at %s. Illegal characters?", path);
    send(doc, TAV_REQUEST_ALERT_WARNING, message);
    return;
  }
  const char *slash = strrchr(path, '/');
  if (!slash || !slash[1] || strlen(path) >= TAV_NAME_LEN) {
    fprintf(stderr, "Error finding name of project\n");
    return;
  }
  project_setup(doc, slash + 1, path, width, height);
  if (!doc->project) return;
  TAVProject_addClip(doc->project);
  TAVProject_setJournaling(doc->project, 1);
  TAVUndo_enable(doc->project, doc->workspace);
  doc->framerateControl.position = doc->project->firstClip->framerate / 30.0f;
  doc->timeline.visibleTimeRange = 1;
  doc->timeline.visibleTimeStart = 0;
  doc->timelineScale.percentVisible = doc->timelineScale.position = 1.0f;
  doc->timeline.selectionRange = 0;
  doc->timeline.selectionStart = -1;
  TAVDocument_autosave(doc);
  TAVDocument_save(doc, path);
  autosave_timer(doc, 1);
}

FILE *TAVDocument_openFile(TAVDocument *doc, const char *folder, const char *fileName) {
  const char *dot = fileName ? strrchr(fileName, '.') : nullptr;
  if (!dot || (strcmp(dot, ".dax") && strcmp(dot, ".txt"))) {
    send(doc, TAV_REQUEST_ALERT_WARNING, (void *)"The file opened was not a valid project file type!");
    return nullptr;
  }
  // The project file itself: only a regular file is opened, so a FIFO cannot block.
  FILE *f = TAVProjectFile_fopenRead(folder, fileName);
  if (!f) fprintf(stderr, "Error opening project file from: %s/%s\n", folder, fileName);
  return f;
}

void TAVDocument_openProject(TAVDocument *doc, FILE *file, const char *folder, const char *fileName) {
  if (!file) return;
  std::string path = std::string(folder ? folder : "") + "/" + (fileName ? fileName : "");
  // Read first: a file that does not parse leaves the open project open and nothing written.
  TAVProjectSource *source = folder && strlen(folder) < TAV_NAME_LEN ? TAVProject_readSource(file) : nullptr;
  if (!source) {
    fclose(file);
    fprintf(stderr, "Error opening project file from: %s\n", path.c_str());
    std::string message = "The project file \"" + path +
                          "\" cannot be read. It is damaged, or it is not a DAX Animation project.";
    send(doc, TAV_REQUEST_ALERT_WARNING, (void *)message.c_str());
    return;
  }
  int w = 0, h = 0;
  if (TAVProject_sourceFrameSize(folder, source, &w, &h) == TAV_FRAME_SIZE_UNSUPPORTED) {
    // Opening it would rewrite every picture at a size it was not made at: it stays as it is.
    TAVProject_freeSource(source);
    fclose(file);
    fprintf(stderr, "Error opening project file from: %s: first picture %d x %d\n", path.c_str(), w, h);
    char limits[160], message[TAV_NAME_LEN * 2 + 400];
    TAV_describeFrameLimits(limits, sizeof limits);
    snprintf(message, sizeof message,
             "The project \"%s\" cannot be opened: its first picture is %d x %d pixels, and DAX "
             "Animation makes frames of %s. Nothing was changed.",
             path.c_str(), w, h, limits);
    send(doc, TAV_REQUEST_ALERT_WARNING, message);
    return;
  }
  TAVDocument_closeProject(doc);
  std::string name = last_component(folder);
  project_setup(doc, name.c_str(), folder, w, h);
  TAVProject *p = doc->project;
  if (!p) {
    TAVProject_freeSource(source);
    fclose(file);
    return;
  }
  TAVProjectFile_removeStaleTemporaries(folder);
  // A project copied by a tool that drops empty folders comes without Audio/ or Data/; the
  // studio writes recordings, drawing histories and background copies there, so they are
  // made again (mkdir never follows a link of that name).
  make_folders(folder, false);
  TAVProjectLoadHooks hooks = {doc, progress_start, progress_set, progress_stop, framerate_read};
  int kind = TAVProject_loadFromSource(p, source, &hooks);
  TAVProject_freeSource(source);
  if (kind == TAV_LOAD_FAILED) {
    fclose(file);
    fprintf(stderr, "Error opening project file from: %s\n", path.c_str());
    TAVDocument_closeProject(doc);
    return;
  }
  keep_original_if_dropped(doc, p, file, fileName);
  fclose(file);
  // Edits from here on can be undone; what a session that stopped without closing had
  // removed is not brought back by the journal.
  TAVUndo_enable(p, doc->workspace);
  // What was added after the last save, if the studio stopped before saving again.
  TAVProject_replayJournal(p);
  p->currentClip = p->firstClip;
  SetClipsByMemberID(p);
  TAVProject_setJournaling(p, 1);
  // A voice-over cut short by a crash is sound the user made: it comes back as a track.
  TAVProject_adoptUnfinishedRecording(p);
  TAVUndo_recoverRemoved(p, doc->workspace);
  p->modified = 0;
  TAVClip *root = p->firstClip;
  // The running times are the frames' sum, whatever the file said.
  int32_t sum = 0;
  for (TAVFrame *f = root->firstFrame; f; f = f->next) sum += f->visibleTime;
  root->runtime = sum;
  p->runtime = sum;

  doc->playback.currentFrameNumber = 0;
  doc->playback.currentFrame = root->firstFrame;
  FrameControl(doc, 1, 0);

  doc->timeline.visibleTimeStart = 0;
  doc->timeline.visibleTimeRange = root->runtime > 0 ? root->runtime : 1;
  if (root->firstFrame) {
    doc->timeline.selectionStart = 0;
    doc->timeline.selectionRange = 1;
    TAVDocument_SelectClip(doc, root->firstFrame);
    TAVDocument_updateSelectionTimes(doc);
  }
  doc->framerateControl.position = root->framerate / 30.0f;
  doc->timelineScale.percentVisible = doc->timelineScale.position = TAV_openZoom(root->frameCount);
  doc->contexthelp.stillTime = (int)time(nullptr);
  doc->onionSkinning.currentFrame = doc->playback.currentFrame;
  UpdateOnionskin(doc);
  autosave_timer(doc, 1);
  updateRecentProjectsList(doc);
  p->modified = 1;
  if (doc->openAutosave == 0) {
    TAVDocument_autosave(doc);
    TAVDocument_tick(doc);
    p->modified = 0;
  }
  TAVProject_saveProject(p, p->path, 0);
}

void TAVDocument_save(TAVDocument *doc, const char *folder) {
  if (!doc->project || !folder) return;
  errno = 0;
  TAVProject_saveProject(doc->project, folder, 0);
  const int error = errno;
  if (!TAVProject_lastSaveOK()) {
    // The file on disk is still the last one saved, and the project stays unsaved: the user
    // hears of it instead of taking the save for done.
    std::string message = std::string("The project could not be saved in ") + folder;
    if (TAV_isDiskFullError(error)) message += ": there is no space left on the disk";
    else if (error) message += std::string(": ") + strerror(error);
    message += ". The project file is as it was at the last save. Make room on the disk, then save again.";
    send(doc, TAV_REQUEST_ALERT_WARNING, (void *)message.c_str());
  }
  updateRecentProjectsList(doc);
}

void TAVDocument_autosave(TAVDocument *doc) {
  TAVProject *p = doc->project;
  if (!p || p->modified != 1) return;
  std::string file = std::string(p->path) + "/" + p->name + ".dax";
  TAVProject_autosaveProject(p, file.c_str());
}

// ---- export ----

// A sound that cannot be read is left out of the movie; the user hears of it.
static void tell_unreadable_sound(TAVDocument *doc) {
  const TAVTrack *t = TAVProject_firstUnreadableTrack(doc->project);
  if (!t) return;
  std::string message = std::string("The sound \"") + t->fileName +
                        "\" could not be read, so it was left out of the movie.";
  send(doc, TAV_REQUEST_ALERT_WARNING, (void *)message.c_str());
}

// A failed export's alert. When the disk is full, or the movie larger than a file there may
// be, the user is told so and where: trying again as it stands would fail the same way.
static void tell_export_failed(TAVDocument *doc, const char *destination, const char *usual, int error) {
  const char *why = TAV_movieWriteFailure(error);
  if (!why) {
    send(doc, TAV_REQUEST_ALERT_WARNING, (void *)usual);
    return;
  }
  std::string message = std::string("Your movie could not be exported to ") + destination + ": " + why +
                        ". The project and any movie exported before are as they were; make room on "
                        "the disk, or choose another place, and export again.";
  send(doc, TAV_REQUEST_ALERT_WARNING, (void *)message.c_str());
}

void TAVDocument_export(TAVDocument *doc, const char *path) {
  if (doc->project && path && *path) {
    TAVExportChoices choices;
    TAV_defaultExportChoices(doc->project, &choices);
    if (const TAVExportChoices *chosen = TAV_exportChoices()) choices = *chosen;
    snprintf(choices.destination, sizeof choices.destination, "%s", path);
    TAV_setExportChoices(&choices);
    TAV_setExportProgress(export_progress, doc);
    errno = 0;
    int ok = TAVProject_export(doc->project, 0);
    const int error = errno;
    TAV_setExportProgress(nullptr, nullptr);
    if (!ok) {
      // Nothing was written: there is no movie to show.
      tell_export_failed(doc, path, "Something went wrong when exporting your movie, please try again.", error);
      return;
    }
    tell_unreadable_sound(doc);
    // A picture sequence is shown by its first picture.
    char shown[1100];
    TAV_exportFirstFile(path, shown, sizeof shown);
    send(doc, TAV_REQUEST_OPEN_FILE, (void *)shown);
    return;
  }
  if (path) send(doc, TAV_REQUEST_OPEN_FILE, (void *)path);
}

int TAVDocument_exportToWorkspace(TAVDocument *doc) {
  TAVProject *project = doc->project;
  if (!project) return 0;
  // The panel's format and size, but always into the project's own folder: the panel's
  // last file may be anywhere, even another project's movie.
  TAVExportChoices choices;
  TAV_defaultExportChoices(project, &choices);
  if (const TAVExportChoices *chosen = TAV_exportChoices()) choices = *chosen;
  const std::string name = std::string(project->name) + TAV_exportExtension(choices.container);
  errno = 0;
  int ok = TAVProjectFile_writeTarget(project->path, name.c_str(), choices.destination,
                                      sizeof choices.destination);
  if (ok) ok = TAVProject_exportWithChoices(project, &choices, export_progress, doc);
  const int error = errno;
  if (ok) tell_unreadable_sound(doc);
  if (ok) send(doc, TAV_REQUEST_ALERT_INFO, (void *)"Your movie was exported to your workspace folder.");
  else
    tell_export_failed(doc, (std::string(project->path) + "/" + name).c_str(),
                       "Something went wrong when exporting your movie, please try again.", error);
  return ok;
}

int TAVDocument_exportAndShow(TAVDocument *doc) {
  if (!doc->project) return 0;
  char out[1024];
  snprintf(out, sizeof out, "%s/%s.mov", doc->project->path, doc->project->name);
  // The old movie stays until the new one is complete (the export renames a finished
  // temporary file over it); the export removes only a link of that name first, so nothing
  // is written through it, and refuses a folder or FIFO of that name.
  TAV_setExportProgress(export_progress, doc);
  errno = 0;
  int ok = TAVProject_export(doc->project, 4);
  const int error = errno;
  TAV_setExportProgress(nullptr, nullptr);
  if (ok) tell_unreadable_sound(doc);
  if (ok) send(doc, TAV_REQUEST_OPEN_FILE, out);
  else
    tell_export_failed(doc, out,
                       "DAX Animation failed to export your animation, please correct your project and try again.",
                       error);
  return ok;
}
