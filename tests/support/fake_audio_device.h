// A sound device driven by the test: each pump is one period consumed by the "hardware", so
// a movie's clock and its mixed sound move exactly as far as the test says.
#pragma once

#include <stdint.h>
#include <vector>

#include "media/audio_device.h"

namespace daxtest {

struct FakeAudioDevice {
  MEDIA_AudioDevice table = {};
  MEDIA_MixFn fn = nullptr;
  void *user = nullptr;
  int64_t played = 0;
  static int add(void *impl, MEDIA_MixFn fn, void *user) {
    FakeAudioDevice *d = (FakeAudioDevice *)impl;
    d->fn = fn;
    d->user = user;
    return 7;
  }
  static void remove(void *impl, int id) {
    FakeAudioDevice *d = (FakeAudioDevice *)impl;
    if (id == 7) d->fn = nullptr;
  }
  static int64_t frames(void *impl) { return ((FakeAudioDevice *)impl)->played; }
  FakeAudioDevice() {
    table.impl = this;
    table.addSource = add;
    table.removeSource = remove;
    table.playedFrames = frames;
    MEDIA_fillAudioDevice(&table);
  }
  // Consumes n frames; returns the left channel of what the sources gave.
  std::vector<float> pump(int n) {
    std::vector<float> out((size_t)n * 2, 0.0f), left((size_t)n);
    if (fn) fn(user, out.data(), n);
    played += n;
    for (int i = 0; i < n; ++i) left[(size_t)i] = out[(size_t)i * 2];
    return left;
  }
};

}  // namespace daxtest
