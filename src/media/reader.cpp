// Reading movies, pictures and sound through FFmpeg. The movie reader scans packet times
// once at open, then decodes pictures forward on request; audio is decoded whole.
// Damaged input ends a read early with what was decoded; it is never an abort.
#include "media/media_internal.h"
#include "media/media_log.h"
#include "media/reader.h"
#include "media/writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Rounds to the nearest millisecond: in a 1/30 time base, ts 1 gives 33 and ts 2 gives 67. The
// pass-minmax flag lets the extreme values, which FFmpeg uses as markers, through unscaled.
static int64_t to_ms(int64_t ts, AVRational tb) {
  return av_rescale_q_rnd(ts, tb, AVRational{1, 1000},
                          (AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// Local files only: a name is never read as a protocol ("http:", "concat:") or a numbered
// picture sequence, and a playlist inside a file cannot make FFmpeg open other addresses.
static AVFormatContext *open_input(const char *path) {
  MEDIA_ensureLogging();
  AVFormatContext *fmt = nullptr;
  if (!path || !*path || !media_is_regular_file(path)) return nullptr;
  const std::string url = std::string("file:") + path;
  AVDictionary *opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set(&opts, "pattern_type", "none", 0);
  int e = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
  // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
  // success and failure alike. On failure that call has already freed fmt, so nothing needs
  // closing.
  av_dict_free(&opts);
  if (e < 0) return nullptr;
  // Reads some packets ahead to complete the codec parameters of formats with sparse headers;
  // those packets are buffered and still come out of av_read_frame.
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return nullptr;
  }
  return fmt;
}

// Returns an opened decoder that the caller frees, or NULL when there is no decoder or it refuses
// the stream.
static AVCodecContext *open_decoder(AVStream *st) {
  const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext *dec = avcodec_alloc_context3(codec);
  if (!dec) return nullptr;
  // Has to be set before avcodec_open2, which starts the threads. With several threads pictures
  // may come out some packets late, so readers must drain the decoder at the end.
  if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) dec->thread_count = 0; // one per core
  if (avcodec_parameters_to_context(dec, st->codecpar) < 0 ||
      avcodec_open2(dec, codec, nullptr) < 0) {
    avcodec_free_context(&dec);
    return nullptr;
  }
  return dec;
}

// Fits interleaved float frames of one channel count into another: mono is copied to both
// sides (no level change), extra channels beyond the first two are dropped, and a mono
// target averages the source's channels.
static void map_channels(const float *in, int inCh, float *out, int outCh, int64_t frames) {
  for (int64_t f = 0; f < frames; ++f) {
    const float *s = in + f * inCh;
    float *d = out + f * outCh;
    if (outCh == 1) {
      float sum = 0;
      for (int c = 0; c < inCh; ++c) sum += s[c];
      d[0] = sum / (float)inCh;
    } else {
      // A target wider than a source of two or more channels repeats the source's last channel: 2
      // into 4 gives s0, s1, s1, s1. Going from 6 to 2 keeps s0 and s1.
      for (int c = 0; c < outCh; ++c) d[c] = s[inCh == 1 ? 0 : std::min(c, inCh - 1)];
    }
  }
}

// Decodes the audio stream numbered ordinal (0 = first sound stream in file order, -1 = the
// best one) into interleaved float at rate (0 = source) with channels (0 = source).
static int read_audio_stream(const char *path, int ordinal, int32_t rate, int32_t channels,
                             MEDIA_Audio *out, bool quiet) {
  // Cleared before anything can fail, so a caller that gets 0 holds an empty result with no buffer
  // to free.
  memset(out, 0, sizeof *out);
  AVFormatContext *fmt = open_input(path);
  if (!fmt) {
    if (!quiet) fprintf(stderr, "reader: cannot open %s\n", path ? path : "(null)");
    return 0;
  }
  int si = -1;
  if (ordinal < 0) {
    si = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  } else {
    int k = 0;
    // k advances on sound streams only, because the type test comes first: with video, sound,
    // sound, ordinal 1 picks stream 2. MEDIA_openMovie counts sound streams by the same test, so
    // its count bounds the ordinals.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && k++ == ordinal) {
        si = (int)i;
        break;
      }
  }
  AVCodecContext *dec = si >= 0 ? open_decoder(fmt->streams[si]) : nullptr;
  if (!dec) {
    if (!quiet) fprintf(stderr, "reader: no sound in %s\n", path);
    avformat_close_input(&fmt);
    return 0;
  }
  AVPacket *pkt = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  SwrContext *swr = nullptr;
  // The first usable frame sets these. srcRate of -1 means the resampler could not be set up:
  // later frames are still taken from the decoder but dropped.
  int srcRate = 0, srcCh = 0, outRate = 0;
  std::vector<float> pcm; // interleaved, source channel count, outRate
  std::vector<uint8_t *> tmp;
  // Converts one decoded frame and appends it to pcm; NULL flushes what the resampler still holds.
  // NULL may be passed only once swr exists, since the set-up reads the frame.
  auto drain = [&](AVFrame *f) -> void {
    if (!swr) {
      srcRate = f->sample_rate;
      srcCh = f->ch_layout.nb_channels;
      if (srcRate <= 0 || srcCh <= 0) return;
      outRate = rate > 0 ? rate : srcRate;
      AVChannelLayout lay;
      // The same layout is given for both sides, so the resampler changes sample format and rate
      // but never mixes channels; map_channels does that at the end.
      av_channel_layout_default(&lay, srcCh);
      if (swr_alloc_set_opts2(&swr, &lay, AV_SAMPLE_FMT_FLT, outRate, &lay,
                              (AVSampleFormat)f->format, srcRate, 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        swr_free(&swr);
        srcRate = -1;
        return;
      }
    }
    // pcm has a single channel count and swr a single input rate, so a frame that differs from the
    // first in either is left out.
    if (f && (f->sample_rate != srcRate || f->ch_layout.nb_channels != srcCh)) return;
    int inCount = f ? f->nb_samples : 0;
    // This is an upper bound. pcm grows by it, then shrinks to what was really written; a negative
    // result counts as 0 and restores the old size.
    int room = swr_get_out_samples(swr, inCount);
    if (room <= 0) return;
    size_t at = pcm.size();
    pcm.resize(at + (size_t)room * srcCh);
    // Taken after the resize, which may have moved the storage.
    uint8_t *dst = (uint8_t *)(pcm.data() + at);
    int got = swr_convert(swr, &dst, room, f ? (const uint8_t **)f->extended_data : nullptr,
                          inCount);
    pcm.resize(at + (size_t)std::max(got, 0) * srcCh);
  };
  auto receive = [&]() {
    // One packet can yield no frame or several, so the decoder is emptied after each packet.
    while (avcodec_receive_frame(dec, frame) == 0) {
      if (srcRate >= 0) drain(frame);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == si) {
      // A damaged packet is skipped; the decoder resynchronises on the next one.
      avcodec_send_packet(dec, pkt);
      receive();
    }
    av_packet_unref(pkt);
  }
  // A NULL packet makes the decoder give up the frames it held back. The resampler is flushed
  // after that, because those last frames still pass through it.
  avcodec_send_packet(dec, nullptr);
  receive();
  if (swr) drain(nullptr);
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  // Also catches a resampler that never started: srcCh is set by then, but pcm stayed empty.
  if (srcCh <= 0 || pcm.empty()) {
    if (!quiet) fprintf(stderr, "reader: no sound could be decoded from %s\n", path);
    return 0;
  }
  const int outCh = channels > 0 ? channels : srcCh;
  const int64_t frames = (int64_t)(pcm.size() / (size_t)srcCh);
  // Allocated with malloc because MEDIA_freeAudio releases it with free.
  out->samples = (float *)malloc((size_t)frames * outCh * sizeof(float));
  if (!out->samples) return 0;
  if (outCh == srcCh)
    memcpy(out->samples, pcm.data(), pcm.size() * sizeof(float));
  else
    map_channels(pcm.data(), srcCh, out->samples, outCh, frames);
  out->frames = frames;
  out->rate = outRate;
  out->channels = outCh;
  // Rounds down: 100 frames at 48000 give 2 ms. outRate is above 0 here, since pcm is filled only
  // after the resampler was set up.
  out->durationMs = (int32_t)(frames * 1000 / outRate);
  return 1;
}

// Maps channels first and changes the rate second, so the resampler sees one layout on both sides.
// The result is a new buffer owned by out. out must not be the same object as in, as it is cleared
// before in is read.
int media_resample(const MEDIA_Audio *in, int32_t rate, int32_t channels, MEDIA_Audio *out) {
  memset(out, 0, sizeof *out);
  if (!in || !in->samples || in->frames <= 0 || rate <= 0 || channels <= 0) return 0;
  std::vector<float> mapped;
  const float *src = in->samples;
  if (in->channels != channels) {
    mapped.resize((size_t)in->frames * channels);
    map_channels(in->samples, in->channels, mapped.data(), channels, in->frames);
    src = mapped.data();
  }
  int64_t frames = in->frames;
  float *dst = nullptr;
  // At an equal rate the samples are copied, so they keep their exact values.
  if (in->rate == rate) {
    dst = (float *)malloc((size_t)frames * channels * sizeof(float));
    if (!dst) return 0;
    memcpy(dst, src, (size_t)frames * channels * sizeof(float));
  } else {
    AVChannelLayout lay;
    av_channel_layout_default(&lay, channels);
    SwrContext *swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &lay, AV_SAMPLE_FMT_FLT, rate, &lay, AV_SAMPLE_FMT_FLT,
                            in->rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      return 0;
    }
    // Room for both calls below: 1000 frames from 44100 to 48000 need 1089 rounded up, plus 256
    // spare, so 1345.
    int64_t room = av_rescale_rnd(frames, rate, in->rate, AV_ROUND_UP) + 256;
    dst = (float *)malloc((size_t)room * channels * sizeof(float));
    if (!dst) {
      swr_free(&swr);
      return 0;
    }
    const uint8_t *ip = (const uint8_t *)src;
    uint8_t *op = (uint8_t *)dst;
    int got = swr_convert(swr, &op, (int)room, &ip, (int)frames);
    int64_t total = std::max(got, 0);
    op = (uint8_t *)(dst + total * channels);
    // The resampler keeps some input back for its filter. NULL input releases it, and it is
    // written directly behind the first part within the room that is left.
    int tail = swr_convert(swr, &op, (int)(room - total), nullptr, 0);
    total += std::max(tail, 0);
    swr_free(&swr);
    frames = total;
  }
  out->samples = dst;
  out->frames = frames;
  out->rate = rate;
  out->channels = channels;
  out->durationMs = (int32_t)(frames * 1000 / rate);
  return 1;
}

extern "C" {

int MEDIA_readAudio(const char *path, int32_t rate, int32_t channels, MEDIA_Audio *out) {
  // read_audio_stream clears out unconditionally, so NULL has to be stopped here.
  if (!out) return 0;
  return read_audio_stream(path, -1, rate, channels, out, false);
}

void MEDIA_freeAudio(MEDIA_Audio *audio) {
  if (!audio) return;
  free(audio->samples);
  // Zeroing drops the freed pointer, so freeing the same struct again does nothing.
  memset(audio, 0, sizeof *audio);
}

// Measures by decoding the whole best sound stream, so the cost grows with its length. Returns -1
// when there is no decodable sound, and prints no message of its own.
int32_t MEDIA_audioFileDuration(const char *path) {
  MEDIA_Audio a;
  if (!read_audio_stream(path, -1, 0, 1, &a, true)) return -1;
  int32_t d = a.durationMs;
  MEDIA_freeAudio(&a);
  return d;
}

// Makes one unsigned byte per frame from the mean of its channels, with 128 as silence. The buffer
// comes from malloc and passes to the caller.
uint8_t *MEDIA_waveform(const MEDIA_Audio *audio, int32_t *length) {
  if (length) *length = 0;
  if (!audio || !audio->samples || audio->frames <= 0 || audio->channels <= 0) return nullptr;
  // The length is reported as int32_t.
  if (audio->frames > INT32_MAX) return nullptr;
  uint8_t *w = (uint8_t *)malloc((size_t)audio->frames);
  if (!w) return nullptr;
  const int C = audio->channels;
  for (int64_t f = 0; f < audio->frames; ++f) {
    float sum = 0;
    for (int c = 0; c < C; ++c) sum += audio->samples[f * C + c];
    // Full scale needs the clamp: 1.0 gives 256, cut to 255, while -1.0 gives 0 and 0.5 gives 192.
    long v = lrintf(sum / (float)C * 128.0f) + 128;
    w[f] = (uint8_t)std::max(0L, std::min(255L, v));
  }
  if (length) *length = (int32_t)audio->frames;
  return w;
}

} // extern "C"

// ---- movies and pictures ----

struct ScanEntry {
  // Kept as the file has it, not shifted to the movie's start, because reader_seek_picture
  // compares it with the decoder's timestamps.
  int64_t pts;  // stream units
  int32_t time; // ms from the movie's start
  // In ms and at least 1; it normally runs up to the start of the next sample.
  int32_t duration;
};

// The upper fields are filled once by MEDIA_openMovie. The decoding state moves with every picture
// read and has no lock, so one reader cannot serve two threads at the same time.
struct MEDIA_MovieReader {
  std::string path;
  AVFormatContext *fmt = nullptr;
  // Stays -1 when there is no video stream or no decoder for it; then dec and the frames are NULL
  // and samples is empty.
  int videoIndex = -1;
  AVCodecContext *dec = nullptr;
  std::vector<ScanEntry> samples; // presentation order
  int32_t duration = 0;
  int width = 0, height = 0;
  int soundTracks = 0;
  // decoding state
  AVPacket *pkt = nullptr;
  AVFrame *frame = nullptr;
  AVFrame *held = nullptr;   // last decoded picture
  // INT64_MIN means nothing is held. It sorts before the wanted times, so a seek starts decoding
  // from there.
  int64_t heldPts = INT64_MIN;
  // The input has ended and the decoder was told so, or reopening failed.
  bool eof = false;
  SwsContext *sws = nullptr;
};

static void reader_rewind(MEDIA_MovieReader *r) {
  // Reopening is the one rewind every demuxer supports (pictures and pipes included).
  avformat_close_input(&r->fmt);
  r->fmt = open_input(r->path.c_str());
  // Drops pictures from the old position and also ends the draining state, without which the
  // decoder would refuse packets after an earlier end of file.
  avcodec_flush_buffers(r->dec);
  av_frame_unref(r->held);
  r->heldPts = INT64_MIN;
  // If the file cannot be reopened, reader_next_picture finds eof set and returns false instead of
  // asking for input.
  r->eof = r->fmt == nullptr;
}

// Next decoded picture into held; false at the end of what can be decoded.
static bool reader_next_picture(MEDIA_MovieReader *r) {
  // Asks the decoder for a picture first and feeds it one video packet only when it has none,
  // until a picture comes out or the input is used up. A decoding error before the end also leads
  // on to the next packet.
  for (;;) {
    int e = avcodec_receive_frame(r->dec, r->frame);
    if (e == 0) {
      av_frame_unref(r->held);
      // held is emptied first, because moving a reference into a frame that still owns buffers
      // would leak them.
      av_frame_move_ref(r->held, r->frame);
      int64_t ts = r->held->best_effort_timestamp;
      // A picture without a timestamp counts as one unit after the previous one, so heldPts keeps
      // rising.
      r->heldPts = ts == AV_NOPTS_VALUE ? r->heldPts + 1 : ts;
      return true;
    }
    // Once eof is set no more input can come, so any result but a picture ends the read; looping
    // on would never finish.
    if (e == AVERROR_EOF || r->eof) {
      if (e == AVERROR(EAGAIN)) return false; // nothing left to drain
      return false;
    }
    // Need input.
    bool sent = false;
    // Packets of other streams are read and dropped until one for the video was sent.
    while (!sent) {
      int rd = r->fmt ? av_read_frame(r->fmt, r->pkt) : AVERROR_EOF;
      if (rd < 0) {
        // Starts draining: the loop goes back to collect the pictures the decoder was still
        // holding.
        avcodec_send_packet(r->dec, nullptr);
        r->eof = true;
        sent = true;
        break;
      }
      if (r->pkt->stream_index == r->videoIndex) {
        avcodec_send_packet(r->dec, r->pkt); // a damaged packet is dropped by the decoder
        sent = true;
      }
      av_packet_unref(r->pkt);
    }
  }
}

extern "C" {

// Chooses the streams, lists the video's packet times without decoding any, then rewinds for the
// first read. NULL means only that the file could not be opened: without usable video the reader
// still comes back, with no samples and a duration taken from the sound. Release it with
// MEDIA_closeMovie.
MEDIA_MovieReader *MEDIA_openMovie(const char *path) {
  AVFormatContext *fmt = open_input(path);
  if (!fmt) {
    fprintf(stderr, "reader: cannot open %s\n", path ? path : "(null)");
    return nullptr;
  }
  MEDIA_MovieReader *r = new MEDIA_MovieReader();
  r->path = path;
  r->fmt = fmt;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    AVStream *st = fmt->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) r->soundTracks++;
    // FFmpeg presents cover art in a sound file as a video stream; it is passed over so that a
    // song does not count as having pictures.
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && r->videoIndex < 0)
      r->videoIndex = (int)i;
  }
  int32_t soundEnd = 0;
  // The container's duration is in microseconds: 2500000 becomes 2500 ms.
  if (r->soundTracks > 0 && fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
    soundEnd = (int32_t)(fmt->duration / 1000);
  if (r->videoIndex >= 0) {
    AVStream *st = fmt->streams[r->videoIndex];
    r->dec = open_decoder(st);
    if (!r->dec) r->videoIndex = -1;
  }
  if (r->videoIndex >= 0) {
    AVStream *st = fmt->streams[r->videoIndex];
    r->width = st->codecpar->width;
    r->height = st->codecpar->height;
    std::vector<std::pair<int64_t, int64_t>> pk; // pts, duration in stream units
    AVPacket *p = av_packet_alloc();
    int64_t fallback = 0;
    while (av_read_frame(fmt, p) >= 0) {
      if (p->stream_index == r->videoIndex) {
        // The time is the pts, else the dts, else the point where the previous packet ended; a
        // packet without a duration counts as one unit there.
        int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (ts == AV_NOPTS_VALUE) ts = fallback;
        fallback = ts + std::max<int64_t>(p->duration, 1);
        pk.push_back({ts, p->duration});
      }
      av_packet_unref(p);
    }
    av_packet_free(&p);
    // Packets come in decoding order, for example 0, 3, 1, 2 where pictures depend on later ones;
    // sorting gives the order of showing.
    std::sort(pk.begin(), pk.end());
    // Two packets with one timestamp could not be told apart when seeking, so only the first is
    // kept, which after the sort is the one with the shorter duration.
    pk.erase(std::unique(pk.begin(), pk.end(),
                         [](const std::pair<int64_t, int64_t> &a,
                            const std::pair<int64_t, int64_t> &b) { return a.first == b.first; }),
             pk.end());
    const AVRational tb = st->time_base;
    // The earliest picture becomes time 0, even when the stream's own times start elsewhere.
    const int64_t origin = pk.empty() ? 0 : pk.front().first;
    // A frame with no duration of its own lasts one frame period, else 100 ms.
    int64_t period = 0;
    // One frame in stream units: 30 frames a second in a 1/15360 time base give 512.
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
      period = av_rescale_q(1, av_inv_q(st->avg_frame_rate), tb);
    for (size_t i = 0; i < pk.size(); ++i) {
      int64_t start = pk[i].first - origin;
      int64_t end;
      // The next picture's start wins over the packet's own duration, so a picture stays up until
      // the next one begins.
      if (i + 1 < pk.size())
        end = pk[i + 1].first - origin;
      else if (pk[i].second > 0)
        end = start + pk[i].second;
      else if (period > 0)
        end = start + period;
      else
        end = start + av_rescale_q(100, AVRational{1, 1000}, tb);
      ScanEntry e;
      e.pts = pk[i].first;
      e.time = (int32_t)to_ms(start, tb);
      // Subtracting rounded times keeps rounding errors from adding up: at 30 frames a second the
      // starts 0, 33, 67, 100 give 33, 34, 33. Two pictures within the same millisecond still get
      // 1 each.
      e.duration = std::max<int32_t>(1, (int32_t)(to_ms(end, tb) - e.time));
      r->samples.push_back(e);
    }
    if (!r->samples.empty())
      r->duration = r->samples.back().time + r->samples.back().duration;
    r->pkt = av_packet_alloc();
    r->frame = av_frame_alloc();
    r->held = av_frame_alloc();
    // The scan used up the input, so it is opened afresh. This closes the old one: fmt and st
    // dangle from here on and must not be used.
    reader_rewind(r);
  }
  r->duration = std::max(r->duration, soundEnd);
  // A single picture lasts as long as the whole movie, which is how a still is recognised.
  if (r->samples.size() == 1 && r->soundTracks == 0) r->samples[0].duration = r->duration;
  return r;
}

// Works for a reader without video too, since FFmpeg's free functions accept the members that are
// still NULL.
void MEDIA_closeMovie(MEDIA_MovieReader *r) {
  if (!r) return;
  sws_freeContext(r->sws);
  av_frame_free(&r->held);
  av_frame_free(&r->frame);
  av_packet_free(&r->pkt);
  avcodec_free_context(&r->dec);
  avformat_close_input(&r->fmt);
  delete r;
}

int32_t MEDIA_movieDuration(const MEDIA_MovieReader *r) { return r ? r->duration : 0; }
int MEDIA_movieHasVideo(const MEDIA_MovieReader *r) { return r && !r->samples.empty(); }
int MEDIA_movieWidth(const MEDIA_MovieReader *r) { return r ? r->width : 0; }
int MEDIA_movieHeight(const MEDIA_MovieReader *r) { return r ? r->height : 0; }
int MEDIA_movieSampleCount(const MEDIA_MovieReader *r) { return r ? (int)r->samples.size() : 0; }
int MEDIA_movieSoundTrackCount(const MEDIA_MovieReader *r) { return r ? r->soundTracks : 0; }

int MEDIA_movieSample(const MEDIA_MovieReader *r, int index, MEDIA_VideoSample *sample) {
  if (!r || !sample || index < 0 || index >= (int)r->samples.size()) return 0;
  sample->time = r->samples[(size_t)index].time;
  sample->duration = r->samples[(size_t)index].duration;
  return 1;
}

// Finds the first sample that starts at or after t, not the one showing at t. With starts 0, 33,
// 67, t 33 gives 1, t 34 gives 2 and t 68 gives -1.
int MEDIA_movieNextSample(const MEDIA_MovieReader *r, int32_t t) {
  if (!r) return -1;
  for (size_t i = 0; i < r->samples.size(); ++i)
    if (r->samples[i].time >= t) return (int)i;
  return -1;
}

struct MEDIA_Picture {
  // Never NULL in a picture that MEDIA_movieTakePicture returned, so the size functions test only
  // p.
  AVFrame *frame = nullptr;  // a reference to the decoded picture's buffers
};

struct MEDIA_PictureConverter {
  // The scaler is kept between calls and is changed by them, so threads that convert side by side
  // each need a converter of their own.
  SwsContext *sws = nullptr;
};

// The decoded picture of sample index in held; false when it cannot be had.
static bool reader_seek_picture(MEDIA_MovieReader *r, int index) {
  if (!r || index < 0 || index >= (int)r->samples.size()) return false;
  const int64_t want = r->samples[(size_t)index].pts;
  // Decoding only goes forward, so an earlier picture means starting the file again. Reading in
  // rising order avoids this, and asking for the held picture again decodes nothing.
  if (r->heldPts > want) reader_rewind(r);
  // Ends on the first picture whose time reaches the wanted one, or on the last that could be
  // decoded: with 0 held and 1024 wanted, pictures 512 and 1024 are decoded.
  while (r->heldPts < want) {
    if (!reader_next_picture(r)) break;
  }
  // The nearest decodable picture at or before the wanted time stands in for a lost one.
  if (r->heldPts == INT64_MIN || !r->held->data[0] || r->held->width <= 0) {
    fprintf(stderr, "reader: cannot decode picture %d of %s\n", index, r->path.c_str());
    return false;
  }
  return true;
}

// Scales the whole frame to width x height without keeping its shape. The scaler in *sws is reused
// while sizes and format stay the same and is replaced otherwise, so the caller must keep the
// pointer and free it at the end.
static int convert_picture(const AVFrame *f, SwsContext **sws, uint8_t *argb, int width, int height,
                           int stride) {
  *sws = sws_getCachedContext(*sws, f->width, f->height, (AVPixelFormat)f->format, width, height,
                              AV_PIX_FMT_ARGB, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!*sws) return 0;
  // Packed ARGB has a single plane, so only the first pointer and stride are used.
  uint8_t *dst[4] = {argb, nullptr, nullptr, nullptr};
  int dstStride[4] = {stride, 0, 0, 0};
  sws_scale(*sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  return 1;
}

int MEDIA_movieReadPicture(MEDIA_MovieReader *r, int index, uint8_t *argb, int width, int height,
                           int stride) {
  if (!r || !argb || width <= 0 || height <= 0 || stride < width * 4) return 0;
  if (!reader_seek_picture(r, index)) return 0;
  if (!convert_picture(r->held, &r->sws, argb, width, height, stride)) {
    fprintf(stderr, "reader: cannot convert picture %d of %s\n", index, r->path.c_str());
    return 0;
  }
  return 1;
}

MEDIA_Picture *MEDIA_movieTakePicture(MEDIA_MovieReader *r, int index) {
  if (!reader_seek_picture(r, index)) return nullptr;
  MEDIA_Picture *p = new MEDIA_Picture();
  // The clone shares the pixel buffers but holds its own reference, so the picture outlives the
  // reader's next read and even its closing.
  p->frame = av_frame_clone(r->held);
  if (!p->frame) {
    delete p;
    return nullptr;
  }
  return p;
}

int MEDIA_pictureWidth(const MEDIA_Picture *p) { return p ? p->frame->width : 0; }
int MEDIA_pictureHeight(const MEDIA_Picture *p) { return p ? p->frame->height : 0; }

// Scales the rectangle x, y, w, h, in the picture's own pixels, to fill width x height. The
// converter is created on first use and handed back through the pointer, also when the conversion
// then fails; the caller frees it.
int MEDIA_convertPicture(const MEDIA_Picture *p, MEDIA_PictureConverter **converter, int x, int y,
                         int w, int h, uint8_t *argb, int width, int height, int stride) {
  if (!p || !converter || !argb || width <= 0 || height <= 0 || stride < width * 4) return 0;
  const AVFrame *f = p->frame;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > f->width || y + h > f->height) return 0;
  if (!*converter) *converter = new MEDIA_PictureConverter();
  AVFrame *part = nullptr;
  if (x != 0 || y != 0 || w != f->width || h != f->height) {
    // Cropping changes the frame's pointers and size, so it is done on a second reference and p
    // stays whole for later calls.
    part = av_frame_clone(f);
    if (!part) return 0;
    part->crop_left = (size_t)x;
    part->crop_top = (size_t)y;
    // Counted from the right edge: width 1920 with x 100 and w 800 leaves 1020 to cut.
    part->crop_right = (size_t)(f->width - x - w);
    part->crop_bottom = (size_t)(f->height - y - h);
    // Subsampled chroma may move the edge by a pixel; the shape stays.
    if (av_frame_apply_cropping(part, AV_FRAME_CROP_UNALIGNED) < 0) {
      av_frame_free(&part);
      return 0;
    }
  }
  const int ok = convert_picture(part ? part : f, &(*converter)->sws, argb, width, height, stride);
  av_frame_free(&part);
  if (!ok) fprintf(stderr, "reader: cannot convert a picture\n");
  return ok;
}

void MEDIA_freePicture(MEDIA_Picture *p) {
  if (!p) return;
  // Gives up this picture's reference only; buffers that others still refer to remain.
  av_frame_free(&p->frame);
  delete p;
}

void MEDIA_freePictureConverter(MEDIA_PictureConverter *c) {
  if (!c) return;
  sws_freeContext(c->sws);
  delete c;
}

int MEDIA_movieExtractSound(MEDIA_MovieReader *r, int k, const char *destPath) {
  if (!r || !destPath || k < 0 || k >= r->soundTracks) return 0;
  MEDIA_Audio a;
  // Opens the file a second time, so the reader's place in the video is not disturbed. The zeros
  // keep the source's rate and channels.
  if (!read_audio_stream(r->path.c_str(), k, 0, 0, &a, false)) return 0;
  int ok = MEDIA_writeSoundMovie(destPath, a.samples, a.frames, a.rate, a.channels);
  MEDIA_freeAudio(&a);
  return ok;
}

} // extern "C"
