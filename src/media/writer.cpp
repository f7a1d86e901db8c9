// Writing movie files: the pieces every writer shares (the temporary output file, the
// audio encoder), one-track sound movies and recordings. The export of a whole movie is in
// movie_export.cpp.
#include "media/media_internal.h"
#include "media/media_log.h"
#include "media/writer.h"
#include "media/writer_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const AVRational kMediaMs = {1, 1000};

std::string media_temp_path(const std::string &path) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".part" + std::to_string((long)getpid());
}

int media_create_new_file(const std::string &path) {
  // Read and write: a muxer may read its own output back.
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path.c_str(), flags, 0644);
  // A name already taken (a link planted there, what a crashed run left) is removed, so
  // the new file is ours alone; unlink removes a link itself and refuses a folder.
  if (fd < 0 && errno == EEXIST && unlink(path.c_str()) == 0) fd = open(path.c_str(), flags, 0644);
  return fd;
}

bool media_put_in_place(const std::string &tmp, const std::string &dest, const char *tag) {
  if (rename(tmp.c_str(), dest.c_str()) != 0) {
    fprintf(stderr, "%s: cannot write %s: %s\n", tag, dest.c_str(), strerror(errno));
    return false;
  }
  return true;
}

namespace {

// One I/O context's view of the temporary file: its own position on the shared descriptor.
struct FdStream {
  int fd;
  int64_t pos;
};

int fd_write(void *opaque, uint8_t *buf, int size) {
  FdStream *s = (FdStream *)opaque;
  int done = 0;
  while (done < size) {
    ssize_t n = pwrite(s->fd, buf + done, (size_t)(size - done), (off_t)s->pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
    done += (int)n;
    s->pos += n;
  }
  return done;
}

int fd_read(void *opaque, uint8_t *buf, int size) {
  FdStream *s = (FdStream *)opaque;
  ssize_t n;
  do n = pread(s->fd, buf, (size_t)size, (off_t)s->pos);
  while (n < 0 && errno == EINTR);
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  s->pos += n;
  return (int)n;
}

int64_t fd_seek(void *opaque, int64_t offset, int whence) {
  FdStream *s = (FdStream *)opaque;
  struct stat st;
  if ((whence & AVSEEK_SIZE) || (whence & ~AVSEEK_FORCE) == SEEK_END) {
    if (fstat(s->fd, &st) != 0) return AVERROR(errno);
    if (whence & AVSEEK_SIZE) return st.st_size;
    offset += st.st_size;
  } else if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) {
    offset += s->pos;
  } else if ((whence & ~AVSEEK_FORCE) != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  s->pos = offset;
  return offset;
}

AVIOContext *fd_context(int fd, bool write) {
  const int size = 1 << 16;
  unsigned char *buffer = (unsigned char *)av_malloc(size);
  FdStream *stream = new FdStream{fd, 0};
  AVIOContext *pb = buffer ? avio_alloc_context(buffer, size, write ? 1 : 0, stream,
                                                write ? nullptr : fd_read,
                                                write ? fd_write : nullptr, fd_seek)
                           : nullptr;
  if (!pb) {
    av_free(buffer);
    delete stream;
  }
  return pb;
}

// Flushes (a writer) and frees a context made by fd_context; the descriptor stays open.
int fd_context_free(AVIOContext **pb) {
  if (!*pb) return 0;
  if ((*pb)->write_flag) avio_flush(*pb);
  int error = (*pb)->error;
  delete (FdStream *)(*pb)->opaque;
  av_freep(&(*pb)->buffer);
  avio_context_free(pb);
  return error;
}

// What a muxer may open beside its own output: only that output again, to read it back.
int output_io_open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags,
                   AVDictionary **) {
  const MediaOutput *out = (const MediaOutput *)s->opaque;
  if ((flags & AVIO_FLAG_WRITE) || !out || out->fd < 0 || !url || out->tmp != url)
    return AVERROR(EPERM);
  *pb = fd_context(out->fd, false);
  return *pb ? 0 : AVERROR(ENOMEM);
}

int output_io_close(AVFormatContext *, AVIOContext *pb) { return fd_context_free(&pb); }

} // namespace

MediaOutput::~MediaOutput() {
  if (fmt) {
    fd_context_free(&fmt->pb);
    avformat_free_context(fmt);
  }
  if (fd >= 0) close(fd);
  if (created) unlink(tmp.c_str());
}

bool MediaOutput::open(const char *format, const std::string &dest, const char *tag) {
  tmp = media_temp_path(dest);
  if (avformat_alloc_output_context2(&fmt, nullptr, format, tmp.c_str()) < 0 || !fmt) {
    fprintf(stderr, "%s: no %s writer\n", tag, format);
    return false;
  }
  fmt->opaque = this;
  fmt->io_open = output_io_open;
  fmt->io_close2 = output_io_close;
  return true;
}

bool MediaOutput::begin(const char *tag, AVDictionary **muxerOptions) {
  fd = media_create_new_file(tmp);
  if (fd < 0) {
    fprintf(stderr, "%s: cannot create %s: %s\n", tag, tmp.c_str(), strerror(errno));
    return false;
  }
  created = true;
  fmt->pb = fd_context(fd, true);
  if (!fmt->pb) {
    fprintf(stderr, "%s: out of memory\n", tag);
    return false;
  }
  AVDictionary *opts = nullptr;
  if (muxerOptions) av_dict_copy(&opts, *muxerOptions, 0);
  // The movie header goes before the media data, so the file plays while it downloads.
  if (!strcmp(fmt->oformat->name, "mov") || !strcmp(fmt->oformat->name, "mp4"))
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

bool MediaOutput::finish(const std::string &dest, const char *tag) {
  const bool written = av_write_trailer(fmt) >= 0 && fd_context_free(&fmt->pb) >= 0;
  const int closed = close(fd);
  fd = -1;
  if (!written || closed != 0) {
    fprintf(stderr, "%s: cannot finish %s\n", tag, tmp.c_str());
    return false;
  }
  if (!media_put_in_place(tmp, dest, tag)) return false;
  created = false;
  return true;
}

MediaAudioEncoder::~MediaAudioEncoder() {
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
}

bool MediaAudioEncoder::open(AVFormatContext *fmt, const char *codecName, int rate, int ch,
                             int bitrate, const char *tag) {
  const AVCodec *codec = avcodec_find_encoder_by_name(codecName);
  if (!codec) {
    fprintf(stderr, "%s: no %s encoder\n", tag, codecName);
    return false;
  }
  st = avformat_new_stream(fmt, nullptr);
  enc = avcodec_alloc_context3(codec);
  if (!st || !enc) return false;
  channels = ch;
  // Planar float where the encoder takes it (AAC), else interleaved float (libopus).
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  if (codec->sample_fmts) {
    bool planar = false, packed = false;
    for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
      planar = planar || *f == AV_SAMPLE_FMT_FLTP;
      packed = packed || *f == AV_SAMPLE_FMT_FLT;
    }
    if (!planar && packed) enc->sample_fmt = AV_SAMPLE_FMT_FLT;
  }
  enc->sample_rate = rate;
  av_channel_layout_default(&enc->ch_layout, ch);
  enc->bit_rate = bitrate;
  enc->time_base = AVRational{1, rate};
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc, codec, nullptr) < 0 ||
      avcodec_parameters_from_context(st->codecpar, enc) < 0) {
    fprintf(stderr, "%s: cannot start the %s encoder\n", tag, codecName);
    return false;
  }
  st->time_base = enc->time_base;
  frame = av_frame_alloc();
  pkt = av_packet_alloc();
  return frame && pkt;
}

bool MediaAudioEncoder::drain(AVFormatContext *fmt) {
  while (avcodec_receive_packet(enc, pkt) == 0) {
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
  return true;
}

bool MediaAudioEncoder::send(AVFormatContext *fmt, const float *in, int n) {
  av_frame_unref(frame);
  frame->nb_samples = n;
  frame->format = enc->sample_fmt;
  frame->sample_rate = enc->sample_rate;
  av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
  if (av_frame_get_buffer(frame, 0) < 0) return false;
  if (enc->sample_fmt == AV_SAMPLE_FMT_FLT) {
    memcpy(frame->data[0], in, sizeof(float) * (size_t)n * channels);
  } else {
    for (int c = 0; c < channels; ++c) {
      float *d = (float *)frame->data[c];
      for (int i = 0; i < n; ++i) d[i] = in[i * channels + c];
    }
  }
  frame->pts = pts;
  pts += n;
  if (avcodec_send_frame(enc, frame) < 0) return false;
  return drain(fmt);
}

bool MediaAudioEncoder::write(AVFormatContext *fmt, const float *in, int64_t n) {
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

bool MediaAudioEncoder::flush(AVFormatContext *fmt) {
  if (!fifo.empty() && !send(fmt, fifo.data(), (int)(fifo.size() / channels))) return false;
  fifo.clear();
  avcodec_send_frame(enc, nullptr);
  return drain(fmt);
}

extern "C" {

int MEDIA_writeSoundMovie(const char *path, const float *samples, int64_t frames, int32_t rate,
                          int32_t channels) {
  const char *tag = "sound";
  if (!path || !samples || frames <= 0 || rate <= 0 || channels <= 0 || channels > 8) {
    fprintf(stderr, "sound: nothing to write\n");
    return 0;
  }
  MEDIA_ensureLogging();
  MediaOutput out;
  if (!out.open("mov", path, tag)) return 0;
  MediaAudioEncoder aenc;
  const int bitrate = channels == 1 ? 128000 : 192000;
  if (!aenc.open(out.fmt, "aac", rate, channels, bitrate, tag)) return 0;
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
  int fd = -1;              // the recording, created by the writer
};

// Frees the muxer and closes the file; false when what was still buffered could not be
// written out.
static bool free_sound_writer(MEDIA_SoundWriter *w) {
  bool ok = true;
  av_packet_free(&w->pkt);
  if (w->fmt) {
    if (fd_context_free(&w->fmt->pb) < 0) ok = false;
    avformat_free_context(w->fmt);
    w->fmt = nullptr;
  }
  if (w->fd >= 0 && close(w->fd) != 0) ok = false;
  delete w;
  return ok;
}

// A recording that could not start leaves no file behind.
static void drop_sound_writer(MEDIA_SoundWriter *w) {
  const bool created = w->fd >= 0;
  const std::string path = w->path;
  free_sound_writer(w);
  if (created) unlink(path.c_str());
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
  // The muxer never opens a file by name: the recording is created here without following
  // a link planted under its name, and written through an I/O context on that descriptor.
  w->fmt->io_open = output_io_open;
  w->fmt->io_close2 = output_io_close;
  w->fd = media_create_new_file(path);
  if (w->fd < 0) {
    fprintf(stderr, "sound: cannot create %s: %s\n", path, strerror(errno));
    free_sound_writer(w);
    return nullptr;
  }
  if (!(w->fmt->pb = fd_context(w->fd, true))) {
    fprintf(stderr, "sound: out of memory\n");
    drop_sound_writer(w);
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
    drop_sound_writer(w);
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
  const std::string path = w->path;
  bool ok = w->ok && av_write_trailer(w->fmt) >= 0;
  if (!free_sound_writer(w)) ok = false;
  if (!ok) fprintf(stderr, "sound: cannot finish %s\n", path.c_str());
  return ok ? 1 : 0;
}

} // extern "C"
