// Export settings as "key=value" text, so the preset shipped with the program can be read
// and edited by people as well as by the exporter.
#include "media/export_preset.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Cuts a value to size - 1 characters if need be and ends it with a NUL, so dst can be read as a C
// string.
static void copy_field(char *dst, size_t size, const std::string &v) {
  snprintf(dst, size, "%s", v.c_str());
}

// Dropping '\r' as well as blanks lets files with CRLF line ends parse like any other. A string of
// nothing but these characters gives an empty one.
static std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

static bool parse_int(const std::string &v, long lo, long hi, int32_t *out) {
  // strtol would turn an empty value into 0 without complaint, so "crf=" has to be refused here.
  if (v.empty()) return false;
  errno = 0;
  char *end = nullptr;
  // The whole value must be a number: "20x" leaves end on the 'x' and fails. errno catches numbers
  // too large for a long, and *out is written only on success.
  long n = strtol(v.c_str(), &end, 10);
  if (errno || *end || n < lo || n > hi) return false;
  *out = (int32_t)n;
  return true;
}

// Short names only: they reach the encoder as option values.
static bool parse_word(const std::string &v, size_t size, char *dst, bool allowEmpty) {
  // size counts the closing NUL, so a 16-byte field takes at most 15 characters. Longer words are
  // refused rather than cut, since a shortened option would name something else.
  if (v.size() >= size || (!allowEmpty && v.empty())) return false;
  for (char c : v)
    if (!(isalnum((unsigned char)c) || c == '_' || c == '-')) return false;
  copy_field(dst, size, v);
  return true;
}

extern "C" {

void MEDIA_defaultExportPreset(MEDIA_ExportPreset *p) {
  if (!p) return;
  // Zeroing gives the fields not set below their meaning too: no tune, quality mode instead of a
  // bitrate, the encoder's own key-frame interval, the track's size and automatic threads.
  memset(p, 0, sizeof *p);
  copy_field(p->container, sizeof p->container, "mov");
  copy_field(p->videoCodec, sizeof p->videoCodec, "h264");
  copy_field(p->preset, sizeof p->preset, "medium");
  p->crf = 20;
  copy_field(p->audioCodec, sizeof p->audioCodec, "aac");
  p->audioBitrate = 192000;
  p->audioRate = 48000;
  p->audioChannels = 2;
  p->rate = 24;
}

int MEDIA_parseExportPreset(const char *text, int32_t length, MEDIA_ExportPreset *preset) {
  if (!preset) return 0;
  // Values gather in a local copy and reach *preset only after the last line has passed, so a bad
  // line halfway leaves no mixture behind.
  MEDIA_ExportPreset p;
  MEDIA_defaultExportPreset(&p);
  MEDIA_defaultExportPreset(preset);
  if (!text || length < 0) {
    fprintf(stderr, "preset: no text\n");
    return 0;
  }
  std::string all(text, (size_t)length);
  size_t pos = 0;
  int lineNo = 0;
  // A last line without a newline still counts: pos moves to size + 1 only after it was handled.
  // Text that ends in a newline yields one more, empty line, which is skipped.
  while (pos <= all.size()) {
    size_t nl = all.find('\n', pos);
    std::string line = trim(all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    pos = nl == std::string::npos ? all.size() + 1 : nl + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    // The first '=' divides the line, so a value may hold further ones. Blanks around either part
    // are dropped.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      fprintf(stderr, "preset: line %d is not key=value\n", lineNo);
      return 0;
    }
    std::string k = trim(line.substr(0, eq)), v = trim(line.substr(eq + 1));
    // Stays true for a key that no branch knows. A key given twice keeps its last value.
    bool ok = true;
    if (k == "container")
      ok = (v == "mov" || v == "mp4" || v == "webm" || v == "gif" || v == "png") && parse_word(v, sizeof p.container, p.container, false);
    else if (k == "video_codec")
      ok = (v == "h264" || v == "vp9") && parse_word(v, sizeof p.videoCodec, p.videoCodec, false);
    else if (k == "preset")
      ok = parse_word(v, sizeof p.preset, p.preset, false);
    else if (k == "tune")
      ok = parse_word(v, sizeof p.tune, p.tune, true);
    else if (k == "crf")
      ok = parse_int(v, 0, 51, &p.crf);
    else if (k == "video_bitrate")
      ok = parse_int(v, 0, 200000000, &p.videoBitrate);
    else if (k == "gop")
      ok = parse_int(v, 0, 10000, &p.gop);
    else if (k == "audio_codec")
      ok = (v == "aac" || v == "opus") && parse_word(v, sizeof p.audioCodec, p.audioCodec, false);
    else if (k == "audio_bitrate")
      ok = parse_int(v, 8000, 1000000, &p.audioBitrate);
    else if (k == "audio_rate")
      ok = parse_int(v, 8000, 96000, &p.audioRate);
    else if (k == "audio_channels")
      ok = parse_int(v, 1, 2, &p.audioChannels);
    else if (k == "width")
      ok = parse_int(v, 0, 8192, &p.width);
    else if (k == "height")
      ok = parse_int(v, 0, 8192, &p.height);
    else if (k == "threads")
      ok = parse_int(v, 0, 64, &p.threads);
    else if (k == "rate")
      ok = parse_int(v, 1, 120, &p.rate);
    // Other keys belong to newer versions of the file.
    if (!ok) {
      fprintf(stderr, "preset: bad value on line %d\n", lineNo);
      return 0;
    }
  }
  *preset = p;
  return 1;
}

// The defaults go in before the file is opened, so the caller has a usable preset even when this
// returns 0.
int MEDIA_loadExportPreset(const char *path, MEDIA_ExportPreset *preset) {
  if (preset) MEDIA_defaultExportPreset(preset);
  FILE *f = path ? fopen(path, "rb") : nullptr;
  if (!f) {
    fprintf(stderr, "preset: cannot open %s\n", path ? path : "(null)");
    return 0;
  }
  // Reading stops once 65536 bytes or more are held, which keeps the length well inside the
  // int32_t that the parser takes.
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536) text.append(buf, n);
  fclose(f);
  return MEDIA_parseExportPreset(text.data(), (int32_t)text.size(), preset);
}

} // extern "C"
