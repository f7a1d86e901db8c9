// The microphone's samples on their way from SDL's audio thread to the rest of the studio.
// One writer (the capture callback) and any number of readers, none of them taking a lock:
// the writer never waits, and each reader keeps its own position in the stream. A reader
// that falls more than the ring's length behind loses the oldest samples and is told how
// many, so a recording can keep its timing by putting silence in their place.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

class MEDIA_CaptureRing {
public:
  // About 10 s at 48 kHz, far more than any reader's pause between two reads.
  static constexpr int64_t kFrames = 1 << 19;

  // Empties the ring for a new input. Only while no callback writes into it. The memory
  // is kept when it is large enough, so a late reader never reads freed memory.
  void reset(int channels, int rate) {
    channels_ = channels > 0 ? channels : 1;
    rate_ = rate;
    if (channels_ > allocated_) {
      allocated_ = channels_ > 2 ? channels_ : 2;
      samples_.reset(new std::atomic<float>[(size_t)(kFrames * allocated_)]);
    }
    claimed_.store(0, std::memory_order_relaxed);
    written_.store(0, std::memory_order_release);
  }
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Frames written since the reset: a reader that starts here reads only what comes next.
  int64_t written() const { return written_.load(std::memory_order_acquire); }

  // The audio thread: appends interleaved frames.
  void write(const float *in, int64_t frames) {
    if (!samples_) return;
    const int64_t w = written_.load(std::memory_order_relaxed);
    const int c = channels_;
    // Readers learn from the claim which old frames this write is about to replace.
    claimed_.store(w + frames, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int64_t f = 0; f < frames; ++f) {
      std::atomic<float> *slot = &samples_[(size_t)(((w + f) & (kFrames - 1)) * c)];
      for (int k = 0; k < c; ++k) slot[k].store(in[f * c + k], std::memory_order_relaxed);
    }
    written_.store(w + frames, std::memory_order_release);
  }

  // Copies up to maxFrames frames from *cursor on into out (interleaved) and moves the
  // cursor past them. Frames the writer overwrote before they were read are skipped and
  // added to *lost. Returns the frames copied.
  int64_t read(int64_t *cursor, int64_t maxFrames, float *out, int64_t *lost) const {
    if (!samples_) return 0;
    int64_t w = written();
    if (*cursor > w) *cursor = w;  // the ring was reset under this reader
    skip_overwritten(cursor, w, lost);
    const int64_t n = w - *cursor < maxFrames ? w - *cursor : maxFrames;
    const int c = channels_;
    for (int64_t f = 0; f < n; ++f) {
      const std::atomic<float> *slot = &samples_[(size_t)(((*cursor + f) & (kFrames - 1)) * c)];
      for (int k = 0; k < c; ++k) out[f * c + k] = slot[k].load(std::memory_order_relaxed);
    }
    // Whatever the writer claimed meanwhile may have replaced the oldest of these.
    std::atomic_thread_fence(std::memory_order_acquire);
    int64_t stale = *cursor;
    skip_overwritten(&stale, claimed_.load(std::memory_order_relaxed), nullptr);
    int64_t bad = stale - *cursor;
    if (bad > n) bad = n;
    if (bad > 0) {
      for (int64_t i = 0; i < (n - bad) * c; ++i) out[i] = out[i + bad * c];
      if (lost) *lost += bad;
    }
    *cursor += n;
    return n - (bad > 0 ? bad : 0);
  }

private:
  static void skip_overwritten(int64_t *cursor, int64_t w, int64_t *lost) {
    if (w - *cursor > kFrames) {
      if (lost) *lost += w - kFrames - *cursor;
      *cursor = w - kFrames;
    }
  }

  std::unique_ptr<std::atomic<float>[]> samples_;
  std::atomic<int64_t> written_{0};  // frames readable
  std::atomic<int64_t> claimed_{0};  // frames the writer is putting in (>= written_)
  int channels_ = 1;
  int allocated_ = 0;  // channels the memory holds
  int rate_ = 0;
};
