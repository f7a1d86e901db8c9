// Import of pictures and movies: every visual sample becomes a JPEG frame at the project's
// frame size (a picture of another shape letterboxed or cropped) inserted after the selection, every sound track a one-track movie in Audio that
// the audio importer adds as a track.
//
// Decoding runs on one worker thread and JPEG encoding on a few more; the project, the
// movie and the thumbnail atlas (GL) are touched only here on the calling thread, which
// takes the finished files strictly in sample order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "gui/gui.h"
#include "image/image.h"
#include "image/image_scale.h"
#include "media/reader.h"
#include "project/project.h"
#include "project/project_files.h"
#include "project/project_import.h"
#include "project/project_internal.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "capture/snapshot.h"


#ifndef TAV_FILE_TYPES_URL
#define TAV_FILE_TYPES_URL ""
#endif

namespace {

const float kChromaColor[3] = {0, 0, 0};
const float kChromaRange[6] = {15, 15, 20, 20, 50, 50};

void alert(TAVDocument *doc, const char *message) {
  if (doc->request.proc)
    doc->request.proc(doc, TAV_REQUEST_ALERT_WARNING, (void *)message, doc->request.cookie);
}

// A picture with transparency lands on black, as if drawn into a cleared buffer; the JPEG
// has no alpha, and the colour under a fully transparent pixel is often arbitrary.
void flatten_alpha(GWorldPtr g) {
  const int w = TAV_getGWorldWidth(g), h = TAV_getGWorldHeight(g);
  for (int y = 0; y < h; ++y) {
    uint8_t *p = TAV_getGWorldBaseAddr(g) + (long)y * TAV_getGWorldRowBytes(g);
    for (int x = 0; x < w; ++x, p += 4) {
      const unsigned a = p[0];
      if (a == 255) continue;
      p[1] = (uint8_t)((p[1] * a + 127) / 255);
      p[2] = (uint8_t)((p[2] * a + 127) / 255);
      p[3] = (uint8_t)((p[3] * a + 127) / 255);
      p[0] = 255;
    }
  }
}

// One picture on its way from the decoder to the project.
struct Picture {
  int sample = 0;            // index in the reader
  int32_t time = 0;          // sample start, ms
  int32_t visibleTime = 0;   // frame duration, ms
  MEDIA_Picture *decoded = nullptr;  // between the decoder and an encoder
  std::string name;          // file written in Images/
  std::vector<uint8_t> thumb;  // its thumbnail, made from the pixels the file was made of
  int state = 0;             // 0 waiting, 1 decoded, 2 written, -1 failed
};

// A rectangle of a picture, in pixels.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where a w x h picture goes in a frame of fw x fh: for a letterbox the whole picture into the
// largest centred part of the frame of its shape (black around it), for a crop the largest
// centred part of the picture of the frame's shape onto the whole frame. Same shape: all of
// both.
void place_picture(int w, int h, int fw, int fh, int fit, Rect *from, Rect *to) {
  *from = {0, 0, w, h};
  *to = {0, 0, fw, fh};
  const int64_t a = (int64_t)w * fh, b = (int64_t)h * fw;  // a > b: the picture is wider
  if (a == b) return;
  if (fit == TAV_IMPORT_CROP) {
    if (a > b) from->w = std::max<int>(1, (int)(b / fh)), from->x = (w - from->w) / 2;
    else from->h = std::max<int>(1, (int)(a / fw)), from->y = (h - from->h) / 2;
  } else {
    if (a > b) to->h = std::max<int>(1, (int)(b / w)), to->y = (fh - to->h) / 2;
    else to->w = std::max<int>(1, (int)(a / h)), to->x = (fw - to->w) / 2;
  }
}

// Opaque black (bytes A, R, G, B) over the whole buffer: the bars of a letterbox.
void fill_black(GWorldPtr g) {
  const int w = TAV_getGWorldWidth(g), h = TAV_getGWorldHeight(g);
  for (int y = 0; y < h; ++y) {
    uint8_t *p = TAV_getGWorldBaseAddr(g) + (long)y * TAV_getGWorldRowBytes(g);
    memset(p, 0, (size_t)w * 4);
    for (int x = 0; x < w; ++x) p[x * 4] = 255;
  }
}

// Decode -> convert and scale -> encode -> hand over, in order. One thread decodes (the
// decoder has threads of its own); the encoders convert each decoded picture to pixels, place
// it in the frame, make its thumbnail and write its file. The calling thread only waits for
// the next picture and adds it.
class Pipeline {
public:
  Pipeline(MEDIA_MovieReader *reader, std::vector<Picture> &pictures, const char *projectFolder,
           int width, int height, int fit, int firstNumber)
      : reader_(reader), pictures_(pictures), projectFolder_(projectFolder),
        images_(projectFolder_ + "/Images"), width_(width), height_(height), nextNumber_(firstNumber) {
    unsigned hw = std::thread::hardware_concurrency();
    int encoders = (int)std::min(8u, hw > 2 ? hw - 2 : 1u);
    if (pictures_.size() < 2) encoders = 1;
    ahead_ = (size_t)encoders + 2;
    fit_ = fit;
    for (int i = 0; i < encoders; ++i) {
      Worker w;
      TAV_createGWorldWithSize(&w.frame, width_, height_);
      if (!w.frame) break;
      workers_.push_back(w);
    }
    if (workers_.empty()) return;
    decoder_ = std::thread(&Pipeline::decode, this);
    for (size_t i = 0; i < workers_.size(); ++i) encoders_.emplace_back(&Pipeline::encode, this, i);
  }

  ~Pipeline() {
    stop();
    for (Worker &w : workers_) release(w);
    for (size_t i = 0; i < pictures_.size(); ++i) {
      MEDIA_freePicture(pictures_[i].decoded);
      pictures_[i].decoded = nullptr;
      // Pictures written ahead of a stop are not part of the project.
      if (i >= taken_ && pictures_[i].state == 2) unlink((images_ + "/" + pictures_[i].name).c_str());
    }
  }

  bool ok() const { return decoder_.joinable(); }

  // Waits for picture i; true when its file is written, false at the end of the scan.
  bool next(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pictures_[i].state == 2 || pictures_[i].state < 0 || end_ <= i; });
    if (pictures_[i].state == 2) {
      taken_ = i + 1;
      room_.notify_one();
      return true;
    }
    return false;
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    room_.notify_all();
    if (decoder_.joinable()) decoder_.join();
    for (auto &t : encoders_)
      if (t.joinable()) t.join();
    encoders_.clear();
  }

private:
  struct Worker {
    GWorldPtr frame = nullptr;  // the picture placed in the frame
    MEDIA_PictureConverter *converter = nullptr;
  };
  static void release(Worker &w) {
    if (w.frame) TAV_deleteGWorld(&w.frame);
    MEDIA_freePictureConverter(w.converter);
    w.converter = nullptr;
  }

  void decode() {
    for (size_t i = 0; i < pictures_.size(); ++i) {
      {
        // No further ahead of the encoders, nor of the calling thread, than a few pictures:
        // what waits holds a decoded picture or a thumbnail.
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return stopping_ || (waiting_ < ahead_ && i < taken_ + 4 * ahead_); });
        if (stopping_) break;
      }
      MEDIA_Picture *got = MEDIA_movieTakePicture(reader_, pictures_[i].sample);
      // Names are handed out here alone, in sample order: the next number from which Images
      // has no entry of that name, since the counter the numbers start from goes back on
      // deletes and undo and a taken name is a picture still used or kept for redo.
      char name[TAV_NAME_LEN] = "";
      if (got)
        nextNumber_ = TAVProjectFile_freeImageName(projectFolder_.c_str(), (long)time(nullptr), nextNumber_,
                                                   name, sizeof name) + 1;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!got) {
        end_ = i;
        break;
      }
      pictures_[i].name = name;
      pictures_[i].decoded = got;
      pictures_[i].state = 1;
      queue_.push_back(i);
      ++waiting_;
      work_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    decoderDone_ = true;
    work_.notify_all();
    done_.notify_all();
  }

  void encode(size_t worker) {
    Worker &w = workers_[worker];
    for (;;) {
      size_t i;
      MEDIA_Picture *decoded;
      std::string name;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !queue_.empty() || decoderDone_; });
        if (queue_.empty() || stopping_) return;
        i = queue_.front();
        queue_.pop_front();
        --waiting_;
        decoded = pictures_[i].decoded;
        pictures_[i].decoded = nullptr;
        name = pictures_[i].name;
      }
      room_.notify_one();
      // Converted and scaled in one go, from the part of the picture that is kept straight
      // into its place in the frame.
      Rect from, to;
      place_picture(MEDIA_pictureWidth(decoded), MEDIA_pictureHeight(decoded), width_, height_, fit_, &from, &to);
      GWorldPtr g = w.frame;
      const long rb = TAV_getGWorldRowBytes(g);
      if (to.w != width_ || to.h != height_) fill_black(g);
      bool ok = MEDIA_convertPicture(decoded, &w.converter, from.x, from.y, from.w, from.h,
                                     TAV_getGWorldBaseAddr(g) + to.y * rb + to.x * 4L, to.w, to.h,
                                     (int)rb) != 0;
      MEDIA_freePicture(decoded);
      std::vector<uint8_t> thumb;
      if (ok) {
        flatten_alpha(g);
        thumb.resize((size_t)TAV_THUMB_W * TAV_THUMB_H * 4);
        if (TAV_scaleARGB(TAV_getGWorldBaseAddr(g), TAV_getGWorldRowBytes(g), width_, height_, thumb.data(),
                          TAV_THUMB_W * 4, TAV_THUMB_W, TAV_THUMB_H) != 0)
          thumb.clear();
      }
      const std::string path = images_ + "/" + name;
      // On disk by the time the project file lists it: saving waits for deferred writes.
      const bool written = ok && TAV_saveGWorldToNewFile(&g, path.c_str()) == 0;
      std::lock_guard<std::mutex> lock(mutex_);
      Picture &p = pictures_[i];
      p.thumb.swap(thumb);
      p.state = written ? 2 : -1;
      done_.notify_all();
    }
  }

  MEDIA_MovieReader *reader_;
  std::vector<Picture> &pictures_;
  std::string projectFolder_, images_;
  int width_, height_;
  int nextNumber_;  // the decoder's alone: where the search for the next free name starts
  int fit_ = TAV_IMPORT_LETTERBOX;
  std::vector<Worker> workers_;  // one per encoder
  size_t ahead_ = 1;           // decoded pictures waiting for an encoder at most
  size_t waiting_ = 0;
  std::deque<size_t> queue_;   // decoded pictures waiting for an encoder
  size_t end_ = SIZE_MAX;      // first picture the decoder could not obtain
  size_t taken_ = 0;           // pictures handed to the project
  bool stopping_ = false, decoderDone_ = false;
  std::mutex mutex_;
  std::condition_variable room_, work_, done_;
  std::thread decoder_;
  std::vector<std::thread> encoders_;
};

// Each sound track as Audio/Audio%05d.mov, added as a track by the audio importer at startTime,
// where the movie's first picture lands, so sound and picture stay in step (and the journal
// records the track there).
void import_sound(TAVProject *project, MEDIA_MovieReader *reader, TAVDocument *document,
                  int32_t startTime) {
  const int tracks = MEDIA_movieSoundTrackCount(reader);
  for (int k = 0; k < tracks; ++k) {
    // The next number with nothing of its name in Audio: the counter goes back on undo, and
    // a sound kept for redo, or a link planted under the name, is never written over.
    char name[TAV_NAME_LEN], rel[TAV_NAME_LEN + 8], path[4096];
    int number = project->audioCount;
    struct stat st;
    do {
      snprintf(name, sizeof name, "Audio%05d.mov", number++);
      snprintf(path, sizeof path, "%s/Audio/%s", project->path, name);
    } while (lstat(path, &st) == 0);
    snprintf(rel, sizeof rel, "Audio/%s", name);
    if (!TAVProjectFile_writeTarget(project->path, rel, path, sizeof path)) {
      fprintf(stderr, "destination FSRef creation failed. Err: %d\n", errno);
      continue;
    }
    project->audioCount = number;
    if (!MEDIA_movieExtractSound(reader, k, path)) {
      // Nothing usable to refer to: leave no empty file behind for a track to point at.
      fprintf(stderr, "InsertTrackSegment failed, error: %d\n", -1);
      unlink(path);
      continue;
    }
    TAVDocument_importAudioAt(document, path, startTime);
  }
}

// Where a frame inserted after index position starts: the frames up to it play first.
int32_t start_after(TAVProject *project, int32_t position) {
  int32_t t = 0, i = 0;
  for (TAVFrame *f = project->firstClip->firstFrame; f && i <= position; f = f->next, ++i) t += f->visibleTime;
  return t;
}

int32_t frame_index(TAVProject *project, TAVFrame *frame) {
  int32_t i = 0;
  for (TAVFrame *f = project->firstClip ? project->firstClip->firstFrame : nullptr; f; f = f->next, ++i)
    if (f == frame) return i;
  return -1;
}

} // namespace

int TAVProject_import(TAVProject *project, const char *filePath, int32_t position,
                      TAVDocument *document, int fit) {
  if (!project || !project->firstClip || !filePath || !*filePath) return TAV_IMPORT_UNREADABLE;
  MEDIA_MovieReader *reader = MEDIA_openMovie(filePath);
  if (!reader) return TAV_IMPORT_UNREADABLE;
  const int sounds = MEDIA_movieSoundTrackCount(reader);
  if (!MEDIA_movieHasVideo(reader)) {
    MEDIA_closeMovie(reader);
    // Something that opened but holds neither picture nor sound is no movie to us either.
    return sounds > 0 ? TAV_IMPORT_SOUND_ONLY : TAV_IMPORT_UNREADABLE;
  }
  // Every negative position means the front; below -1 the returned index would keep
  // putting each new frame before the previous one.
  if (position < 0) position = -1;
  const int32_t audioBefore = project->audioCount;
  const int32_t tracksBefore = [&] {
    int32_t n = 0;
    for (TAVTrack *t = project->movie ? project->movie->firstTrack : nullptr; t; t = t->next) ++n;
    return n;
  }();

  import_sound(project, reader, document, start_after(project, position));

  // The forward scan: the next sample at or after t, from 0 on.
  const int32_t movieDuration = MEDIA_movieDuration(reader);
  TAVClip *clip = project->currentClip ? project->currentClip : project->firstClip;
  const float framerate = clip->framerate > 0 ? clip->framerate : 10.0f;
  std::vector<Picture> pictures;
  bool timed = false;
  for (int32_t t = 0;;) {
    const int idx = MEDIA_movieNextSample(reader, t);
    MEDIA_VideoSample s;
    if (idx < 0 || !MEDIA_movieSample(reader, idx, &s)) break;
    Picture p;
    p.sample = idx;
    p.time = s.time;
    if (s.duration == movieDuration) {
      p.visibleTime = (int32_t)(1000.0f / framerate);
    } else {
      p.visibleTime = s.duration;
      timed = true;
    }
    p.visibleTime = std::max<int32_t>(33, std::min<int32_t>(1000, p.visibleTime));
    pictures.push_back(p);
    t = s.time + 1;
  }

  int total = movieDuration;
  if (timed && document) GetProgressIndicator(document, &total);
  const int W = (int)gCurrentCameraResW, H = (int)gCurrentCameraResH;
  int32_t imported = 0;
  const int32_t first = position;
  {
    Pipeline pipeline(reader, pictures, project->path, W, H, fit, project->imageCount + 1);
    if (!pipeline.ok() && !pictures.empty()) fprintf(stderr, "import: no picture buffer of %d x %d\n", W, H);
    const int64_t now = (int64_t)time(nullptr);
    for (size_t i = 0; pipeline.ok() && i < pictures.size(); ++i) {
      if (!pipeline.next(i)) break;
      Picture &p = pictures[i];
      project->imageCount += 1;
      // The file and its thumbnail are made: the project need not read the picture again.
      tavproject::ReadyImage ready;
      ready.ok = true;
      ready.width = W;
      ready.height = H;
      ready.thumb.swap(p.thumb);
      tavproject::offerPrepared(project, p.name, std::move(ready));
      position = TAVProject_appendFrame(project, p.visibleTime, now, p.name.c_str(), p.name.c_str(),
                                        "", 0, kChromaColor, kChromaRange, "", 0, position, nullptr);
      ++imported;
      if (timed && document) {
        int at = p.time;
        SetProgressIndicator(document, &at);
      }
    }
  }
  tavproject::destroyPrefetch(project);
  if (timed && document) ReleaseProgressIndicator(document);

  if (document && imported > 0) {
    document->timeline.selectionStart = first < 0 ? 0 : first + 1;
    document->timeline.selectionRange = imported;
    if (imported > 1) groupClip(document);
  }
  project->currentClip = project->firstClip;
  MEDIA_closeMovie(reader);
  if (imported == 0) {
    int32_t tracks = 0;
    for (TAVTrack *t = project->movie ? project->movie->firstTrack : nullptr; t; t = t->next) ++tracks;
    // No picture and no sound came out of it: as unreadable as a file that did not open.
    if (tracks == tracksBefore && project->audioCount == audioBefore) return TAV_IMPORT_UNREADABLE;
  }
  return TAV_IMPORT_DONE;
}

int TAVDocument_importMovie(TAVDocument *document, const char *filePath) {
  return TAVDocument_importMovieFitted(document, filePath, TAV_IMPORT_LETTERBOX);
}

int TAVDocument_importMovieFitted(TAVDocument *document, const char *filePath, int fit) {
  TAVProject *project = document ? document->project : nullptr;
  if (!project) return 0;
  const int32_t position = document->timeline.selectionStart + document->timeline.selectionRange - 1;
  const int32_t framesBefore = project->firstClip ? project->firstClip->frameCount : 0;
  const int r = TAVProject_import(project, filePath, position, document, fit);
  if (r == TAV_IMPORT_SOUND_ONLY) {
    alert(document, "The file doesn't seem to be a movie or image. Please try the audio importer in "
                    "the audio tab.");
    return 0;
  }
  if (r == TAV_IMPORT_UNREADABLE) {
    std::string message = "The file doesn't seem to be a supported movie or image format. Please check ";
    message += *TAV_FILE_TYPES_URL ? TAV_FILE_TYPES_URL : "the support pages";
    message += " for recommended file types.";
    alert(document, message.c_str());
    return 0;
  }
  project->modified = 1;
  TAVClip *clip = project->currentClip ? project->currentClip : project->firstClip;
  if (!document->playback.currentFrame && clip->firstFrame) {
    document->playback.currentFrame = clip->firstFrame;
    document->playback.currentFrameNumber = 0;
  }
  TAVFrame *current = document->playback.currentFrame;
  if (current && (!document->onionSkinning.currentFrame ||
                  current->prev == document->onionSkinning.currentFrame)) {
    document->onionSkinning.currentFrame = current;
  }
  UpdateOnionskin(document);
  // Frames inserted before the current one moved it: walking to the new frame starts from
  // where it really is now.
  if (current) document->playback.currentFrameNumber = frame_index(project, current);
  // Without new frames only sound came in: the selection stays where it was.
  const bool gotFrames = project->firstClip && project->firstClip->frameCount > framesBefore;
  if (gotFrames) FrameControl(document, 1, document->timeline.selectionStart);
  // The new frames are the selection now, whichever command imported them: its start and
  // length follow it.
  TAVDocument_updateSelectionTimes(document);
  return 1;
}
