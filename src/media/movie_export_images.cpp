// The export as pictures: an animated GIF with a palette made for the whole movie, and a
// PNG sequence at a chosen rate. Both take the frame loop's pictures (movie_export.cpp).
//   - GIF: two passes over the movie, the first into palettegen for the palette, the second
//     through paletteuse (one per decoding worker) into the GIF encoder. A frame's delay is its duration in hundredths
//     of a second, counted from the movie's start so that rounding never adds up.
//   - PNG sequence: output picture k shows the frame under time k / rate; a frame covers the
//     pictures from round(start * rate) to round(end * rate), each written as its own file,
//     and all of them are put in place only once every one is complete.
#include "media/media_internal.h"
#include "media/movie_export_internal.h"
#include "media/writer.h"
#include "media/writer_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// round(ms * perSecond / 1000), halves up.
int64_t ticks_at(int64_t ms, int64_t perSecond) { return (ms * perSecond * 2 + 1000) / 2000; }

// A graph that ends in a buffer sink; the filters are made and linked by the caller.
struct FilterGraph {
  AVFilterGraph *graph = avfilter_graph_alloc();
  AVFilterContext *sink = nullptr;
  ~FilterGraph() { avfilter_graph_free(&graph); }
  AVFilterContext *add(const char *filter, const char *name, const char *args) {
    AVFilterContext *c = nullptr;
    if (!graph || avfilter_graph_create_filter(&c, avfilter_get_by_name(filter), name, args,
                                               nullptr, graph) < 0)
      return nullptr;
    return c;
  }
  // A source of w x h pictures in format, timed in ms.
  AVFilterContext *source(const char *name, int w, int h, AVPixelFormat format) {
    char args[160];
    snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/1000:pixel_aspect=1/1",
             w, h, (int)format);
    return add("buffer", name, args);
  }
};

struct GifSink : ExportSink {
  MediaOutput out;
  AVCodecContext *enc = nullptr;
  AVStream *st = nullptr;
  AVPacket *pkt = av_packet_alloc();
  AVFrame *palette = av_frame_alloc();
  FilterGraph gen;
  AVFilterContext *genSource = nullptr;
  // One paletteuse per decoding worker: a picture's dithering needs no other picture, so the
  // pictures are dithered side by side and only the encoder runs in turn.
  struct Dither {
    FilterGraph graph;
    AVFilterContext *source = nullptr;
  };
  std::vector<std::unique_ptr<Dither>> dithers;
  int W = 0, H = 0;

  ~GifSink() override {
    av_frame_free(&palette);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
  }
  AVPixelFormat pixelFormat() const override { return AV_PIX_FMT_BGRA; }
  int passes() const override { return 2; }

  bool open(const ExportPlan &plan, const MEDIA_ExportPreset &, const std::string &path) override {
    W = plan.W;
    H = plan.H;
    if (!pkt || !palette || !out.open("gif", path, "export")) return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec || !(enc = avcodec_alloc_context3(codec)) ||
        !(st = avformat_new_stream(out.fmt, nullptr))) {
      fprintf(stderr, "export: no GIF encoder\n");
      return false;
    }
    enc->width = W;
    enc->height = H;
    enc->pix_fmt = AV_PIX_FMT_PAL8;
    enc->time_base = AVRational{1, 100};
    enc->sample_aspect_ratio = AVRational{1, 1};
    if (avcodec_open2(enc, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(st->codecpar, enc) < 0) {
      fprintf(stderr, "export: cannot start the GIF encoder\n");
      return false;
    }
    st->time_base = enc->time_base;
    // The muxer takes each delay from the next frame's time; the last one is told here.
    int64_t lastDelay = 0;
    for (const ExportFrame &ef : plan.frames) {
      int64_t a = ticks_at(ef.start, 100), b = ticks_at(ef.start + ef.duration, 100);
      if (b > a) lastDelay = b - a;
    }
    if (lastDelay <= 0) {
      fprintf(stderr, "export: the movie is too short for a GIF\n");
      return false;
    }
    AVFilterContext *gp;
    if (!(genSource = gen.source("in", W, H, AV_PIX_FMT_BGRA)) ||
        !(gp = gen.add("palettegen", "palettegen", nullptr)) ||
        !(gen.sink = gen.add("buffersink", "out", nullptr)) ||
        avfilter_link(genSource, 0, gp, 0) < 0 || avfilter_link(gp, 0, gen.sink, 0) < 0 ||
        avfilter_graph_config(gen.graph, nullptr) < 0) {
      fprintf(stderr, "export: cannot make the GIF palette filter\n");
      return false;
    }
    AVDictionary *opts = nullptr;
    av_dict_set_int(&opts, "final_delay", lastDelay, 0);
    bool begun = out.begin("export", &opts);
    av_dict_free(&opts);
    return begun;
  }

  bool startPass(int pass, int workers) override {
    if (pass == 0) return true;
    dithers.clear();
    for (int w = 0; w < workers; ++w) {
      std::unique_ptr<Dither> d(new Dither());
      FilterGraph &use = d->graph;
      AVFilterContext *pal, *pu;
      if (!(d->source = use.source("in", W, H, AV_PIX_FMT_BGRA)) ||
          !(pal = use.source("palette", palette->width, palette->height,
                             (AVPixelFormat)palette->format)) ||
          !(pu = use.add("paletteuse", "paletteuse", nullptr)) ||
          !(use.sink = use.add("buffersink", "out", nullptr)) ||
          avfilter_link(d->source, 0, pu, 0) < 0 || avfilter_link(pal, 0, pu, 1) < 0 ||
          avfilter_link(pu, 0, use.sink, 0) < 0 || avfilter_graph_config(use.graph, nullptr) < 0) {
        fprintf(stderr, "export: cannot make the GIF dithering filter\n");
        return false;
      }
      // One palette for the whole movie: paletteuse keeps it after its input ends.
      palette->pts = 0;
      if (av_buffersrc_add_frame_flags(pal, palette, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
          av_buffersrc_add_frame(pal, nullptr) < 0)
        return false;
      dithers.push_back(std::move(d));
    }
    return true;
  }

  // On a decoding worker: the picture dithered to the palette.
  AVFrame *prepare(int pass, int worker, AVFrame *f) override {
    if (pass == 0) return f;
    Dither &d = *dithers[(size_t)worker];
    AVFrame *out = av_frame_alloc();
    if (!out || av_buffersrc_add_frame_flags(d.source, f, AV_BUFFERSRC_FLAG_KEEP_REF |
                                                               AV_BUFFERSRC_FLAG_PUSH) < 0 ||
        av_buffersink_get_frame(d.graph.sink, out) < 0) {
      av_frame_free(&out);
      return nullptr;
    }
    return out;
  }

  bool drainPackets() {
    int e;
    while ((e = avcodec_receive_packet(enc, pkt)) == 0) {
      pkt->stream_index = st->index;
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      if (av_interleaved_write_frame(out.fmt, pkt) < 0) {
        fprintf(stderr, "export: cannot write the GIF\n");
        return false;
      }
    }
    return e == AVERROR(EAGAIN) || e == AVERROR_EOF;
  }

  bool picture(int pass, AVFrame *f, const ExportFrame &ef) override {
    if (pass == 0) return av_buffersrc_add_frame_flags(genSource, f, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
    const int64_t a = ticks_at(ef.start, 100), b = ticks_at(ef.start + ef.duration, 100);
    if (b <= a) return true; // shorter than the GIF can show: it falls between two delays
    f->pts = a;
    f->pkt_duration = b - a;
    return avcodec_send_frame(enc, f) >= 0 && drainPackets();
  }

  bool endPass(int pass) override {
    if (pass == 0) {
      if (av_buffersrc_add_frame(genSource, nullptr) < 0 ||
          av_buffersink_get_frame(gen.sink, palette) < 0) {
        fprintf(stderr, "export: cannot make the GIF palette\n");
        return false;
      }
      return true;
    }
    dithers.clear();
    avcodec_send_frame(enc, nullptr);
    return drainPackets();
  }

  bool finish(const std::string &path) override { return out.finish(path, "export"); }
};

struct PngSequenceSink : ExportSink {
  AVCodecContext *enc = nullptr;
  AVPacket *pkt = av_packet_alloc();
  std::string path;
  int rate = 24;
  std::deque<std::pair<int64_t, int64_t>> pending; // pictures [a, b) of frames in the encoder
  std::vector<std::pair<std::string, std::string>> written; // temporary file, final name

  ~PngSequenceSink() override {
    for (const auto &w : written) unlink(w.first.c_str());
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
  }
  AVPixelFormat pixelFormat() const override { return AV_PIX_FMT_RGB24; }

  bool open(const ExportPlan &plan, const MEDIA_ExportPreset &preset,
            const std::string &dest) override {
    path = dest;
    rate = preset.rate > 0 ? preset.rate : 24;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!pkt || !codec || !(enc = avcodec_alloc_context3(codec))) {
      fprintf(stderr, "export: no PNG encoder\n");
      return false;
    }
    enc->width = plan.W;
    enc->height = plan.H;
    enc->pix_fmt = AV_PIX_FMT_RGB24;
    enc->time_base = AVRational{1, rate};
    enc->sample_aspect_ratio = AVRational{1, 1};
    if (avcodec_open2(enc, codec, nullptr) < 0) {
      fprintf(stderr, "export: cannot start the PNG encoder\n");
      return false;
    }
    return true;
  }

  bool writeCopies(const AVPacket *p, int64_t a, int64_t b) {
    for (int64_t n = a; n < b; ++n) {
      char picture[4200];
      MEDIA_sequencePictureName(path.c_str(), n + 1, picture, sizeof picture);
      const std::string name = picture;
      const std::string tmp = media_temp_path(name);
      int fd = media_create_new_file(tmp);
      if (fd < 0) {
        fprintf(stderr, "export: cannot create %s: %s\n", tmp.c_str(), strerror(errno));
        return false;
      }
      written.push_back({tmp, name});
      size_t done = 0;
      while (done < (size_t)p->size) {
        ssize_t w = write(fd, p->data + done, (size_t)p->size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += (size_t)w;
      }
      const int e = done == (size_t)p->size ? 0 : (errno ? errno : EIO);
      if (close(fd) != 0 || e) {
        fprintf(stderr, "export: cannot write %s: %s\n", tmp.c_str(), strerror(e ? e : errno));
        return false;
      }
    }
    return true;
  }

  bool drainPackets() {
    int e;
    while ((e = avcodec_receive_packet(enc, pkt)) == 0) {
      if (pending.empty()) return false;
      const auto span = pending.front();
      pending.pop_front();
      bool ok = writeCopies(pkt, span.first, span.second);
      av_packet_unref(pkt);
      if (!ok) return false;
    }
    return e == AVERROR(EAGAIN) || e == AVERROR_EOF;
  }

  bool picture(int, AVFrame *f, const ExportFrame &ef) override {
    const int64_t a = ticks_at(ef.start, rate), b = ticks_at(ef.start + ef.duration, rate);
    if (b <= a) return true; // between two pictures of the sequence
    f->pts = a;
    pending.push_back({a, b});
    if (avcodec_send_frame(enc, f) < 0) {
      fprintf(stderr, "export: cannot encode a PNG picture\n");
      return false;
    }
    return drainPackets();
  }

  bool endPass(int) override {
    avcodec_send_frame(enc, nullptr);
    return drainPackets();
  }

  bool finish(const std::string &) override {
    if (written.empty()) {
      fprintf(stderr, "export: the movie is too short for one picture at %d per second\n", rate);
      return false;
    }
    for (size_t i = 0; i < written.size(); ++i) {
      if (!media_put_in_place(written[i].first, written[i].second, "export")) {
        written.erase(written.begin(), written.begin() + (long)i);
        return false;
      }
    }
    const int64_t count = (int64_t)written.size();
    written.clear();
    removeOlderPictures(count);
    return true;
  }

  // The pictures numbered above count that an earlier, longer export left under this name
  // would make one mixed sequence: they go, up to the first number missing. Only a file or
  // a link (the link itself, never what it points to) is removed.
  void removeOlderPictures(int64_t count) const {
    for (int64_t n = count + 1;; ++n) {
      char picture[4200];
      MEDIA_sequencePictureName(path.c_str(), n, picture, sizeof picture);
      struct stat st;
      if (lstat(picture, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return;
      if (unlink(picture) != 0) {
        fprintf(stderr, "export: cannot remove the older picture %s: %s\n", picture, strerror(errno));
        return;
      }
    }
  }
};

} // namespace

void MEDIA_sequencePictureName(const char *path, int64_t number, char *out, size_t outSize) {
  std::string base = path ? path : "";
  const size_t slash = base.find_last_of('/');
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  snprintf(out, outSize, "%s_%05lld.png", base.c_str(), (long long)number);
}

std::unique_ptr<ExportSink> media_gif_sink() { return std::unique_ptr<ExportSink>(new GifSink()); }

std::unique_ptr<ExportSink> media_png_sequence_sink() {
  return std::unique_ptr<ExportSink>(new PngSequenceSink());
}
