// Writing movie files: the export of a whole movie (H.264 + AAC) and one-track sound
// movies. Frames carry exact durations in ms: the encoder works in 1/1000, and because the
// mov muxer picks its own video time scale in write_header, every packet is rescaled to the
// stream's time base and given the duration of its own frame, found by its pts.
#include "media/media_internal.h"
#include "media/media_log.h"
#include "media/writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <turbojpeg.h>

#include <unistd.h>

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

const AVRational kMs = {1, 1000};

// The temporary file sits beside the destination so the final rename stays on one disk.
std::string temp_path_for(const std::string &path) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".part" + std::to_string((long)getpid());
}

struct Output {
  AVFormatContext *fmt = nullptr;
  std::string tmp;
  bool headerWritten = false;

  ~Output() {
    if (fmt) {
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
    if (!tmp.empty()) unlink(tmp.c_str());
  }
  bool open(const char *format, const std::string &dest, const char *tag) {
    tmp = temp_path_for(dest);
    if (avformat_alloc_output_context2(&fmt, nullptr, format, tmp.c_str()) < 0 || !fmt) {
      fprintf(stderr, "%s: no %s writer\n", tag, format);
      return false;
    }
    return true;
  }
  bool begin(const char *tag) {
    if (avio_open(&fmt->pb, ("file:" + tmp).c_str(), AVIO_FLAG_WRITE) < 0) {
      fprintf(stderr, "%s: cannot create %s\n", tag, tmp.c_str());
      return false;
    }
    AVDictionary *opts = nullptr;
    // The movie header goes before the media data, so the file plays while it downloads.
    av_dict_set(&opts, "movflags", "+faststart", 0);
    int e = avformat_write_header(fmt, &opts);
    av_dict_free(&opts);
    if (e < 0) {
      fprintf(stderr, "%s: cannot start %s\n", tag, tmp.c_str());
      return false;
    }
    headerWritten = true;
    return true;
  }
  bool finish(const std::string &dest, const char *tag) {
    if (av_write_trailer(fmt) < 0 || avio_closep(&fmt->pb) < 0) {
      fprintf(stderr, "%s: cannot finish %s\n", tag, tmp.c_str());
      return false;
    }
    if (rename(tmp.c_str(), dest.c_str()) != 0) {
      fprintf(stderr, "%s: cannot write %s\n", tag, dest.c_str());
      return false;
    }
    tmp.clear();
    return true;
  }
};

// AAC from interleaved float, in frames of the encoder's size.
struct AudioEncoder {
  AVCodecContext *enc = nullptr;
  AVStream *st = nullptr;
  AVFrame *frame = nullptr;
  AVPacket *pkt = nullptr;
  int channels = 0;
  int64_t pts = 0;        // samples sent
  std::vector<float> fifo; // interleaved, not yet sent

  ~AudioEncoder() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
  }
  bool open(AVFormatContext *fmt, int rate, int ch, int bitrate, const char *tag) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
      fprintf(stderr, "%s: no AAC encoder\n", tag);
      return false;
    }
    st = avformat_new_stream(fmt, nullptr);
    enc = avcodec_alloc_context3(codec);
    if (!st || !enc) return false;
    channels = ch;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, ch);
    enc->bit_rate = bitrate;
    enc->time_base = AVRational{1, rate};
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(st->codecpar, enc) < 0) {
      fprintf(stderr, "%s: cannot start the AAC encoder\n", tag);
      return false;
    }
    st->time_base = enc->time_base;
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    return frame && pkt;
  }
  bool drain(AVFormatContext *fmt) {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
    return true;
  }
  bool send(AVFormatContext *fmt, const float *in, int n) {
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    for (int c = 0; c < channels; ++c) {
      float *d = (float *)frame->data[c];
      for (int i = 0; i < n; ++i) d[i] = in[i * channels + c];
    }
    frame->pts = pts;
    pts += n;
    if (avcodec_send_frame(enc, frame) < 0) return false;
    return drain(fmt);
  }
  // Queues samples and sends every whole encoder frame.
  bool write(AVFormatContext *fmt, const float *in, int64_t n) {
    fifo.insert(fifo.end(), in, in + n * channels);
    const int fs = enc->frame_size > 0 ? enc->frame_size : 1024;
    size_t at = 0;
    while (fifo.size() - at >= (size_t)fs * channels) {
      if (!send(fmt, fifo.data() + at, fs)) return false;
      at += (size_t)fs * channels;
    }
    fifo.erase(fifo.begin(), fifo.begin() + (long)at);
    return true;
  }
  bool flush(AVFormatContext *fmt) {
    if (!fifo.empty() && !send(fmt, fifo.data(), (int)(fifo.size() / channels))) return false;
    fifo.clear();
    avcodec_send_frame(enc, nullptr);
    return drain(fmt);
  }
};

// One frame of the export: a sample (or -1 for black) shown for duration ms.
struct ExportFrame {
  int sample;
  int32_t start;
  int32_t duration;
};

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

// Turns JPEG samples into encoder frames (yuv420p, limited range, output size).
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

// Pictures are decoded on a second thread, a few frames ahead of the encoder.
struct PicturePipe {
  std::mutex lock;
  std::condition_variable cv;
  std::deque<AVFrame *> ready;
  bool stop = false;
  std::thread worker;
  static const size_t kAhead = 8;

  void run(TAVMovie *movie, const TAVMovieTrack *vt, const std::vector<ExportFrame> *frames,
           int W, int H) {
    worker = std::thread([=] {
      PictureMaker maker(W, H);
      for (const ExportFrame &ef : *frames) {
        AVFrame *f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = W;
        f->height = H;
        if (av_frame_get_buffer(f, 0) < 0) {
          av_frame_free(&f);
        } else if (ef.sample < 0) {
          PictureMaker::black(f);
        } else {
          // Shared, not borrowed: the caller's progress callback may let the program add
          // samples meanwhile, and a file-backed sample's bytes live only as long as this.
          MediaBytes bytes = media_sample_bytes(vt, ef.sample, nullptr, nullptr);
          if (!maker.make(bytes, f)) fprintf(stderr, "export: sample %d is damaged; black\n", ef.sample);
        }
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [&] { return stop || ready.size() < kAhead; });
        if (stop) {
          av_frame_free(&f);
          return;
        }
        ready.push_back(f); // NULL marks a frame that could not be allocated
        cv.notify_all();
      }
    });
  }
  AVFrame *next() {
    std::unique_lock<std::mutex> g(lock);
    cv.wait(g, [&] { return !ready.empty(); });
    AVFrame *f = ready.front();
    ready.pop_front();
    cv.notify_all();
    return f;
  }
  ~PicturePipe() {
    {
      std::lock_guard<std::mutex> g(lock);
      stop = true;
      cv.notify_all();
    }
    if (worker.joinable()) worker.join();
    for (AVFrame *f : ready) av_frame_free(&f);
  }
};

} // namespace

extern "C" {

int TAVMovie_export(TAVMovie *movie, const char *path, const MEDIA_ExportOptions *options) {
  const char *tag = "export";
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
  volatile int *cancel = options ? options->cancel : nullptr;

  TAVMovieTrack *vt = TAVMovie_videoTrack(movie);
  std::vector<ExportFrame> frames;
  int32_t duration;
  bool sound;
  {
    std::lock_guard<std::mutex> g(movie->lock);
    frames = layout_frames(vt);
    duration = media_movie_duration(movie);
    sound = has_sound(movie);
  }
  if (duration <= 0) {
    fprintf(stderr, "export: the movie is empty\n");
    return 0;
  }
  int32_t videoEnd = frames.empty() ? 0 : frames.back().start + frames.back().duration;
  // Sound that outlasts the pictures is accompanied by black.
  if (videoEnd < duration) {
    frames.push_back({-1, videoEnd, duration - videoEnd});
    videoEnd = duration;
  }
  int W = preset.width > 0 ? preset.width : (vt ? vt->width : 0);
  int H = preset.height > 0 ? preset.height : (vt ? vt->height : 0);
  if (W <= 0 || H <= 0) W = 640, H = 480;
  W &= ~1; // 4:2:0 wants even sizes
  H &= ~1;
  if (W < 2 || H < 2) {
    fprintf(stderr, "export: picture size %dx%d is too small\n", W, H);
    return 0;
  }

  Output out;
  if (!out.open(preset.container, path, tag)) return 0;
  AVFormatContext *fmt = out.fmt;

  const AVCodec *vcodec = avcodec_find_encoder_by_name("libx264");
  if (!vcodec) {
    fprintf(stderr, "export: no H.264 encoder\n");
    return 0;
  }
  AVStream *vst = avformat_new_stream(fmt, nullptr);
  AVCodecContext *venc = avcodec_alloc_context3(vcodec);
  if (!vst || !venc) return 0;
  struct Free {
    AVCodecContext **c;
    ~Free() { avcodec_free_context(c); }
  } freeV{&venc};
  venc->width = W;
  venc->height = H;
  venc->pix_fmt = AV_PIX_FMT_YUV420P;
  venc->time_base = kMs;
  // Rate control wants a nominal rate; the real timing is in the per-frame pts.
  int fps = (int)std::max<int64_t>(1, std::min<int64_t>(1000, ((int64_t)frames.size() * 1000 +
                                                                videoEnd / 2) / videoEnd));
  venc->framerate = AVRational{fps, 1};
  venc->color_range = AVCOL_RANGE_MPEG;
  venc->colorspace = AVCOL_SPC_SMPTE170M;
  venc->color_primaries = AVCOL_PRI_SMPTE170M;
  venc->color_trc = AVCOL_TRC_BT709;
  venc->sample_aspect_ratio = AVRational{1, 1};
  venc->thread_count = preset.threads;
  if (preset.gop > 0) venc->gop_size = preset.gop;
  // No B-frames: a .mov stores each sample's duration as the gap to the next decode time,
  // so only when decode order is display order does every sample keep its own duration.
  venc->max_b_frames = 0;
  if (preset.videoBitrate > 0) venc->bit_rate = preset.videoBitrate;
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(venc->priv_data, "preset", preset.preset, 0);
  if (preset.tune[0]) av_opt_set(venc->priv_data, "tune", preset.tune, 0);
  if (preset.videoBitrate <= 0) av_opt_set_double(venc->priv_data, "crf", preset.crf, 0);
  if (avcodec_open2(venc, vcodec, nullptr) < 0 ||
      avcodec_parameters_from_context(vst->codecpar, venc) < 0) {
    fprintf(stderr, "export: cannot start the H.264 encoder\n");
    return 0;
  }
  vst->time_base = kMs;

  AudioEncoder aenc;
  SwrContext *swr = nullptr;
  struct FreeSwr {
    SwrContext **s;
    ~FreeSwr() { swr_free(s); }
  } freeSwr{&swr};
  if (sound) {
    if (!aenc.open(fmt, preset.audioRate, preset.audioChannels, preset.audioBitrate, tag))
      return 0;
    if (preset.audioRate != MEDIA_MIX_RATE) {
      AVChannelLayout lay;
      av_channel_layout_default(&lay, MEDIA_MIX_CHANNELS);
      if (swr_alloc_set_opts2(&swr, &lay, AV_SAMPLE_FMT_FLT, preset.audioRate, &lay,
                              AV_SAMPLE_FMT_FLT, MEDIA_MIX_RATE, 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        fprintf(stderr, "export: cannot convert the sound\n");
        return 0;
      }
    }
  }
  if (!out.begin(tag)) return 0;

  std::map<int64_t, int32_t> durationByPts;
  AVPacket *pkt = av_packet_alloc();
  struct FreePkt {
    AVPacket **p;
    ~FreePkt() { av_packet_free(p); }
  } freePkt{&pkt};
  auto drain_video = [&]() -> bool {
    int e;
    while ((e = avcodec_receive_packet(venc, pkt)) == 0) {
      auto it = durationByPts.find(pkt->pts);
      if (it != durationByPts.end()) {
        pkt->duration = it->second;
        durationByPts.erase(it);
      }
      av_packet_rescale_ts(pkt, venc->time_base, vst->time_base);
      pkt->stream_index = vst->index;
      if (av_interleaved_write_frame(fmt, pkt) < 0) {
        fprintf(stderr, "export: cannot write video\n");
        return false;
      }
    }
    return e == AVERROR(EAGAIN) || e == AVERROR_EOF;
  };

  // Sound is mixed in blocks that keep pace with the pictures.
  const int64_t totalMix = (int64_t)duration * kFramesPerMs;
  int64_t mixed = 0;
  std::vector<float> block, conv;
  std::vector<float> fit;
  auto write_mixed = [&](const float *src, int64_t count) -> bool {
    if (aenc.channels != MEDIA_MIX_CHANNELS) { // mono: average the sides
      fit.resize((size_t)count);
      for (int64_t k = 0; k < count; ++k) fit[(size_t)k] = 0.5f * (src[2 * k] + src[2 * k + 1]);
      src = fit.data();
    }
    if (!aenc.write(fmt, src, count)) {
      fprintf(stderr, "export: cannot write sound\n");
      return false;
    }
    return true;
  };
  auto feed_audio = [&](int64_t untilFrame) -> bool {
    if (!sound) return true;
    untilFrame = std::min(untilFrame, totalMix);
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
      if (!write_mixed(src, count)) return false;
    }
    return true;
  };

  PicturePipe pipe;
  pipe.run(movie, vt, &frames, W, H);
  bool ok = true;
  for (size_t i = 0; i < frames.size() && ok; ++i) {
    if (cancel && *cancel) {
      fprintf(stderr, "export: cancelled\n");
      return 0;
    }
    const ExportFrame &ef = frames[i];
    AVFrame *f = pipe.next();
    if (!f) {
      fprintf(stderr, "export: out of memory\n");
      return 0;
    }
    f->pts = ef.start;
    f->pkt_duration = ef.duration;
    durationByPts[ef.start] = ef.duration;
    ok = avcodec_send_frame(venc, f) >= 0 && drain_video();
    av_frame_free(&f);
    ok = ok && feed_audio((int64_t)(ef.start + ef.duration) * kFramesPerMs);
    if (options && options->progress)
      options->progress(options->progressUser, ef.start + ef.duration, duration);
  }
  if (!ok) return 0;
  avcodec_send_frame(venc, nullptr);
  if (!drain_video()) return 0;
  if (sound) {
    if (!feed_audio(totalMix)) return 0;
    if (swr) {
      int room = swr_get_out_samples(swr, 0);
      if (room > 0) {
        conv.resize((size_t)room * MEDIA_MIX_CHANNELS);
        uint8_t *o = (uint8_t *)conv.data();
        int got = swr_convert(swr, &o, room, nullptr, 0);
        if (got > 0 && !write_mixed(conv.data(), got)) return 0;
      }
    }
    if (!aenc.flush(fmt)) {
      fprintf(stderr, "export: cannot write sound\n");
      return 0;
    }
  }
  if (cancel && *cancel) {
    fprintf(stderr, "export: cancelled\n");
    return 0;
  }
  return out.finish(path, tag) ? 1 : 0;
}

int MEDIA_writeSoundMovie(const char *path, const float *samples, int64_t frames, int32_t rate,
                          int32_t channels) {
  const char *tag = "sound";
  if (!path || !samples || frames <= 0 || rate <= 0 || channels <= 0 || channels > 8) {
    fprintf(stderr, "sound: nothing to write\n");
    return 0;
  }
  MEDIA_ensureLogging();
  Output out;
  if (!out.open("mov", path, tag)) return 0;
  AudioEncoder aenc;
  const int bitrate = channels == 1 ? 128000 : 192000;
  if (!aenc.open(out.fmt, rate, channels, bitrate, tag)) return 0;
  if (!out.begin(tag)) return 0;
  if (!aenc.write(out.fmt, samples, frames) || !aenc.flush(out.fmt)) {
    fprintf(stderr, "sound: cannot write %s\n", path);
    return 0;
  }
  return out.finish(path, tag) ? 1 : 0;
}

struct MEDIA_SoundWriter {
  AVFormatContext *fmt = nullptr;
  AVStream *st = nullptr;
  AVPacket *pkt = nullptr;
  int channels = 0;
  int64_t frames = 0;       // written so far: the next packet's time
  bool ok = false;
  std::string path;
};

static void free_sound_writer(MEDIA_SoundWriter *w) {
  av_packet_free(&w->pkt);
  if (w->fmt) {
    if (w->fmt->pb) avio_closep(&w->fmt->pb);
    avformat_free_context(w->fmt);
    w->fmt = nullptr;
  }
  delete w;
}

MEDIA_SoundWriter *MEDIA_openSoundWriter(const char *path, int32_t rate, int32_t channels) {
  if (!path || !*path || rate <= 0 || channels <= 0 || channels > 8) {
    fprintf(stderr, "sound: cannot record with %d channels at %d Hz\n", (int)channels, (int)rate);
    return nullptr;
  }
  MEDIA_ensureLogging();
  MEDIA_SoundWriter *w = new MEDIA_SoundWriter();
  w->path = path;
  w->channels = channels;
  if (avformat_alloc_output_context2(&w->fmt, nullptr, "mov", path) < 0 || !w->fmt ||
      !(w->st = avformat_new_stream(w->fmt, nullptr)) || !(w->pkt = av_packet_alloc())) {
    fprintf(stderr, "sound: no mov writer\n");
    free_sound_writer(w);
    return nullptr;
  }
  // 16-bit PCM: an encoder's priming and padding would make the file longer than what
  // was heard and shift it against the pictures; PCM keeps every frame where it fell.
  AVCodecParameters *par = w->st->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_PCM_S16LE;
  par->sample_rate = rate;
  av_channel_layout_default(&par->ch_layout, channels);
  par->format = AV_SAMPLE_FMT_S16;
  par->bits_per_coded_sample = 16;
  par->block_align = 2 * channels;
  par->bit_rate = (int64_t)rate * channels * 16;
  w->st->time_base = AVRational{1, rate};
  if (avio_open(&w->fmt->pb, (std::string("file:") + path).c_str(), AVIO_FLAG_WRITE) < 0) {
    fprintf(stderr, "sound: cannot create %s\n", path);
    free_sound_writer(w);
    return nullptr;
  }
  AVDictionary *opts = nullptr;
  // An empty movie header up front and self-describing fragments after it: the file can be
  // read at any fragment boundary, without the index that only the end would write.
  av_dict_set(&opts, "movflags", "+empty_moov+default_base_moof", 0);
  av_dict_set(&opts, "frag_duration", "500000", 0);
  int e = avformat_write_header(w->fmt, &opts);
  av_dict_free(&opts);
  if (e < 0) {
    fprintf(stderr, "sound: cannot start %s\n", path);
    free_sound_writer(w);
    return nullptr;
  }
  avio_flush(w->fmt->pb);
  w->ok = true;
  return w;
}

int MEDIA_soundWriterAdd(MEDIA_SoundWriter *w, const float *samples, int64_t frames) {
  if (!w || !w->ok) return 0;
  if (frames <= 0) return 1;
  const int64_t n = frames * w->channels;
  if (av_new_packet(w->pkt, (int)(n * 2)) < 0) {
    w->ok = false;
    return 0;
  }
  int16_t *out = (int16_t *)w->pkt->data;
  for (int64_t i = 0; i < n; ++i) {
    const float v = samples[i] < -1.0f ? -1.0f : samples[i] > 1.0f ? 1.0f : samples[i];
    out[i] = (int16_t)lrintf(v * 32767.0f);
  }
  w->pkt->pts = w->pkt->dts = w->frames;
  w->pkt->duration = frames;
  w->pkt->stream_index = w->st->index;
  w->pkt->flags |= AV_PKT_FLAG_KEY;
  w->frames += frames;
  if (av_write_frame(w->fmt, w->pkt) < 0) w->ok = false;
  av_packet_unref(w->pkt);
  // Fragments completed by this call reach the file now, not when the buffer fills.
  if (w->ok) avio_flush(w->fmt->pb);
  if (!w->ok || w->fmt->pb->error < 0) {
    fprintf(stderr, "sound: cannot write %s\n", w->path.c_str());
    w->ok = false;
  }
  return w->ok ? 1 : 0;
}

int MEDIA_closeSoundWriter(MEDIA_SoundWriter *w) {
  if (!w) return 0;
  bool ok = w->ok && av_write_trailer(w->fmt) >= 0;
  if (avio_closep(&w->fmt->pb) < 0) ok = false;
  if (!ok) fprintf(stderr, "sound: cannot finish %s\n", w->path.c_str());
  free_sound_writer(w);
  return ok ? 1 : 0;
}

} // extern "C"
