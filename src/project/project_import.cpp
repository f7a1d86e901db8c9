// Import of pictures and movies: every visual sample becomes a JPEG frame at the capture
// resolution inserted after the selection, every sound track a one-track movie in Audio that
// the audio importer adds as a track.
//
// Decoding runs on one worker thread and JPEG encoding on a few more; the project, the
// movie and the thumbnail atlas (GL) are touched only here on the calling thread, which
// takes the finished files strictly in sample order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "project/project_import.h"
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
  int slot = -1;             // buffer holding the decoded pixels
  std::string name;          // file written in Images/
  int state = 0;             // 0 waiting, 1 decoded, 2 written, -1 failed
};

// Movies up to this many pixels a picture are decoded at their own size and shrunk on the
// encoders, which keeps the one decoding thread free of the costly scaling. Larger pictures
// are scaled while they are converted, so no full-size copy of them is ever kept.
constexpr long kNativeDecodeMaxPixels = 3840L * 2160;

// Decode -> scale -> encode -> hand over, in order. The calling thread only waits for the next
// picture and adds it; everything else happens on the workers.
class Pipeline {
public:
  Pipeline(MEDIA_MovieReader *reader, std::vector<Picture> &pictures, const std::string &images,
           int width, int height, int firstNumber)
      : reader_(reader), pictures_(pictures), images_(images), width_(width), height_(height),
        firstNumber_(firstNumber) {
    unsigned hw = std::thread::hardware_concurrency();
    int encoders = (int)std::min(6u, hw > 2 ? hw - 2 : 1u);
    if (pictures_.size() < 2) encoders = 1;
    const int slots = std::min<int>((int)pictures_.size(), encoders + 2);
    const int mw = MEDIA_movieWidth(reader), mh = MEDIA_movieHeight(reader);
    native_ = pictures_.size() > 1 && mw > 0 && mh > 0 && (long)mw * mh <= kNativeDecodeMaxPixels &&
              (mw != width || mh != height);
    decodeW_ = native_ ? mw : width;
    decodeH_ = native_ ? mh : height;
    for (int i = 0; i < slots; ++i) {
      GWorldPtr g = nullptr;
      TAV_createGWorldWithSize(&g, decodeW_, decodeH_);
      if (!g) break;
      buffers_.push_back(g);
      free_.push_back(i);
    }
    for (int i = 0; native_ && i < encoders; ++i) {
      GWorldPtr g = nullptr;
      TAV_createGWorldWithSize(&g, width_, height_);
      if (!g) break;
      scaled_.push_back(g);
    }
    if (native_ && (int)scaled_.size() < encoders) encoders = (int)scaled_.size();
    if (buffers_.empty() || encoders < 1) return;
    decoder_ = std::thread(&Pipeline::decode, this);
    for (int i = 0; i < encoders; ++i) encoders_.emplace_back(&Pipeline::encode, this, i);
  }

  ~Pipeline() {
    stop();
    for (GWorldPtr g : buffers_) TAV_deleteGWorld(&g);
    for (GWorldPtr g : scaled_) TAV_deleteGWorld(&g);
    // Pictures written ahead of a stop are not part of the project.
    for (size_t i = taken_; i < pictures_.size(); ++i)
      if (pictures_[i].state == 2) unlink((images_ + "/" + pictures_[i].name).c_str());
  }

  bool ok() const { return decoder_.joinable(); }

  // Waits for picture i; true when its file is written, false at the end of the scan.
  bool next(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pictures_[i].state == 2 || pictures_[i].state < 0 || end_ <= i; });
    if (pictures_[i].state == 2) {
      taken_ = i + 1;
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
  void decode() {
    for (size_t i = 0; i < pictures_.size(); ++i) {
      int slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return stopping_ || !free_.empty(); });
        if (stopping_) break;
        slot = free_.front();
        free_.pop_front();
      }
      GWorldPtr g = buffers_[(size_t)slot];
      const int got = MEDIA_movieReadPicture(reader_, pictures_[i].sample, TAV_getGWorldBaseAddr(g),
                                             decodeW_, decodeH_, (int)TAV_getGWorldRowBytes(g));
      std::lock_guard<std::mutex> lock(mutex_);
      if (!got) {
        free_.push_back(slot);
        end_ = i;
        break;
      }
      pictures_[i].slot = slot;
      pictures_[i].state = 1;
      queue_.push_back(i);
      work_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    decoderDone_ = true;
    work_.notify_all();
    done_.notify_all();
  }

  void encode(int worker) {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !queue_.empty() || decoderDone_; });
        if (queue_.empty() || stopping_) return;
        i = queue_.front();
        queue_.pop_front();
      }
      Picture &p = pictures_[i];
      GWorldPtr g = buffers_[(size_t)p.slot];
      bool scaledOk = true;
      if (native_) {
        GWorldPtr out = scaled_[(size_t)worker];
        scaledOk = TAV_scaleARGB(TAV_getGWorldBaseAddr(g), TAV_getGWorldRowBytes(g), decodeW_, decodeH_,
                                 TAV_getGWorldBaseAddr(out), TAV_getGWorldRowBytes(out), width_,
                                 height_) == 0;
        // The decoded picture is no longer needed: let the decoder go on with it.
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(p.slot);
        p.slot = -1;
        room_.notify_one();
        g = out;
      }
      flatten_alpha(g);
      char name[TAV_NAME_LEN];
      snprintf(name, sizeof name, "Image%04lx%d.jpg", (unsigned long)time(nullptr),
               firstNumber_ + (int)i);
      const std::string path = images_ + "/" + name;
      const bool written = scaledOk && TAV_saveGWorldToFile(&g, path.c_str()) == 0;
      std::lock_guard<std::mutex> lock(mutex_);
      p.name = name;
      p.state = written ? 2 : -1;
      if (p.slot >= 0) {
        free_.push_back(p.slot);
        room_.notify_one();
      }
      done_.notify_all();
    }
  }

  MEDIA_MovieReader *reader_;
  std::vector<Picture> &pictures_;
  std::string images_;
  int width_, height_, firstNumber_;
  bool native_ = false;        // decode at the movie's size, scale on the encoders
  int decodeW_ = 0, decodeH_ = 0;
  std::vector<GWorldPtr> buffers_;  // decoded pictures
  std::vector<GWorldPtr> scaled_;   // one per encoder when native_
  std::deque<int> free_;      // buffers the decoder may fill
  std::deque<size_t> queue_;  // decoded pictures waiting for an encoder
  size_t end_ = SIZE_MAX;     // first picture the decoder could not obtain
  size_t taken_ = 0;          // pictures handed to the project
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
    char name[TAV_NAME_LEN];
    snprintf(name, sizeof name, "Audio%05d.mov", project->audioCount);
    char path[1024];
    snprintf(path, sizeof path, "%s/Audio/%s", project->path, name);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      fprintf(stderr, "destination FSRef creation failed. Err: %d\n", errno);
      continue;
    }
    close(fd);
    project->audioCount += 1;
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
                      TAVDocument *document) {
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
  char images[1024];
  snprintf(images, sizeof images, "%s/Images", project->path);
  int32_t imported = 0;
  const int32_t first = position;
  {
    Pipeline pipeline(reader, pictures, images, W, H, project->imageCount + 1);
    if (!pipeline.ok() && !pictures.empty()) fprintf(stderr, "import: no picture buffer of %d x %d\n", W, H);
    const int64_t now = (int64_t)time(nullptr);
    for (size_t i = 0; pipeline.ok() && i < pictures.size(); ++i) {
      if (!pipeline.next(i)) break;
      Picture &p = pictures[i];
      project->imageCount += 1;
      position = TAVProject_appendFrame(project, p.visibleTime, now, p.name.c_str(), p.name.c_str(),
                                        "", 0, kChromaColor, kChromaRange, "", 0, position, nullptr);
      ++imported;
      if (timed && document) {
        int at = p.time;
        SetProgressIndicator(document, &at);
      }
    }
  }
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
  TAVProject *project = document ? document->project : nullptr;
  if (!project) return 0;
  const int32_t position = document->timeline.selectionStart + document->timeline.selectionRange - 1;
  const int32_t framesBefore = project->firstClip ? project->firstClip->frameCount : 0;
  const int r = TAVProject_import(project, filePath, position, document);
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
  return 1;
}
