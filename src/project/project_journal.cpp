// The snapshot journal: what was added to an open project since its last save, one line per
// frame or sound track, appended to <name>.dax-journal and synced in the background. Up to
// an autosave's interval of captured frames would otherwise live only in memory.
//
// A line is tab-separated fields ending in a checksum, so a line cut short by a crash (or
// any damage) is recognised and ignored:
//   F  position visibleTime timestamp clip_id chromaEnable c0:c1:c2 r0:..:r5 file orig history chromaImg  #hash
//   A  backgroundFlag startTime duration volume frontOffset backOffset file  #hash
// Names are percent-escaped below 0x21 and for '%'.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "project/project.h"
#include "project/project_files.h"
#include "project/project_internal.h"
#include "project/undo.h"

using namespace tavproject;

namespace {

// 32-bit FNV-1a over the raw bytes, with the multiplication wrapping at 32 bits. Going through
// unsigned char keeps bytes above 0x7F from being sign-extended. Journals on disk carry this hash,
// so changing it makes their lines fail checked_fields.
uint32_t fnv1a(const std::string &s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Keeps tabs and newlines out of the name so that split_tabs and the line reader cannot break
// inside it: "a b%" becomes "a%20b%25". The unsigned pointer matters, because as signed char the
// bytes of a UTF-8 name could be negative and pass the <= 0x20 test.
std::string escape(const char *name) {
  std::string out;
  for (const unsigned char *p = (const unsigned char *)name; *p; ++p) {
    if (*p <= 0x20 || *p == '%') {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", *p);
      out += hex;
    } else {
      out += (char)*p;
    }
  }
  return out;
}

// Inverse of escape. A '%' without two hex digits after it is kept as it stands.
std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && isxdigit((unsigned char)s[i + 1]) &&
        isxdigit((unsigned char)s[i + 2])) {
      // Just the two digits are cut out, so digits that follow stay text: "%2012" gives a space
      // and then "12".
      out += (char)strtol(s.substr(i + 1, 2).c_str(), nullptr, 16);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string journal_path_name(const TAVProject *p) { return std::string(p->name) + ".dax-journal"; }

// Common end of journalFrame and journalTrack. The hash covers the body without the tab before
// '#', which is the same span checked_fields hashes again. The file is opened at the first line
// and journalFd kept for later ones; if opening fails, the next call tries again.
void append_line(TAVProject *p, std::string body) {
  if (!p->journaling || p->readOnly) return;
  char sum[16];
  snprintf(sum, sizeof sum, "\t#%08x\n", fnv1a(body));
  body += sum;
  if (p->journalFd < 0) {
    p->journalFd = TAVProjectFile_openAppend(p->path, journal_path_name(p).c_str());
    if (p->journalFd < 0) {
      fprintf(stderr, "project: cannot keep a journal in %s\n", p->path);
      return;
    }
  }
  // One write per line: O_APPEND keeps lines whole and in order.
  ssize_t n = write(p->journalFd, body.data(), body.size());
  if (n != (ssize_t)body.size()) {
    fprintf(stderr, "project: journal write failed: %s\n", strerror(errno));
    return;
  }
  // The background sync gets its own descriptor, so closeJournal may close journalFd while a sync
  // is still pending.
  int copy = dup(p->journalFd);
  if (copy >= 0) TAVFile_syncInBackground(copy, p->path);
}

// Empty fields are kept: "a\t\tb" gives three, and a trailing tab gives an empty last one. The
// exact field counts in replay_frame and replay_track depend on this, since optional names may be
// empty.
std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

// The line's fields without the checksum; empty when the checksum does not match.
std::vector<std::string> checked_fields(const std::string &line) {
  // Searched from the end because a name beginning with '#' also puts "\t#" into the body. The 10
  // is tab, '#' and eight hex digits; the newline is already gone by now.
  size_t hash = line.rfind("\t#");
  if (hash == std::string::npos || line.size() != hash + 10) return {};
  std::string body = line.substr(0, hash);
  char want[16];
  snprintf(want, sizeof want, "%08x", fnv1a(body));
  if (line.compare(hash + 2, 8, want) != 0) return {};
  return split_tabs(body);
}

// Accepts a whole decimal field within lo..hi. Empty text, trailing characters ("12x") and
// overflow are refused, and *out is left untouched then.
bool to_long(const std::string &s, long long lo, long long hi, long long *out) {
  if (s.empty()) return false;
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Reads count numbers separated by ':'. Missing or unreadable ones become 0, as do NaN and values
// at or beyond a million either way: "0.5:1" with count 3 gives 0.5, 1, 0. Text that is no number
// stops the advance, so what follows it is 0 too. Expects the C locale set by the caller.
void to_floats(const std::string &s, float *out, int count) {
  const char *p = s.c_str();
  for (int i = 0; i < count; ++i) {
    char *end = nullptr;
    double v = strtod(p, &end);
    out[i] = (end != p && v > -1e6 && v < 1e6) ? (float)v : 0.0f;
    p = *end == ':' ? end + 1 : end;
  }
}

bool has_frame_named(const TAVProject *p, const char *name) {
  for (TAVFrame *f = p->firstClip ? p->firstClip->firstFrame : nullptr; f; f = f->next)
    if (!strcmp(f->fileName, name)) return true;
  return false;
}

bool has_track_named(const TAVProject *p, const char *name) {
  for (TAVTrack *t = p->movie ? p->movie->firstTrack : nullptr; t; t = t->next)
    if (!strcmp(t->fileName, name)) return true;
  return false;
}

bool clip_exists(const TAVProject *p, int32_t id) {
  for (TAVClip *c = p->firstClip; c; c = c->next)
    if (c->id == id) return true;
  return false;
}

// Adds one F line back, or returns false and changes nothing. The fields are the letter and eleven
// values. The ranges in the checks are what make the narrowing casts below lossless.
bool replay_frame(TAVProject *p, const std::vector<std::string> &f) {
  long long pos, vt, ts, clip, chroma;
  if (f.size() != 12 || !to_long(f[1], -1, INT32_MAX, &pos) || !to_long(f[2], 0, 1000, &vt) ||
      !to_long(f[3], INT64_MIN / 2, INT64_MAX / 2, &ts) || !to_long(f[4], 0, INT32_MAX, &clip) ||
      !to_long(f[5], 0, 1, &chroma))
    return false;
  std::string file = unescape(f[8]), orig = unescape(f[9]), history = unescape(f[10]),
              chromaImg = unescape(f[11]);
  if (!TAV_isPlainFileName(file.c_str()) || file.size() >= TAV_NAME_LEN) return false;
  if (has_frame_named(p, file.c_str())) return false;  // already saved
  if (TAVUndo_wasRemoved(p, ("Images/" + file).c_str())) return false;  // deleted or undone since
  if (!TAVProjectFile_exists(p->path, ("Images/" + file).c_str())) return false;
  // A secondary name that is not a plain file name is passed on as empty rather than costing the
  // whole frame. The pointer returned belongs to the string given, so those strings must outlive
  // the append call.
  auto plain = [](const std::string &s) { return TAV_isPlainFileName(s.c_str()) ? s.c_str() : ""; };
  float color[3], range[6];
  to_floats(f[6], color, 3);
  to_floats(f[7], range, 6);
  int32_t frames = p->firstClip ? p->firstClip->frameCount : 0;
  // Skipped lines can leave the clip shorter than when the line was written, so the position is
  // held to the last frame: 9 in a clip of 5 frames becomes 4, and in an empty clip it becomes -1.
  int32_t position = pos > frames - 1 ? frames - 1 : (int32_t)pos;
  TAVProject_appendFrame(p, (int32_t)vt, (int64_t)ts, file.c_str(), plain(orig), plain(history),
                         (int32_t)chroma, color, range, plain(chromaImg),
                         clip_exists(p, (int32_t)clip) ? (int32_t)clip : 0, position, nullptr);
  p->imageCount += 1;
  return true;
}

// The counterpart for A lines: the letter and seven values. Volume is limited to 32767 so that it
// fits the int16_t it is cast to.
bool replay_track(TAVProject *p, const std::vector<std::string> &f) {
  long long bg, start, dur, vol, front, back;
  const long long kMax = INT32_MAX;
  if (f.size() != 8 || !to_long(f[1], 0, 1, &bg) || !to_long(f[2], 0, kMax, &start) ||
      !to_long(f[3], 0, kMax, &dur) || !to_long(f[4], 0, 32767, &vol) ||
      !to_long(f[5], 0, kMax, &front) || !to_long(f[6], 0, kMax, &back))
    return false;
  std::string file = unescape(f[7]);
  if (!TAV_isPlainFileName(file.c_str()) || file.size() >= TAV_NAME_LEN) return false;
  if (has_track_named(p, file.c_str())) return false;
  if (TAVUndo_wasRemoved(p, ("Audio/" + file).c_str())) return false;
  if (!TAVProjectFile_exists(p->path, ("Audio/" + file).c_str())) return false;
  TAVProject_appendAudioTrack(p, file.c_str(), (int32_t)bg, (float)start, (float)dur, (int16_t)vol,
                              (float)front, (float)back);
  return true;
}

} // namespace

namespace tavproject {

// The C locale keeps the decimal point a '.', as to_floats expects, and nine significant digits
// bring each finite float back exactly. Such a number takes at most 15 characters, so six with
// their colons need 95 of range's 192 bytes. Field order must match the indexes in replay_frame.
void journalFrame(TAVProject *p, const TAVFrame *f, int32_t position) {
  if (!p->journaling) return;
  CNumericLocale cLocale;
  char head[160], color[96], range[192];
  snprintf(head, sizeof head, "F\t%d\t%d\t%lld\t%d\t%d", position, f->visibleTime,
           (long long)f->timestamp, f->clip_id, f->chromaEnable ? 1 : 0);
  snprintf(color, sizeof color, "%.9g:%.9g:%.9g", f->chromaColor[0], f->chromaColor[1],
           f->chromaColor[2]);
  snprintf(range, sizeof range, "%.9g:%.9g:%.9g:%.9g:%.9g:%.9g", f->chromaRange[0],
           f->chromaRange[1], f->chromaRange[2], f->chromaRange[3], f->chromaRange[4],
           f->chromaRange[5]);
  append_line(p, std::string(head) + "\t" + color + "\t" + range + "\t" + escape(f->fileName) +
                     "\t" + escape(f->origFileName) + "\t" + escape(f->drawHistoryFile) + "\t" +
                     escape(f->chromaImgName));
}

// These fields are all printed as integers, so no locale switch is needed here. Their order must
// match replay_track.
void journalTrack(TAVProject *p, const TAVTrack *t) {
  if (!p->journaling) return;
  char head[160];
  snprintf(head, sizeof head, "A\t%d\t%d\t%d\t%d\t%d\t%d", t->backgroundFlag ? 1 : 0, t->startTime,
           t->duration, (int)t->volume, t->frontOffset, t->backOffset);
  append_line(p, std::string(head) + "\t" + escape(t->fileName));
}

// May be called repeatedly. Resetting to -1 stops a second close of the same number and lets
// append_line open the journal again.
void closeJournal(TAVProject *p) {
  if (p->journalFd >= 0) close(p->journalFd);
  p->journalFd = -1;
}

} // namespace tavproject

extern "C" {

// Switching off closes the descriptor but leaves the journal file on disk. A read-only project
// stays off whatever is asked.
void TAVProject_setJournaling(TAVProject *project, int on) {
  if (!project) return;
  project->journaling = (on && !project->readOnly) ? 1 : 0;
  if (!project->journaling) closeJournal(project);
}

// Returns how many entries were added. Lines are applied in file order, because each frame
// position counts on the insertions before it. TAVDocument_openProject calls this after
// TAVUndo_enable, so that wasRemoved can answer, and before it turns journaling on.
int TAVProject_replayJournal(TAVProject *project) {
  if (!project || !project->firstClip) return 0;
  FILE *f = TAVProjectFile_fopenRead(project->path, journal_path_name(project).c_str());
  if (!f) return 0;
  CNumericLocale cLocale;
  // Replayed entries are in the journal already.
  int wasJournaling = project->journaling;
  project->journaling = 0;
  int added = 0;
  std::string line;
  char buf[4096];
  while (fgets(buf, sizeof buf, f)) {
    line += buf;
    if (line.empty() || line.back() != '\n') {
      // At the end of the file the text is taken without its newline; the checksum then decides
      // whether it was complete.
      if (!feof(f)) continue;  // a longer line: read on
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::string> fields = checked_fields(line);
    line.clear();
    if (fields.empty()) continue;
    // A line starting with another letter is passed over even when its checksum matches.
    if (fields[0] == "F" ? replay_frame(project, fields)
                         : fields[0] == "A" && replay_track(project, fields))
      ++added;
  }
  fclose(f);
  project->journaling = wasJournaling;
  // The project file does not hold these entries yet, so the project counts as changed.
  if (added) project->modified = 1;
  return added;
}

// Closed before the file is removed; otherwise later lines would go on into the deleted file
// through the old descriptor.
void TAVProject_removeJournal(TAVProject *project) {
  if (!project) return;
  closeJournal(project);
  if (!project->readOnly) TAVProjectFile_remove(project->path, journal_path_name(project).c_str());
}

} // extern "C"
