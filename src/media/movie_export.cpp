// The movie export: the whole movie (every frame at its exact duration, every sound track
// mixed in) as one file: a movie (H.264 + AAC in .mov or .mp4, VP9 + Opus in .webm), or,
// through movie_export_images.cpp, an animated GIF or a PNG sequence. The pieces below:
//   - encoder set-up: the output file and the video and audio encoders for the preset;
//   - audio feed: the movie's sound, mixed in blocks that keep pace with the pictures;
//   - frame loop: pictures decoded ahead on worker threads and handed on in turn.
// Frames carry exact durations in ms: the encoder works in 1/1000, and because the mov muxer
// picks its own video time scale in write_header, every packet is rescaled to the stream's
// time base and given the duration of its own frame, found by its pts.
#include "media/media_internal.h"
#include "media/media_log.h"
#include "media/movie_export_internal.h"
#include "media/writer.h"
#include "media/writer_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<ExportFrame> layout_frames(const TAVMovieTrack *vt) {
  std::vector<ExportFrame> frames;
  if (!vt || !vt->enabled) return frames;
  int32_t t = 0;
  for (const MediaEdit &e : vt->edits) {
    int32_t m = e.media, left = e.duration;
    while (left > 0) {
      int idx = e.media < 0 ? -1 : media_sample_at_media(vt, m);
      int32_t chunk = left;
      if (idx >= 0) {
        const MediaSample &s = vt->samples[(size_t)idx];
        chunk = std::min(left, s.mediaTime + s.duration - m);
      } else if (e.media >= 0) {
        // Media time with no sample: black until the next sample begins.
        for (const MediaSample &s : vt->samples)
          if (s.mediaTime > m) {
            chunk = std::min(left, s.mediaTime - m);
            break;
          }
      }
      frames.push_back({idx, t, chunk});
      t += chunk;
      left -= chunk;
      if (m >= 0) m += chunk;
    }
  }
  return frames;
}

// Turns JPEG samples into encoder frames of the output size: yuv420p in limited range for
// the movies, or BGRA / RGB24 for the GIF and the picture sequence.
struct PictureMaker {
  tjhandle tj = nullptr;
  SwsContext *sws = nullptr;
  SwsContext *configured = nullptr; // the context whose ranges are already set
  std::vector<uint8_t> planes[3];
  int W, H;
  PictureMaker(int w, int h) : W(w), H(h) {
    tj = tjInitDecompress();
    build_luts();
  }
  ~PictureMaker() {
    if (tj) tjDestroy(tj);
    sws_freeContext(sws);
  }
  static void black(AVFrame *f) {
    if (f->format != AV_PIX_FMT_YUV420P) {
      const int bpp = f->format == AV_PIX_FMT_BGRA ? 4 : 3;
      for (int y = 0; y < f->height; ++y) {
        uint8_t *row = f->data[0] + (size_t)y * f->linesize[0];
        memset(row, 0, (size_t)f->width * bpp);
        if (bpp == 4)
          for (int x = 0; x < f->width; ++x) row[4 * x + 3] = 255;
      }
      return;
    }
    for (int y = 0; y < f->height; ++y) memset(f->data[0] + y * f->linesize[0], 16, f->width);
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < (f->height + 1) / 2; ++y)
        memset(f->data[p] + y * f->linesize[p], 128, (f->width + 1) / 2);
  }
  uint8_t lumaLut[256], chromaLut[256]; // full range -> video range
  void build_luts() {
    for (int v = 0; v < 256; ++v) {
      lumaLut[v] = (uint8_t)(16 + (v * 219 + 127) / 255);
      chromaLut[v] = (uint8_t)(128 + ((v - 128) * 224 + (v >= 128 ? 127 : -127)) / 255);
    }
  }
  void range_to_video(unsigned char *const src[3], const int strides[3], AVFrame *f) {
    for (int p = 0; p < 3; ++p) {
      const uint8_t *lut = p == 0 ? lumaLut : chromaLut;
      const int pw = p == 0 ? W : (W + 1) / 2, ph = p == 0 ? H : (H + 1) / 2;
      for (int y = 0; y < ph; ++y) {
        const uint8_t *in = src[p] + (size_t)y * strides[p];
        uint8_t *out = f->data[p] + (size_t)y * f->linesize[p];
        for (int x = 0; x < pw; ++x) out[x] = lut[in[x]];
      }
    }
  }
  // false when the sample cannot be decoded (the frame is then black).
  bool make(const MediaBytes &bytes, AVFrame *f) {
    return f->format == AV_PIX_FMT_YUV420P ? makeYuv(bytes, f) : makeRgb(bytes, f);
  }
  std::vector<uint8_t> rgb;
  bool makeRgb(const MediaBytes &bytes, AVFrame *f) {
    int w = 0, h = 0, sub = 0, cs = 0;
    if (!tj || !bytes || bytes->empty() ||
        tjDecompressHeader3(tj, bytes->data(), (unsigned long)bytes->size(), &w, &h, &sub,
                            &cs) != 0 || w <= 0 || h <= 0) {
      black(f);
      return false;
    }
    const bool bgra = f->format == AV_PIX_FMT_BGRA;
    const int bpp = bgra ? 4 : 3;
    int dw = w, dh = h;
    media_jpeg_scaled_size(w, h, W, H, &dw, &dh);
    const bool direct = dw == W && dh == H;
    unsigned char *dst = f->data[0];
    int pitch = f->linesize[0];
    if (!direct) {
      pitch = dw * bpp;
      rgb.resize((size_t)pitch * dh);
      dst = rgb.data();
    }
    if (tjDecompress2(tj, bytes->data(), (unsigned long)bytes->size(), dst, dw, pitch, dh,
                      bgra ? TJPF_BGRA : TJPF_RGB, TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(tj) == TJERR_FATAL) {
      black(f);
      return false;
    }
    if (direct) return true;
    const AVPixelFormat pf = (AVPixelFormat)f->format;
    sws = sws_getCachedContext(sws, dw, dh, pf, W, H, pf, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) {
      black(f);
      return false;
    }
    const uint8_t *src[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {pitch, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, dh, f->data, f->linesize);
    return true;
  }
  bool makeYuv(const MediaBytes &bytes, AVFrame *f) {
    int w = 0, h = 0, sub = 0, cs = 0;
    if (!tj || !bytes || bytes->empty() ||
        tjDecompressHeader3(tj, bytes->data(), (unsigned long)bytes->size(), &w, &h,
                                   &sub, &cs) != 0 || w <= 0 || h <= 0) {
      black(f);
      return false;
    }
    AVPixelFormat pf;
    switch (sub) {
    case TJSAMP_444: pf = AV_PIX_FMT_YUVJ444P; break;
    case TJSAMP_422: pf = AV_PIX_FMT_YUVJ422P; break;
    case TJSAMP_420: pf = AV_PIX_FMT_YUVJ420P; break;
    case TJSAMP_440: pf = AV_PIX_FMT_YUVJ440P; break;
    case TJSAMP_411: pf = AV_PIX_FMT_YUV411P; break;
    case TJSAMP_GRAY: pf = AV_PIX_FMT_GRAY8; break;
    default: black(f); return false;
    }
    if (cs == TJCS_CMYK || cs == TJCS_YCCK) {
      black(f);
      return false;
    }
    // Pictures far bigger than the movie are reduced by the decoder on the way.
    int dw = w, dh = h;
    media_jpeg_scaled_size(w, h, W, H, &dw, &dh);
    unsigned char *dst[3];
    int strides[3];
    const int np = sub == TJSAMP_GRAY ? 1 : 3;
    for (int p = 0; p < np; ++p) {
      int pw = tjPlaneWidth(p, dw, sub), ph = tjPlaneHeight(p, dh, sub);
      strides[p] = (pw + 31) & ~31;
      planes[p].resize((size_t)strides[p] * ph);
      dst[p] = planes[p].data();
    }
    if (tjDecompressToYUVPlanes(tj, bytes->data(), (unsigned long)bytes->size(), dst, dw,
                                strides, dh, TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(tj) == TJERR_FATAL) {
      black(f);
      return false;
    }
    if (sub == TJSAMP_420 && dw == W && dh == H) {
      // The usual case, a camera picture of the movie's own size: only the range changes.
      range_to_video(dst, strides, f);
      return true;
    }
    sws = sws_getCachedContext(sws, dw, dh, pf, W, H, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                               nullptr, nullptr);
    if (!sws) {
      black(f);
      return false;
    }
    // JPEG is full-range BT.601; the movie is limited-range BT.601.
    int *inv, *tab, srcRange, dstRange, bri, con, sat;
    if (sws != configured &&
        sws_getColorspaceDetails(sws, &inv, &srcRange, &tab, &dstRange, &bri, &con, &sat) >= 0) {
      sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU601), 1,
                               sws_getCoefficients(SWS_CS_ITU601), 0, bri, con, sat);
      configured = sws;
    }
    const uint8_t *src[4] = {dst[0], np > 1 ? dst[1] : nullptr, np > 1 ? dst[2] : nullptr,
                             nullptr};
    int srcStride[4] = {strides[0], np > 1 ? strides[1] : 0, np > 1 ? strides[2] : 0, 0};
    sws_scale(sws, src, srcStride, 0, dh, f->data, f->linesize);
    if (np == 1)
      for (int p = 1; p < 3; ++p)
        for (int y = 0; y < (H + 1) / 2; ++y)
          memset(f->data[p] + y * f->linesize[p], 128, (W + 1) / 2);
    return true;
  }
};

bool has_sound(const TAVMovie *m) {
  for (const TAVMovieTrack *t : m->tracks)
    if (t->kind == MEDIA_TRACK_SOUND && t->enabled && !t->pcm->empty()) return true;
  return false;
}

// Pictures are decoded on worker threads, a few frames ahead of the consumer, and handed
// over in order.
struct PicturePipe {
  std::mutex lock;
  std::condition_variable cv;
  std::map<size_t, AVFrame *> ready; // decoded, by frame index; NULL: could not be allocated
  size_t nextTake = 0;               // the next frame a worker decodes
  size_t nextGive = 0;               // the next frame the consumer gets
  bool stop = false;
  std::vector<std::thread> workers;
  size_t ahead = 8;

  void run(const TAVMovieTrack *vt, const std::vector<ExportFrame> *frames, int W, int H,
           AVPixelFormat format, int threads, ExportSink *sink, int pass) {
    ahead = std::max<size_t>(8, 2 * (size_t)threads);
    for (int w = 0; w < threads; ++w)
      workers.emplace_back([=] {
        PictureMaker maker(W, H);
        for (;;) {
          size_t i;
          {
            std::unique_lock<std::mutex> g(lock);
            cv.wait(g, [&] {
              return stop || nextTake >= frames->size() || nextTake < nextGive + ahead;
            });
            if (stop || nextTake >= frames->size()) return;
            i = nextTake++;
          }
          const ExportFrame &ef = (*frames)[i];
          AVFrame *f = av_frame_alloc();
          if (f) {
            f->format = format;
            f->width = W;
            f->height = H;
          }
          if (f && av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
          } else if (f && ef.sample < 0) {
            PictureMaker::black(f);
          } else if (f) {
            // Shared, not borrowed: the caller's progress callback may let the program add
            // samples meanwhile, and a file-backed sample's bytes live only as long as this.
            MediaBytes bytes = media_sample_bytes(vt, ef.sample, nullptr, nullptr);
            if (!maker.make(bytes, f))
              fprintf(stderr, "export: sample %d is damaged; black\n", ef.sample);
          }
          if (f) {
            f->pts = ef.start;
            AVFrame *made = sink->prepare(pass, w, f);
            if (made != f) av_frame_free(&f);
            f = made;
          }
          std::lock_guard<std::mutex> g(lock);
          if (stop) {
            av_frame_free(&f);
            return;
          }
          ready[i] = f;
          cv.notify_all();
        }
      });
  }
  AVFrame *next() {
    std::unique_lock<std::mutex> g(lock);
    cv.wait(g, [&] { return ready.count(nextGive) != 0; });
    auto it = ready.find(nextGive);
    AVFrame *f = it->second;
    ready.erase(it);
    ++nextGive;
    cv.notify_all();
    return f;
  }
  ~PicturePipe() {
    {
      std::lock_guard<std::mutex> g(lock);
      stop = true;
      cv.notify_all();
    }
    for (std::thread &t : workers) t.join();
    for (auto &r : ready) av_frame_free(&r.second);
  }
};

bool plan_export(TAVMovie *movie, const MEDIA_ExportPreset &preset, ExportPlan *plan) {
  plan->movie = movie;
  plan->vt = TAVMovie_videoTrack(movie);
  {
    std::lock_guard<std::mutex> g(movie->lock);
    plan->frames = layout_frames(plan->vt);
    plan->duration = media_movie_duration(movie);
    plan->sound = has_sound(movie);
  }
  if (plan->duration <= 0) {
    fprintf(stderr, "export: the movie is empty\n");
    return false;
  }
  std::vector<ExportFrame> &frames = plan->frames;
  int32_t videoEnd = frames.empty() ? 0 : frames.back().start + frames.back().duration;
  // Sound that outlasts the pictures is accompanied by black.
  if (videoEnd < plan->duration) frames.push_back({-1, videoEnd, plan->duration - videoEnd});
  const TAVMovieTrack *vt = plan->vt;
  int trackW = vt && vt->width > 0 ? vt->width : 640, trackH = vt && vt->height > 0 ? vt->height : 480;
  int W = preset.width > 0 ? preset.width : trackW;
  int H = preset.height > 0 ? preset.height : trackH;
  // A width alone keeps the picture's shape.
  if (preset.width > 0 && preset.height <= 0)
    H = (int)(((int64_t)trackH * W * 2 + trackW) / (2 * trackW));
  if (preset.height > 0 && preset.width <= 0)
    W = (int)(((int64_t)trackW * H * 2 + trackH) / (2 * trackH));
  W &= ~1; // 4:2:0 wants even sizes
  H &= ~1;
  if (W < 2 || H < 2) {
    fprintf(stderr, "export: picture size %dx%d is too small\n", W, H);
    return false;
  }
  plan->W = W;
  plan->H = H;
  return true;
}

// ---- encoder set-up ----

// A movie's encoders: H.264 + AAC for the QuickTime family, VP9 + Opus for WebM.
struct MovieEncoder {
  MediaOutput out;
  AVCodecContext *venc = nullptr;
  AVStream *vst = nullptr;
  MediaAudioEncoder aenc;          // open only when the movie has sound
  AVPacket *pkt = nullptr;
  std::map<int64_t, int32_t> durationByPts;
  bool webm = false;

  ~MovieEncoder() {
    av_packet_free(&pkt);
    avcodec_free_context(&venc);
  }

  bool openVideo(const ExportPlan &plan, const MEDIA_ExportPreset &preset) {
    AVFormatContext *fmt = out.fmt;
    const char *name = webm ? "libvpx-vp9" : "libx264";
    const AVCodec *vcodec = avcodec_find_encoder_by_name(name);
    if (!vcodec) {
      fprintf(stderr, "export: no %s encoder\n", webm ? "VP9" : "H.264");
      return false;
    }
    vst = avformat_new_stream(fmt, nullptr);
    venc = avcodec_alloc_context3(vcodec);
    if (!vst || !venc) return false;
    venc->width = plan.W;
    venc->height = plan.H;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = kMediaMs;
    // Rate control wants a nominal rate; the real timing is in the per-frame pts.
    const int64_t n = (int64_t)plan.frames.size();
    int fps = (int)std::max<int64_t>(1, std::min<int64_t>(1000, (n * 1000 + plan.duration / 2) /
                                                                    plan.duration));
    venc->framerate = AVRational{fps, 1};
    venc->color_range = AVCOL_RANGE_MPEG;
    venc->colorspace = AVCOL_SPC_SMPTE170M;
    venc->color_primaries = AVCOL_PRI_SMPTE170M;
    venc->color_trc = AVCOL_TRC_BT709;
    venc->sample_aspect_ratio = AVRational{1, 1};
    venc->thread_count = preset.threads;
    if (preset.gop > 0) venc->gop_size = preset.gop;
    if (preset.videoBitrate > 0) venc->bit_rate = preset.videoBitrate;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (webm) {
      // Constant quality (the x264 scale's crf mapped onto VP9's 0..63), rows in parallel.
      if (preset.videoBitrate <= 0) {
        venc->bit_rate = 0;
        av_opt_set_int(venc->priv_data, "crf", std::min(63, preset.crf * 63 / 51 + 6), 0);
      }
      av_opt_set(venc->priv_data, "deadline", "good", 0);
      av_opt_set_int(venc->priv_data, "cpu-used", 4, 0);
      av_opt_set_int(venc->priv_data, "row-mt", 1, 0);
      if (venc->thread_count <= 0)
        venc->thread_count = (int)std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
    } else {
      // No B-frames: a .mov stores each sample's duration as the gap to the next decode
      // time, so only when decode order is display order does every sample keep its own.
      venc->max_b_frames = 0;
      av_opt_set(venc->priv_data, "preset", preset.preset, 0);
      if (preset.tune[0]) av_opt_set(venc->priv_data, "tune", preset.tune, 0);
      if (preset.videoBitrate <= 0) av_opt_set_double(venc->priv_data, "crf", preset.crf, 0);
    }
    if (avcodec_open2(venc, vcodec, nullptr) < 0 ||
        avcodec_parameters_from_context(vst->codecpar, venc) < 0) {
      fprintf(stderr, "export: cannot start the %s encoder\n", webm ? "VP9" : "H.264");
      return false;
    }
    vst->time_base = kMediaMs;
    pkt = av_packet_alloc();
    return pkt != nullptr;
  }

  // The muxer, the video encoder and (with sound) the audio encoder; the file is not made yet.
  bool open(const ExportPlan &plan, const MEDIA_ExportPreset &preset, const std::string &path) {
    webm = !strcmp(preset.container, "webm");
    if (!out.open(preset.container, path, "export") || !openVideo(plan, preset)) return false;
    // Opus starts a few ms before 0 (its encoder's delay), which WebM records as the track's
    // codec delay; shifting every stream to make up for it would move the first picture off 0.
    if (webm) out.fmt->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    // Opus runs at 48 kHz only.
    const int rate = webm ? 48000 : preset.audioRate;
    return !plan.sound || aenc.open(out.fmt, webm ? "libopus" : "aac", rate,
                                    preset.audioChannels, preset.audioBitrate, "export");
  }

  bool drainVideo() {
    int e;
    while ((e = avcodec_receive_packet(venc, pkt)) == 0) {
      auto it = durationByPts.find(pkt->pts);
      if (it != durationByPts.end()) {
        pkt->duration = it->second;
        durationByPts.erase(it);
      }
      av_packet_rescale_ts(pkt, venc->time_base, vst->time_base);
      pkt->stream_index = vst->index;
      if (av_interleaved_write_frame(out.fmt, pkt) < 0) {
        fprintf(stderr, "export: cannot write video\n");
        return false;
      }
    }
    return e == AVERROR(EAGAIN) || e == AVERROR_EOF;
  }

  bool sendPicture(AVFrame *f, const ExportFrame &ef) {
    f->pts = ef.start;
    f->pkt_duration = ef.duration;
    durationByPts[ef.start] = ef.duration;
    return avcodec_send_frame(venc, f) >= 0 && drainVideo();
  }

  bool finishVideo() {
    avcodec_send_frame(venc, nullptr);
    return drainVideo();
  }
};

// ---- audio feed ----

struct AudioFeed {
  TAVMovie *movie = nullptr;
  MediaAudioEncoder *aenc = nullptr; // null: the movie has no sound
  AVFormatContext *fmt = nullptr;
  SwrContext *swr = nullptr;         // only when the encoder's rate is not the mixer's
  int64_t total = 0;                 // mixer frames the movie lasts
  int64_t mixed = 0;                 // mixer frames sent so far
  std::vector<float> block, conv, fit;

  ~AudioFeed() { swr_free(&swr); }

  bool open(const ExportPlan &plan, MovieEncoder &encoder) {
    movie = plan.movie;
    total = (int64_t)plan.duration * kFramesPerMs;
    if (!plan.sound) return true;
    aenc = &encoder.aenc;
    fmt = encoder.out.fmt;
    const int rate = aenc->enc->sample_rate;
    if (rate == MEDIA_MIX_RATE) return true;
    AVChannelLayout lay;
    av_channel_layout_default(&lay, MEDIA_MIX_CHANNELS);
    if (swr_alloc_set_opts2(&swr, &lay, AV_SAMPLE_FMT_FLT, rate, &lay, AV_SAMPLE_FMT_FLT,
                            MEDIA_MIX_RATE, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      fprintf(stderr, "export: cannot convert the sound\n");
      return false;
    }
    return true;
  }

  bool write(const float *src, int64_t count) {
    if (aenc->channels != MEDIA_MIX_CHANNELS) { // mono: average the sides
      fit.resize((size_t)count);
      for (int64_t k = 0; k < count; ++k) fit[(size_t)k] = 0.5f * (src[2 * k] + src[2 * k + 1]);
      src = fit.data();
    }
    if (!aenc->write(fmt, src, count)) {
      fprintf(stderr, "export: cannot write sound\n");
      return false;
    }
    return true;
  }

  // Mixes and sends the sound up to mixer frame untilFrame.
  bool feed(int64_t untilFrame) {
    if (!aenc) return true;
    untilFrame = std::min(untilFrame, total);
    while (mixed < untilFrame) {
      int n = (int)std::min<int64_t>(untilFrame - mixed, MEDIA_MIX_RATE / 4);
      block.resize((size_t)n * MEDIA_MIX_CHANNELS);
      {
        std::lock_guard<std::mutex> g(movie->lock);
        media_mix_locked(movie, mixed, block.data(), n);
      }
      mixed += n;
      const float *src = block.data();
      int64_t count = n;
      if (swr) {
        int room = swr_get_out_samples(swr, n);
        conv.resize((size_t)room * MEDIA_MIX_CHANNELS);
        uint8_t *o = (uint8_t *)conv.data();
        const uint8_t *i = (const uint8_t *)block.data();
        int got = swr_convert(swr, &o, room, &i, n);
        src = conv.data();
        count = std::max(got, 0);
      }
      if (!write(src, count)) return false;
    }
    return true;
  }

  // The rest of the sound, what the resampler holds and the encoder's last frames.
  bool finish() {
    if (!aenc) return true;
    if (!feed(total)) return false;
    if (swr) {
      int room = swr_get_out_samples(swr, 0);
      if (room > 0) {
        conv.resize((size_t)room * MEDIA_MIX_CHANNELS);
        uint8_t *o = (uint8_t *)conv.data();
        int got = swr_convert(swr, &o, room, nullptr, 0);
        if (got > 0 && !write(conv.data(), got)) return false;
      }
    }
    if (!aenc->flush(fmt)) {
      fprintf(stderr, "export: cannot write sound\n");
      return false;
    }
    return true;
  }
};

// A movie file: each picture to the video encoder, the sound kept up to its end.
struct MovieSink : ExportSink {
  MovieEncoder encoder;
  AudioFeed audio;
  AVPixelFormat pixelFormat() const override { return AV_PIX_FMT_YUV420P; }
  bool open(const ExportPlan &plan, const MEDIA_ExportPreset &preset,
            const std::string &path) override {
    return encoder.open(plan, preset, path) && audio.open(plan, encoder) &&
           encoder.out.begin("export");
  }
  bool picture(int, AVFrame *f, const ExportFrame &ef) override {
    return encoder.sendPicture(f, ef) &&
           audio.feed((int64_t)(ef.start + ef.duration) * kFramesPerMs);
  }
  bool endPass(int) override { return encoder.finishVideo() && audio.finish(); }
  bool finish(const std::string &path) override { return encoder.out.finish(path, "export"); }
};

// ---- frame loop ----

bool cancelled(const MEDIA_ExportOptions *options) {
  if (!options || !options->cancel || !*options->cancel) return false;
  fprintf(stderr, "export: cancelled\n");
  return true;
}

// JPEG decoding runs beside the encoders: a movie's encoder takes most processors itself,
// the GIF and PNG encoders one.
int decode_threads(const ExportSink &sink) {
  const int cpus = (int)std::max(1u, std::thread::hardware_concurrency());
  return sink.pixelFormat() == AV_PIX_FMT_YUV420P ? std::min(4, std::max(1, cpus / 4))
                                                  : std::min(8, std::max(1, cpus - 2));
}

// Every frame of one pass in turn to the sink; progress after each, spread over the passes.
bool run_frame_loop(const ExportPlan &plan, ExportSink &sink, int pass,
                    const MEDIA_ExportOptions *options) {
  const int threads = decode_threads(sink);
  if (!sink.startPass(pass, threads)) return false;
  PicturePipe pipe;
  pipe.run(plan.vt, &plan.frames, plan.W, plan.H, sink.pixelFormat(), threads, &sink, pass);
  const int passes = sink.passes();
  for (const ExportFrame &ef : plan.frames) {
    if (cancelled(options)) return false;
    AVFrame *f = pipe.next();
    if (!f) {
      fprintf(stderr, "export: cannot make picture %d\n", (int)(&ef - plan.frames.data()));
      return false;
    }
    bool ok = sink.picture(pass, f, ef);
    av_frame_free(&f);
    if (!ok) return false;
    if (options && options->progress) {
      const int64_t done = (int64_t)pass * plan.duration + ef.start + ef.duration;
      options->progress(options->progressUser, (int32_t)(done / passes), plan.duration);
    }
  }
  return sink.endPass(pass);
}

} // namespace

extern "C" int TAVMovie_export(TAVMovie *movie, const char *path,
                               const MEDIA_ExportOptions *options) {
  if (!movie || !path || !*path) {
    fprintf(stderr, "export: no movie or destination\n");
    return 0;
  }
  MEDIA_ensureLogging();
  MEDIA_ExportPreset preset;
  if (options && options->preset)
    preset = *options->preset;
  else
    MEDIA_defaultExportPreset(&preset);

  ExportPlan plan;
  if (!plan_export(movie, preset, &plan)) return 0;
  std::unique_ptr<ExportSink> sink;
  if (!strcmp(preset.container, "gif"))
    sink = media_gif_sink();
  else if (!strcmp(preset.container, "png"))
    sink = media_png_sequence_sink();
  else
    sink.reset(new MovieSink());
  if (!sink->open(plan, preset, path)) return 0;
  for (int pass = 0; pass < sink->passes(); ++pass)
    if (!run_frame_loop(plan, *sink, pass, options)) return 0;
  if (cancelled(options)) return 0;
  return sink->finish(path) ? 1 : 0;
}
