// The project model: clips, the root frame list, audio tracks and the project movie that
// mirrors them. Every change of frames edits the movie's video track in place, so playback
// and export always see the current order and durations.
#include "project/project.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "project/project_files.h"
#include "project/project_internal.h"
#include "project/project_jpeg.h"
#include "project/undo.h"
#include "settings/Platform.h"

float gCurrentCameraResW = 640.0f;
float gCurrentCameraResH = 480.0f;
float gFrameEditRatioX = 1.0f;
float gFrameEditRatioY = 1.0f;

void ComputeCurrentResolution(float width, float height) {
  gCurrentCameraResW = width;
  gCurrentCameraResH = height;
  gFrameEditRatioX = width / 640.0f;
  gFrameEditRatioY = height / 480.0f;
}

namespace tavproject {

int gUseGL = 1;

void copyName(char *dst, const char *src) {
  if (!src) src = "";
  size_t n = strnlen(src, TAV_NAME_LEN - 1);
  // A cut name ends on a character boundary, never inside a UTF-8 sequence.
  if (src[n] != '\0')
    while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80) --n;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

std::string imagesFolder(const TAVProject *project) { return std::string(project->path) + "/Images"; }
std::string audioFolder(const TAVProject *project) { return std::string(project->path) + "/Audio"; }

void prepareImage(const std::string &projectFolder, const std::string &fileName, int captureW,
                  int captureH, bool makeThumb, ReadyImage &out) {
  out = ReadyImage();
  if (!TAV_isPlainFileName(fileName.c_str())) return;
  if (!tavjpeg::readProjectFile(projectFolder, "Images/" + fileName, out.bytes, &out.realPath)) return;
  int w = 0, h = 0;
  // A header claiming more than we ever decode (65000 x 65000 in a file of a few kilobytes)
  // counts as an unreadable picture, not hundreds of megabytes of grey to scale down.
  if (!tavjpeg::pictureSize(out.bytes.data(), out.bytes.size(), &w, &h)) return;
  if (w != captureW || h != captureH) {
    // Every picture of a project is kept at the capture resolution in force when it is added.
    std::vector<uint8_t> pixels, jpeg;
    if (!tavjpeg::decodeTo(out.bytes.data(), out.bytes.size(), captureW, captureH, pixels, &out.damaged) ||
        !tavjpeg::encode(pixels.data(), captureW, captureH, 90, jpeg))
      return;
    out.bytes.swap(jpeg);
    out.rewritten = true;
    w = captureW;
    h = captureH;
  }
  out.width = w;
  out.height = h;
  out.ok = true;
  if (makeThumb && !tavjpeg::decodeTo(out.bytes.data(), out.bytes.size(), TAV_THUMB_W, TAV_THUMB_H,
                                      out.thumb))
    out.thumb.clear();
}

} // namespace tavproject

using namespace tavproject;

void TAVProject_setUseGL(int useGL) { gUseGL = useGL ? 1 : 0; }

int TAV_isPlainFileName(const char *name) {
  if (!name || !*name) return 0;
  if (strchr(name, '/') || strchr(name, '\\')) return 0;
  if (!strcmp(name, ".") || !strcmp(name, "..")) return 0;
  return 1;
}

// ---- pages of the atlas live in project_thumbs.cpp ----
TAVThumbPage *tav_newThumbPage(void);
void tav_destroyThumbPage(TAVThumbPage *page);

TAVProject *TAVProject_create(const char *name, const char *path, int16_t width, int16_t height) {
  TAVProject *p = (TAVProject *)calloc(1, sizeof(TAVProject));
  if (!p) return nullptr;
  p->movie = (TAVProjectMovie *)calloc(1, sizeof(TAVProjectMovie));
  if (!p->movie) {
    free(p);
    return nullptr;
  }
  copyName(p->name, name);
  copyName(p->path, path);
  p->width = width > 0 ? width : 640;
  p->height = height > 0 ? height : 480;
  p->movie->movie = TAVMovie_create();
  if (p->movie->movie) p->movie->videoTrack = TAVMovie_newVideoTrack(p->movie->movie, p->width, p->height);
  if (!p->movie->videoTrack) fprintf(stderr, "NewTrackMedia failed\n");
  p->modified = 1;
  p->journalFd = -1;
  p->thumbPages = tav_newThumbPage();
  p->freeThumbs = (TAVThumbSlot *)calloc(1, sizeof(TAVThumbSlot));
  return p;
}

void TAVProject_destroy(TAVProject *project) {
  if (!project) return;
  // Before the model goes: what it no longer uses is trashed by what it still uses.
  TAVUndo_destroy(project);
  destroyPrefetch(project);
  closeJournal(project);
  for (TAVClip *c = project->firstClip; c;) {
    TAVClip *next = c->next;
    // The root clip owns the frames, whatever id a file gave it.
    if (c == project->firstClip) {
      for (TAVFrame *f = c->firstFrame; f;) {
        TAVFrame *fn = f->next;
        free(f);
        f = fn;
      }
    }
    free(c);
    c = next;
  }
  if (project->movie) {
    for (TAVTrack *t = project->movie->firstTrack; t;) {
      TAVTrack *next = t->next;
      free(t->waveform);
      TAVEditState_dispose(t->editState);
      free(t);
      t = next;
    }
  }
  for (TAVThumbPage *pg = project->thumbPages; pg;) {
    TAVThumbPage *next = pg->next;
    tav_destroyThumbPage(pg);
    pg = next;
  }
  for (TAVThumbSlot *s = project->freeThumbs; s;) {
    TAVThumbSlot *next = s->next;
    free(s);
    s = next;
  }
  if (project->movie) {
    TAVMovie_destroy(project->movie->movie);
    free(project->movie);
  }
  free(project);
}

int TAVProject_addClip(TAVProject *project) {
  TAVClip *c = (TAVClip *)calloc(1, sizeof(TAVClip));
  if (!c) return 0;
  c->framerate = 10.0f;
  c->prev = project->lastClip;
  if (!project->firstClip) {
    project->firstClip = c;
    c->id = 0;
  } else {
    project->lastClip->next = c;
    c->id = project->lastClip->id + 1;
  }
  project->lastClip = c;
  project->currentClip = c;
  project->clipCount += 1;
  snprintf(c->name, sizeof c->name, "clip%u", (unsigned)c->id);
  return 0;
}

int32_t TAVProject_appendFrame(TAVProject *project, int32_t visibleTime, int64_t timestamp,
                               const char *fileName, const char *origFileName,
                               const char *drawHistoryFile, int32_t chromaEnable,
                               const float chromaColor[3], const float chromaRange[6],
                               const char *chromaImgName, int32_t clip_id, int32_t position,
                               TAVFrame **outFrame) {
  TAVClip *root = project->firstClip;
  TAVFrame *f = (TAVFrame *)calloc(1, sizeof(TAVFrame));
  if (!root || !f) {
    free(f);
    if (outFrame) *outFrame = nullptr;
    return -1;
  }
  f->frameRatio = 0;
  f->thumbIndex = -1;
  f->QTMediaTime = -1;
  if (outFrame) *outFrame = f;

  int32_t result, startTime = 0;
  if (!root->firstFrame) {
    root->firstFrame = root->lastFrame = f;
    result = 0;
  } else if (position < 0) {
    f->next = root->firstFrame;
    root->firstFrame->prev = f;
    root->firstFrame = f;
    result = position + 1;
  } else if (position >= root->frameCount - 1) {
    // After the last frame, as every shot and every frame of a file being read is added: the
    // root's running time is the sum of its frames' times, so no walk is needed.
    TAVFrame *d = root->lastFrame;
    startTime = root->runtime;
    f->prev = d;
    d->next = f;
    root->lastFrame = f;
    result = root->frameCount;
  } else {
    TAVFrame *d = root->firstFrame;
    int32_t i = 0;
    startTime = d->visibleTime;
    while (i < position && d->next) {
      d = d->next;
      startTime += d->visibleTime;
      ++i;
    }
    // An index past the end appends: the list has no frame to follow there.
    f->prev = d;
    f->next = d->next;
    if (d->next) d->next->prev = f; else root->lastFrame = f;
    d->next = f;
    result = i + 1;
  }

  copyName(f->fileName, fileName);
  copyName(f->origFileName, origFileName);
  copyName(f->drawHistoryFile, drawHistoryFile);
  f->timestamp = timestamp ? timestamp : (int64_t)time(nullptr);
  f->visibleTime = visibleTime;
  f->clip_id = clip_id;

  root->runtime += visibleTime;
  root->frameCount += 1;
  TAVProject_addFrameQT(project, f, startTime);
  project->runtime += visibleTime;

  f->chromaEnable = chromaEnable;
  for (int k = 0; k < 3; ++k) f->chromaColor[k] = chromaColor ? chromaColor[k] : 0.0f;
  for (int k = 0; k < 6; ++k) f->chromaRange[k] = chromaRange ? chromaRange[k] : 0.0f;
  copyName(f->chromaImgName, chromaImgName);
  journalFrame(project, f, position);
  return result;
}

void TAVProject_addFrameQT(TAVProject *project, TAVFrame *frame, int32_t startTime) {
  TAVMovieTrack *track = project->movie ? project->movie->videoTrack : nullptr;
  const int W = (int)gCurrentCameraResW, H = (int)gCurrentCameraResH;
  ReadyImage img;
  if (!takePrefetched(project, frame->fileName, img) || img.width != W || img.height != H)
    prepareImage(project->path, frame->fileName, W, H, true, img);
  if (img.ok && img.bytes.empty() && !img.rewritten) {
    // Handed over without its bytes, for the movie to refer to the file; read them should
    // that not work out. The path found is the one the movie refers to below.
    char real[4096];
    if (TAVProjectFile_realPath(project->path, ("Images/" + std::string(frame->fileName)).c_str(), real,
                                sizeof real))
      img.realPath = real;
    else
      prepareImage(project->path, frame->fileName, W, H, true, img);
  }
  const std::string rel = std::string("Images/") + frame->fileName;
  // The movie refers to the picture's file rather than holding a copy whenever the file holds
  // exactly what the movie would: a rescaled picture that could not be written back (or may
  // not be, read-only) stays in memory.
  bool fileBacked = img.ok && !img.rewritten;
  if (img.ok && img.rewritten && img.damaged) {
    // What could be read of a damaged file is no picture to put in its place: the file stays.
    fprintf(stderr, "project: %s/%s is damaged; it is shown as far as it reads and left as it is\n",
            project->path, rel.c_str());
  } else if (img.ok && img.rewritten && !project->readOnly) {
    // A link of that name is replaced by the rescaled picture, never written through.
    if (TAVProjectFile_replace(project->path, rel.c_str(), img.bytes.data(), img.bytes.size(),
                               TAV_REPLACE_SYNC) == 0)
      fileBacked = true;
    else
      fprintf(stderr, "project: cannot rewrite %s/%s at the capture resolution\n", project->path,
              rel.c_str());
  }
  // The file as read is the one the movie refers to; a rewritten one is looked up again.
  char real[4096];
  if (fileBacked && !img.rewritten && !img.realPath.empty() && img.realPath.size() < sizeof real)
    memcpy(real, img.realPath.c_str(), img.realPath.size() + 1);
  else if (fileBacked && !TAVProjectFile_realPath(project->path, rel.c_str(), real, sizeof real))
    fileBacked = false;
  int32_t vt = frame->visibleTime;
  if (!img.ok) {
    // No picture: the frame still holds its time on the track, so the frames after it stay
    // where their start times say.
    frame->QTMediaTime = -1;
    if (track && vt > 0) TAVMovieTrack_insertEmptyTime(track, startTime, vt);
    return;
  }
  frame->width = (float)img.width;
  frame->height = (float)img.height;
  if (track) {
    MEDIA_SampleDescription d = {MEDIA_CODEC_JPEG, img.width, img.height};
    int32_t m = fileBacked ? TAVMovieTrack_addFileSample(track, real, &d, 1000) : -1;
    if (m < 0) m = TAVMovieTrack_addSample(track, img.bytes.data(), img.bytes.size(), &d, 1000);
    if (m < 0) {
      fprintf(stderr, "AddMediaSample failed: %d %d\n", -1, m);
      frame->QTMediaTime = -1;
      if (vt > 0) TAVMovieTrack_insertEmptyTime(track, startTime, vt);
    } else {
      frame->QTMediaTime = m;
      TAVMovieTrack_insertMediaSpan(track, startTime, m, 1000);
      if (vt < 1000) TAVMovieTrack_deleteSegment(track, startTime, 1000 - vt);
    }
  }
  if (img.thumb.size() == size_t(TAV_THUMB_W * TAV_THUMB_H * 4))
    frame->thumbIndex = TAV_addThumbToGrid(project, img.thumb.data(), TAV_THUMB_W * 4);
}

int TAVProject_frameImageChanged(TAVProject *project, TAVFrame *frame) {
  TAVMovieTrack *track = project && project->movie ? project->movie->videoTrack : nullptr;
  if (!track || !frame || frame->QTMediaTime < 0) return 0;
  return TAVMovieTrack_sampleChanged(track, TAVMovieTrack_sampleAtMediaTime(track, frame->QTMediaTime));
}

int TAVProject_gotoClipID(TAVProject *project, int32_t id) {
  for (TAVClip *c = project->firstClip; c; c = c->next) {
    if (c->id == id) {
      project->currentClip = c;
      return 1;
    }
  }
  fprintf(stderr, "gotoClipID failed, clipID %d does not exist\n", id);
  return 0;
}

TAVFrame *TAVProject_getFrame(TAVProject *project, int32_t index) {
  if (!project || !project->currentClip) return nullptr;
  TAVFrame *f = project->currentClip->firstFrame;
  for (int32_t i = 0; i < index && f; ++i) f = f->next;
  return f;
}

int TAVProject_moveFrames(TAVProject *project, int32_t start, int32_t count, int32_t dest) {
  TAVClip *root = project ? project->firstClip : nullptr;
  if (!root || !root->firstFrame || start < 0 || count <= 0) return 0;
  if (dest >= start - 1 && dest <= start + count - 1) return 0;
  int32_t n = 0;
  for (TAVFrame *f = root->firstFrame; f; f = f->next) ++n;
  if (dest >= n || start + count > n) return 0;

  // Indices are of the root list, whatever clip is current.
  TAVFrame *F = root->firstFrame;
  for (int32_t i = 0; i < start; ++i) F = F->next;
  TAVFrame *L = F;
  for (int32_t i = 1; i < count; ++i) L = L->next;
  TAVFrame *D = nullptr;
  if (dest >= 0) {
    D = root->firstFrame;
    for (int32_t i = 0; i < dest; ++i) D = D->next;
  }

  if (F->prev) F->prev->next = L->next; else root->firstFrame = L->next;
  if (L->next) L->next->prev = F->prev; else root->lastFrame = F->prev;
  F->prev = L->next = nullptr;

  if (!D) {
    L->next = root->firstFrame;
    if (root->firstFrame) root->firstFrame->prev = L;
    root->firstFrame = F;
    if (!root->lastFrame) root->lastFrame = L;
  } else {
    L->next = D->next;
    if (D->next) D->next->prev = L; else root->lastFrame = L;
    D->next = F;
    F->prev = D;
  }

  TAVMovieTrack *track = project->movie ? project->movie->videoTrack : nullptr;
  TAVClip *clip = project->currentClip ? project->currentClip : root;
  if (track) {
    int32_t s = 0;
    TAVFrame *f = clip->firstFrame;
    for (int32_t i = 0; i < clip->frameCount && f; ++i, f = f->next) {
      int32_t vt = f->visibleTime;
      if (vt <= 0) continue;
      TAVMovieTrack_deleteSegment(track, s, vt);
      if (f->QTMediaTime >= 0) TAVMovieTrack_insertMediaSpan(track, s, f->QTMediaTime, vt);
      else TAVMovieTrack_insertEmptyTime(track, s, vt);
      s += vt;
    }
  }
  return 1;
}

void SetClipsByMemberID(TAVProject *project) {
  if (!project->firstClip) return;
  for (TAVClip *c = project->firstClip->next; c; c = c->next) {
    TAVFrame *f = project->firstClip->firstFrame;
    while (f && f->clip_id != c->id) f = f->next;
    int32_t count = 0;
    double sum = 0;
    if (f) {
      c->firstFrame = f;
      for (; f && f->clip_id == c->id; f = f->next) {
        c->lastFrame = f;
        ++count;
        sum += f->visibleTime;
      }
    }
    c->frameCount = count;
    c->runtime = (int32_t)sum;
  }
}

int TAVProject_deleteClip(TAVProject *project, int32_t id) {
  if (id == 0) return 1;
  TAVClip *c = project->firstClip;
  while (c && c->id != id) c = c->next;
  if (!c || c == project->firstClip) return 1;
  if (c->prev) c->prev->next = c->next;
  if (c->next) c->next->prev = c->prev; else project->lastClip = c->prev;
  if (project->currentClip == c) project->currentClip = project->firstClip;
  free(c);
  project->clipCount -= 1;
  return 0;
}

// ---- audio tracks ----

// Makes the movie's sound track for a project track: the whole source at time 0, its edit
// list kept so that trims can always start again from the untrimmed source.
static int add_reference_track(TAVProject *project, const std::string &path, TAVTrack *track) {
  TAVMovie *movie = project->movie->movie;
  if (!movie) return 0;
  TAVMovieTrack *mt = TAVMovie_newSoundTrack(movie, path.c_str(), track->volume);
  if (!mt) {
    fprintf(stderr, "Couldn't open movie file\n");
    return 0;
  }
  int32_t len = 0, rate = 0;
  const uint8_t *wave = TAVMovieTrack_waveform(mt, &len, &rate);
  if (wave && len > 0) {
    track->waveform = (uint8_t *)malloc((size_t)len);
    if (track->waveform) {
      memcpy(track->waveform, wave, (size_t)len);
      track->waveformLength = len;
    }
  }
  track->editState = TAVMovieTrack_saveEditState(mt);
  track->trackID = (int32_t)TAVMovieTrack_id(mt);
  return 1;
}

void TAVProject_updateTrackPlacement(TAVProject *project, TAVTrack *track) {
  if (!project->movie || !project->movie->movie || !track->trackID) return;
  TAVMovieTrack *mt = TAVMovie_findTrack(project->movie->movie, (uint32_t)track->trackID);
  if (!mt) return;
  if (track->editState) TAVMovieTrack_restoreEditState(mt, track->editState);
  if (track->backOffset > 0)
    TAVMovieTrack_deleteSegment(mt, track->frontOffset + track->duration, track->backOffset);
  if (track->frontOffset > 0) TAVMovieTrack_deleteSegment(mt, 0, track->frontOffset);
  if (track->startTime > 0) TAVMovieTrack_insertEmptyTime(mt, 0, track->startTime);
}

int TAVProject_appendAudioTrack(TAVProject *project, const char *fileName, int32_t backgroundFlag,
                                float startTime, float duration, int16_t volume,
                                float frontOffset, float backOffset) {
  TAVTrack *t = (TAVTrack *)calloc(1, sizeof(TAVTrack));
  if (!t) return 1;
  copyName(t->fileName, fileName);
  t->backgroundFlag = backgroundFlag;
  // Float to int of a value out of int's range is undefined: times are clamped first.
  auto ms = [](float v) { return !(v > 0) ? 0 : v > TAV_MAX_TIME_MS ? TAV_MAX_TIME_MS : (int32_t)v; };
  t->startTime = ms(startTime);
  t->duration = ms(duration);
  t->volume = volume;
  t->frontOffset = ms(frontOffset);
  t->backOffset = ms(backOffset);
  t->selected = 0;
  TAVProjectMovie *pm = project->movie;
  t->prev = pm->lastTrack;
  if (pm->lastTrack) pm->lastTrack->next = t; else pm->firstTrack = t;
  pm->lastTrack = t;
  project->audioCount += 1;
  journalTrack(project, t);
  // A name from a project file that is not a plain name counts as a missing file.
  if (TAV_isPlainFileName(t->fileName) &&
      add_reference_track(project, audioFolder(project) + "/" + t->fileName, t))
    TAVProject_updateTrackPlacement(project, t);
  return 0;
}

int TAVProject_deleteAudioTracks(TAVProject *project, TAVProjectMovie *pm, const char *trashFolder) {
  if (!pm) pm = project->movie;
  for (TAVTrack *t = pm->firstTrack; t;) {
    TAVTrack *next = t->next;
    if (!t->selected) {
      t = next;
      continue;
    }
    if (t->prev) t->prev->next = t->next; else pm->firstTrack = t->next;
    if (t->next) t->next->prev = t->prev; else pm->lastTrack = t->prev;
    TAVMovieTrack *mt = (pm->movie && t->trackID) ? TAVMovie_findTrack(pm->movie, (uint32_t)t->trackID)
                                                  : nullptr;
    if (TAVUndo_keepsRemoved(project)) {
      // Undo can bring it back: the sound stays in the movie, silent, and its file stays.
      if (mt) TAVMovieTrack_setEnabled(mt, 0);
      TAVEditState_dispose(t->editState);
      free(t->waveform);
      free(t);
      t = next;
      continue;
    }
    TAVEditState_dispose(t->editState);
    if (TAV_isPlainFileName(t->fileName)) {
      std::string src = audioFolder(project) + "/" + t->fileName;
      // Never destroy the sound, and never replace a same-named file already in the trash:
      // a given folder gets a fresh name on collision; no folder means the desktop trash.
      if (access(src.c_str(), F_OK) == 0) {
        bool moved = (trashFolder && *trashFolder) ? Platform::moveToFallbackTrash(src, trashFolder)
                                                   : Platform::CopyFileToTrash(src);
        if (!moved) fprintf(stderr, "project: cannot move %s to the trash\n", src.c_str());
      }
    }
    free(t->waveform);
    free(t);
    if (mt) TAVMovie_disposeTrack(pm->movie, mt);
    else fprintf(stderr, "Could not remove track from quicktime audio movie, track id was not found\n");
    t = next;
  }
  return 0;
}

const TAVTrack *TAVProject_firstUnreadableTrack(const TAVProject *project) {
  for (TAVTrack *t = project && project->movie ? project->movie->firstTrack : nullptr; t; t = t->next)
    if (t->trackID == 0) return t;
  return nullptr;
}

void TAVProject_setTrackVolume(TAVProject *project, TAVTrack *track, int16_t volume) {
  track->volume = volume;
  if (project->movie && project->movie->movie && track->trackID) {
    TAVMovieTrack *mt = TAVMovie_findTrack(project->movie->movie, (uint32_t)track->trackID);
    if (mt) TAVMovieTrack_setVolume(mt, volume);
  }
  project->modified = 1;
}
