// Frame decoding, thumbnails and texture upload: the costs paid per frame during playback and
// per image when a project builds its thumbnails.
//
//   image_bench [--benchmark_filter=...]      (run under taskset -c N for one core)
//
// The frames are JPEGs written by the studio's own writer (quality 90) from a picture of
// gradients and squares, either clean (grain 0) or with sensor-like grain (grain 5), which
// costs more to entropy-decode, as a real camera frame does.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "image/image.h"
#include "image/image_scale.h"
#include "support/gl_context.h"

namespace {

struct Frame {
  TAVCompressedImage image = {nullptr, nullptr};
  int w = 0, h = 0;
};

std::string g_dir;

// Loads (making it on first use) the test frame of the given size and grain.
Frame &frame(int w, int h, int grain) {
  static std::map<long, Frame> frames;
  Frame &f = frames[((long)w * 100000 + h) * 100 + grain];
  if (f.image.data) return f;
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/dax-image-bench-XXXXXX";
    g_dir = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  unsigned seed = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      seed = seed * 1103515245u + 12345u;
      int noise = grain ? (int)((seed >> 16) % (2 * grain + 1)) - grain : 0;
      unsigned char *p = TAV_getGWorldBaseAddr(g) + (size_t)y * TAV_getGWorldRowBytes(g) + 4 * x;
      auto clamp = [](int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[0] = 255;
      p[1] = clamp(x * 255 / w + noise);
      p[2] = clamp(y * 255 / h + noise);
      p[3] = clamp(((x / 40 + y / 40) % 2) * 120 + 60 + noise);
    }
  std::string path = g_dir + "/frame_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                     std::to_string(grain) + ".jpg";
  if (TAV_saveGWorldToFile(&g, path.c_str()) != 0 ||
      TAVCompressedImage_fromFile(&f.image, path.c_str()) != 0) {
    fprintf(stderr, "image_bench: cannot make %s\n", path.c_str());
    exit(1);
  }
  TAV_deleteGWorld(&g);
  unlink(path.c_str());
  f.w = w;
  f.h = h;
  return f;
}

struct Buffer {
  GWorldPtr g = nullptr;
  Buffer(int w, int h) { TAV_createGWorldWithSize(&g, w, h); }
  ~Buffer() { TAV_deleteGWorld(&g); }
};

daxtest::GLContext &gl() {
  // All GL work on the calling thread, so the figures are those of one core.
  setenv("LP_NUM_THREADS", "0", 0);
  static daxtest::GLContext ctx(64, 64);
  if (!ctx.ok()) {
    fprintf(stderr, "image_bench: no GL context: %s\n", ctx.why().c_str());
    exit(1);
  }
  return ctx;
}

void frameSizes(benchmark::internal::Benchmark *b) {
  for (int grain : {0, 5}) b->Args({640, 480, grain})->Args({1920, 1080, grain});
}

void setSize(benchmark::State &state, const Frame &f) {
  state.SetLabel(std::to_string(f.w) + "x" + std::to_string(f.h) + " grain " +
                 std::to_string(state.range(2)) + ", " +
                 std::to_string(f.image.description->dataSize / 1024) + " KiB");
}

// TurboJPEG on its own into a packed buffer: the floor for the frame decode below.
void BM_TurboJPEGAlone(benchmark::State &state) {
  Frame &f = frame((int)state.range(0), (int)state.range(1), (int)state.range(2));
  std::unique_ptr<unsigned char[]> out(new unsigned char[(size_t)f.w * f.h * 4]);
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    tjDecompress2(tj, f.image.data, (unsigned long)f.image.description->dataSize, out.get(), f.w,
                  0, f.h, TJPF_ARGB, 0);
    benchmark::DoNotOptimize(out[0]);
  }
  tjDestroy(tj);
  setSize(state, f);
}
BENCHMARK(BM_TurboJPEGAlone)->Apply(frameSizes)->Unit(benchmark::kMillisecond);

// A stored frame into the frame-size buffer.
void BM_DecodeFrame(benchmark::State &state) {
  Frame &f = frame((int)state.range(0), (int)state.range(1), (int)state.range(2));
  Buffer buf(f.w, f.h);
  for (auto _ : state) {
    TAVCompressedImage_toGWorld(&f.image, &buf.g);
    benchmark::ClobberMemory();
  }
  setSize(state, f);
}
BENCHMARK(BM_DecodeFrame)->Apply(frameSizes)->Unit(benchmark::kMillisecond);

// What playback pays per new sample: decode into the buffer and replace the texture.
void BM_DecodeAndUpload(benchmark::State &state) {
  Frame &f = frame((int)state.range(0), (int)state.range(1), (int)state.range(2));
  gl().makeCurrent();
  Buffer buf(f.w, f.h);
  TAVCompressedImage_toGWorld(&f.image, &buf.g);
  unsigned tex = 0;
  TAV_glCreateTextureFromGWorld(&buf.g, &tex);
  for (auto _ : state) {
    TAVCompressedImage_toGWorld(&f.image, &buf.g);
    TAV_glUpdateTextureFromGWorld(&buf.g, tex);
    glFinish();
  }
  TAV_glDeleteTexture(tex);
  setSize(state, f);
}
BENCHMARK(BM_DecodeAndUpload)->Apply(frameSizes)->Unit(benchmark::kMillisecond);

void BM_TextureUpload(benchmark::State &state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  gl().makeCurrent();
  Buffer buf(w, h);
  memset(TAV_getGWorldBaseAddr(buf.g), 0x80, (size_t)TAV_getGWorldRowBytes(buf.g) * h);
  unsigned tex = 0;
  TAV_glCreateTextureFromGWorld(&buf.g, &tex);
  for (auto _ : state) {
    TAV_glUpdateTextureFromGWorld(&buf.g, tex);
    glFinish();
  }
  TAV_glDeleteTexture(tex);
  state.SetBytesProcessed((int64_t)state.iterations() * w * h * 4);
}
BENCHMARK(BM_TextureUpload)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Thumbnails, 64 x 48: the decoder's DCT scaling against decoding everything and shrinking.
void BM_ThumbnailDCTScaled(benchmark::State &state) {
  Frame &f = frame((int)state.range(0), (int)state.range(1), (int)state.range(2));
  Buffer thumb(64, 48);
  for (auto _ : state) {
    TAVCompressedImage_toGWorld(&f.image, &thumb.g);
    benchmark::ClobberMemory();
  }
  setSize(state, f);
}
BENCHMARK(BM_ThumbnailDCTScaled)->Apply(frameSizes)->Unit(benchmark::kMillisecond);

void BM_ThumbnailFullDecodeThenScale(benchmark::State &state) {
  Frame &f = frame((int)state.range(0), (int)state.range(1), (int)state.range(2));
  Buffer full(f.w, f.h), thumb(64, 48);
  for (auto _ : state) {
    TAVCompressedImage_toGWorld(&f.image, &full.g);
    TAV_scaleARGB(TAV_getGWorldBaseAddr(full.g), TAV_getGWorldRowBytes(full.g), f.w, f.h,
                  TAV_getGWorldBaseAddr(thumb.g), TAV_getGWorldRowBytes(thumb.g), 64, 48);
    benchmark::ClobberMemory();
  }
  setSize(state, f);
}
BENCHMARK(BM_ThumbnailFullDecodeThenScale)->Apply(frameSizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
