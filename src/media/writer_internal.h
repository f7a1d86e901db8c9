// Pieces the writers share: the output file (a temporary file beside the destination, renamed
// over it when complete) and the audio encoder fed with interleaved float. Private to src/media.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <string>
#include <vector>

extern const AVRational kMediaMs; // 1/1000: movie time

// The temporary name of dest: ".NAME.partPID" in dest's folder, so the final rename stays on
// one disk.
std::string media_temp_path(const std::string &dest);

// Creates path as a new file (mode 0644, read and write) without following a link: whatever already stands
// under that name (a link, a stale file) is removed first, never opened. The descriptor or -1.
int media_create_new_file(const std::string &path);

// Moves tmp over dest, replacing a link at dest rather than writing through it.
bool media_put_in_place(const std::string &tmp, const std::string &dest, const char *tag);

// The muxer never opens a file by name: it writes the temporary file through an I/O context
// on the descriptor made for it, and a muxer that reads its own output back (faststart) gets
// a reader on the same descriptor.
struct MediaOutput {
  AVFormatContext *fmt = nullptr;
  std::string tmp;
  int fd = -1;                  // the temporary file
  bool created = false;         // tmp is ours to remove
  bool headerWritten = false;

  ~MediaOutput();
  // Makes the muxer for format ("mov", "mp4", "webm", "gif") writing to dest's temporary file.
  bool open(const char *format, const std::string &dest, const char *tag);
  // Creates the temporary file and writes the header (faststart for the QuickTime family,
  // and the muxer options given).
  bool begin(const char *tag, AVDictionary **muxerOptions = nullptr);
  // Writes the trailer, closes and renames over dest.
  bool finish(const std::string &dest, const char *tag);
};

// An audio encoder fed with interleaved float at its own rate; codec "aac" or "libopus".
struct MediaAudioEncoder {
  AVCodecContext *enc = nullptr;
  AVStream *st = nullptr;
  AVFrame *frame = nullptr;
  AVPacket *pkt = nullptr;
  int channels = 0;
  int64_t pts = 0;         // samples sent
  std::vector<float> fifo; // interleaved, not yet sent

  ~MediaAudioEncoder();
  bool open(AVFormatContext *fmt, const char *codecName, int rate, int ch, int bitrate,
            const char *tag);
  bool drain(AVFormatContext *fmt);
  bool send(AVFormatContext *fmt, const float *in, int n);
  // Queues samples and sends every whole encoder frame.
  bool write(AVFormatContext *fmt, const float *in, int64_t n);
  bool flush(AVFormatContext *fmt);
};
