// The project's undo history (see undo.h). A kept model holds its frame values in chunks of
// a fixed length, shared between states wherever none of a chunk's frames changed, so a step
// costs the chunks it touched and a pointer per chunk, not the project's length. Restoring
// one relinks fresh records from the values and lays the video track's edit list out again
// from them (a frame's picture for its time, or empty time), which needs no picture read.
#include "project/undo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "media/movie.h"
#include "project/project_files.h"
#include "project/project_internal.h"
#include "settings/Platform.h"

namespace {

const char kRemovedList[] = "Data/removed-files.txt";

// A frame as a state keeps it: the record's bytes after its links, each of its four names
// cut to its own length (see pack), so a kept frame costs a few hundred bytes.
using FrameValue = std::shared_ptr<const std::string>;

// Frames per chunk of a frame list: a step that touches one frame copies this many pointers
// and the list of chunks.
constexpr size_t kChunk = 64;
using Chunk = std::vector<FrameValue>;
using ChunkPtr = std::shared_ptr<const Chunk>;

// Frame values in root list order, kChunk to a chunk (the last may hold fewer).
struct FrameList {
  std::vector<ChunkPtr> chunks;
  size_t size = 0;
  const FrameValue &at(size_t i) const { return (*chunks[i / kChunk])[i % kChunk]; }
  bool operator==(const FrameList &o) const { return size == o.size && chunks == o.chunks; }
};

struct State {
  FrameList frames;
  std::vector<TAVClip> clips;      // links cleared
  std::vector<TAVTrack> tracks;    // links, resources and selection cleared
  int32_t runtime = 0, imageCount = 0, audioCount = 0;
  size_t bytes = 0;                // what this state added to memory
};
using StatePtr = std::shared_ptr<const State>;

struct FileVersion {
  std::string rel;
  bool present = false;
  std::vector<uint8_t> bytes;
};

struct Step {
  std::string name;
  StatePtr before, after;
  std::vector<FileVersion> filesBefore, filesAfter;
  int32_t selection[2][2] = {{0, 0}, {0, 0}};  // (start, range) before and after
  int noted = 0;                               // selections noted so far
  size_t bytes = 0;
};

} // namespace

struct TAVUndoHistory {
  std::string workspace;
  std::vector<Step> done, undone;
  std::vector<bool> levels;              // open steps, innermost last; true = a gesture
  Step pending;                          // the outermost open step
  bool pendingAdds = false;              // it only adds frames (TAVUndo_beginAdding)
  std::vector<const TAVFrame *> seenRecords;  // the live records, in list order, at the last
  std::shared_ptr<const State> seenValues;    // capture or restore, and their values then
  StatePtr last;                         // the state captured or restored last
  size_t bytes = 0, limit = 0;
  std::map<std::string, bool> listed;    // names in the removed list -> removed (true) or back
  int32_t restored[2] = {0, 0};          // selection the last undo or redo gave back
  int hasRestored = 0;
};

namespace {

size_t default_limit() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  size_t total = (pages > 0 && size > 0) ? (size_t)pages * (size_t)size : 0;
  size_t limit = total / 8;
  return limit < ((size_t)64 << 20) ? ((size_t)64 << 20) : limit;
}

void clear_tail(char *s) {
  size_t n = strnlen(s, TAV_NAME_LEN);
  if (n < TAV_NAME_LEN) memset(s + n, 0, TAV_NAME_LEN - n);
}

// The record's names, in layout order; everything between them is kept byte for byte.
const size_t kNameFields[] = {offsetof(TAVFrame, fileName), offsetof(TAVFrame, origFileName),
                              offsetof(TAVFrame, drawHistoryFile), offsetof(TAVFrame, chromaImgName)};
static_assert(offsetof(TAVFrame, fileName) < offsetof(TAVFrame, origFileName) &&
                  offsetof(TAVFrame, origFileName) < offsetof(TAVFrame, drawHistoryFile) &&
                  offsetof(TAVFrame, drawHistoryFile) < offsetof(TAVFrame, chromaImgName),
              "the names are listed in layout order");

// Walks a record after its links: raw(offset, length) for each stretch between names and
// name(offset) for each name.
template <class Raw, class Name>
void for_each_part(Raw raw, Name name) {
  size_t at = offsetof(TAVFrame, QTMediaTime);
  for (size_t field : kNameFields) {
    raw(at, field - at);
    name(field);
    at = field + TAV_NAME_LEN;
  }
  raw(at, sizeof(TAVFrame) - at);
}

// A record's value: the stretches as they are, each name up to its end and a NUL.
std::string pack(const TAVFrame *f) {
  const char *b = (const char *)f;
  std::string v;
  for_each_part([&](size_t at, size_t len) { v.append(b + at, len); },
                [&](size_t at) {
                  v.append(b + at, strnlen(b + at, TAV_NAME_LEN - 1));
                  v.push_back('\0');
                });
  v.shrink_to_fit();
  return v;
}

// A record made from a value: bytes past a name's end are zero.
void unpack(const std::string &v, TAVFrame *f) {
  memset(f, 0, sizeof *f);
  char *b = (char *)f;
  const char *in = v.data();
  for_each_part([&](size_t at, size_t len) { memcpy(b + at, in, len), in += len; },
                [&](size_t at) {
                  size_t n = strlen(in);
                  memcpy(b + at, in, n);
                  in += n + 1;
                });
}

// The record holds the value: the same stretches, the same names (bytes past a name's end
// are not looked at).
bool same_frame(const std::string &v, const TAVFrame *live) {
  const char *b = (const char *)live, *in = v.data();
  bool same = true;
  for_each_part([&](size_t at, size_t len) { same = same && !memcmp(b + at, in, len), in += len; },
                [&](size_t at) {
                  size_t n = strlen(in);
                  same = same && !memcmp(b + at, in, n + 1);
                  in += n + 1;
                });
  return same;
}

TAVClip clip_value(const TAVClip *c) {
  TAVClip v = *c;
  v.prev = v.next = nullptr;
  v.firstFrame = v.lastFrame = nullptr;
  clear_tail(v.name);
  return v;
}

TAVTrack track_value(const TAVTrack *t) {
  TAVTrack v;
  memset(&v, 0, sizeof v);
  memcpy(v.fileName, t->fileName, sizeof v.fileName);
  clear_tail(v.fileName);
  v.trackID = t->trackID;
  v.startTime = t->startTime;
  v.duration = t->duration;
  v.backgroundFlag = t->backgroundFlag;
  v.volume = t->volume;
  v.frontOffset = t->frontOffset;
  v.backOffset = t->backOffset;
  return v;
}

// Kept records compare byte for byte: their links and unused name tails are zero.
template <class Record>
bool same_records(const std::vector<Record> &a, const std::vector<Record> &b) {
  return a.size() == b.size() && (a.empty() || !memcmp(a.data(), b.data(), a.size() * sizeof(Record)));
}

// Same frames, groups, tracks and counters. The edit list follows from the frames.
bool same_model(const State &a, const State &b) {
  return a.frames == b.frames && same_records(a.clips, b.clips) && same_records(a.tracks, b.tracks) &&
         a.runtime == b.runtime && a.imageCount == b.imageCount && a.audioCount == b.audioCount;
}

TAVMovieTrack *video_track(TAVProject *p) { return p->movie ? p->movie->videoTrack : nullptr; }

// For a step that only adds frames: how many of the list's first frames are, by that
// promise, the records and values of the last capture. The list's ends and length show where
// frames came in: the records after them are matched by address from the end. Rounded down to
// a whole chunk, and the last chunk is always read again. 0 when the list does not look like
// the last one with frames put in (it is then read whole).
size_t unchanged_prefix(const TAVProject *p, const TAVUndoHistory *h) {
  const TAVClip *root = p->firstClip;
  const std::vector<const TAVFrame *> &seen = h->seenRecords;
  const size_t old = seen.size();
  if (!root || !h->seenValues || old == 0 || root->frameCount < 0) return 0;
  const size_t n = (size_t)root->frameCount;
  if (n < old || root->firstFrame != seen.front()) return 0;
  size_t kept = old;  // frames before the first one put in
  if (n > old) {
    size_t after = 0;   // frames after the last one put in
    const TAVFrame *f = root->lastFrame;
    while (after < old && f && f == seen[old - 1 - after]) f = f->prev, ++after;
    for (size_t k = 0; k < n - old && f; ++k) f = f->prev;  // the frames put in
    kept = old - after;
    if (f != (kept ? seen[kept - 1] : nullptr)) return 0;
  } else if (root->lastFrame != seen.back()) {
    return 0;
  }
  if (kept > old - 1) kept = old - 1;
  return kept / kChunk * kChunk;
}

// A chunk that holds the same values as one of the last capture is that chunk again, so
// states share it and a comparison of states compares chunk addresses.
ChunkPtr seal(Chunk &&values, const FrameList *old, size_t index, size_t &bytes) {
  if (old && index < old->chunks.size() && *old->chunks[index] == values) return old->chunks[index];
  if (values.size() < kChunk) values.shrink_to_fit();  // the list's end: copied again as it grows
  bytes += values.capacity() * sizeof(FrameValue) + sizeof(Chunk) + 32;
  return std::make_shared<const Chunk>(std::move(values));
}

// The model as it is now. from: the frames before it are known to be as at the last capture
// (a chunk boundary); only the rest of the list is read.
StatePtr capture(TAVProject *p, TAVUndoHistory *h, size_t from) {
  auto s = std::make_shared<State>();
  const FrameList *old = h->seenValues ? &h->seenValues->frames : nullptr;
  if (!old) from = 0;
  // The records from there on at the last capture; most keep their place from one capture
  // to the next, and those that moved are found through a map made only when one is met.
  std::vector<const TAVFrame *> before(h->seenRecords.begin() + (long)from, h->seenRecords.end());
  h->seenRecords.resize(from);
  std::unordered_map<const TAVFrame *, size_t> moved;
  FrameList &list = s->frames;
  if (old) list.chunks.assign(old->chunks.begin(), old->chunks.begin() + (long)(from / kChunk));
  list.size = from;
  Chunk chunk;
  chunk.reserve(kChunk);
  TAVFrame *f = from ? h->seenRecords[from - 1]->next : (p->firstClip ? p->firstClip->firstFrame : nullptr);
  for (size_t i = from; f; f = f->next, ++i) {
    const FrameValue *known = nullptr;
    if (old && i - from < before.size() && before[i - from] == f) {
      known = &old->at(i);
    } else if (old) {
      if (moved.empty())
        for (size_t k = 0; k < before.size(); ++k) moved[before[k]] = k + from;
      auto it = moved.find(f);
      if (it != moved.end()) known = &old->at(it->second);
    }
    FrameValue value;
    if (known && same_frame(**known, f)) {
      value = *known;
    } else {
      value = std::make_shared<const std::string>(pack(f));
      s->bytes += value->capacity() + sizeof(std::string) + 32;
    }
    h->seenRecords.push_back(f);
    chunk.push_back(std::move(value));
    list.size += 1;
    if (chunk.size() == kChunk) {
      list.chunks.push_back(seal(std::move(chunk), old, list.chunks.size(), s->bytes));
      chunk = Chunk();
      chunk.reserve(kChunk);
    }
  }
  if (!chunk.empty()) list.chunks.push_back(seal(std::move(chunk), old, list.chunks.size(), s->bytes));
  h->seenValues = s;
  for (TAVClip *c = p->firstClip; c; c = c->next) s->clips.push_back(clip_value(c));
  for (TAVTrack *t = p->movie ? p->movie->firstTrack : nullptr; t; t = t->next)
    s->tracks.push_back(track_value(t));
  s->runtime = p->runtime;
  s->imageCount = p->imageCount;
  s->audioCount = p->audioCount;
  // Nothing changed since the last capture or restore: that state serves again.
  if (h->last && same_model(*h->last, *s)) return h->last;
  s->bytes += list.chunks.capacity() * sizeof(ChunkPtr) + s->clips.size() * sizeof(TAVClip) +
              s->tracks.size() * sizeof(TAVTrack) + sizeof(State);
  h->last = s;
  return s;
}

// ---- files ----

bool read_version(TAVProject *p, const std::string &rel, FileVersion &v) {
  v.rel = rel;
  v.present = false;
  v.bytes.clear();
  int64_t size = 0;
  int fd = TAVProjectFile_openRead(p->path, rel.c_str(), &size);
  if (fd < 0) return true;
  v.bytes.resize((size_t)size);
  size_t got = 0;
  while (got < v.bytes.size()) {
    ssize_t n = read(fd, v.bytes.data() + got, v.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  v.bytes.resize(got);
  v.present = true;
  return true;
}

void put_version(TAVProject *p, const FileVersion &v) {
  if (v.present) {
    if (TAVProjectFile_replace(p->path, v.rel.c_str(), v.bytes.data(), v.bytes.size(), TAV_REPLACE_SYNC) != 0)
      fprintf(stderr, "undo: cannot write %s/%s\n", p->path, v.rel.c_str());
  } else if (TAVProjectFile_remove(p->path, v.rel.c_str()) != 0) {
    // A file that did not exist before the step: its contents stay with the step for redo.
    fprintf(stderr, "undo: cannot remove %s/%s\n", p->path, v.rel.c_str());
  }
}

void add_names(const TAVFrame &f, std::set<std::string> &out) {
  if (f.fileName[0]) out.insert(std::string("Images/") + f.fileName);
  if (f.origFileName[0]) out.insert(std::string("Images/") + f.origFileName);
  if (f.drawHistoryFile[0]) out.insert(std::string("Data/h_") + f.drawHistoryFile);
}

void add_names(const TAVTrack &t, std::set<std::string> &out) {
  if (t.fileName[0]) out.insert(std::string("Audio/") + t.fileName);
}

// Every file name the model uses.
std::set<std::string> model_names(const TAVProject *p) {
  std::set<std::string> names;
  for (TAVFrame *f = p->firstClip ? p->firstClip->firstFrame : nullptr; f; f = f->next) add_names(*f, names);
  for (TAVTrack *t = p->movie ? p->movie->firstTrack : nullptr; t; t = t->next) add_names(*t, names);
  return names;
}

void append_list(TAVProject *p, TAVUndoHistory *h, const std::set<std::string> &names, bool removed) {
  std::string lines;
  for (const std::string &n : names) {
    auto it = h->listed.find(n);
    // A name comes back ("+") only once it was listed as removed.
    if (removed ? (it != h->listed.end() && it->second) : (it == h->listed.end() || !it->second)) continue;
    h->listed[n] = removed;
    lines += (removed ? "-\t" : "+\t") + n + "\n";
  }
  if (lines.empty() || p->readOnly) return;
  int fd = TAVProjectFile_openAppend(p->path, kRemovedList);
  if (fd < 0) {
    fprintf(stderr, "undo: cannot list removed files in %s\n", p->path);
    return;
  }
  if (write(fd, lines.data(), lines.size()) != (ssize_t)lines.size())
    fprintf(stderr, "undo: cannot list removed files in %s\n", p->path);
  fsync(fd);
  close(fd);
}

// Lists the files the model stops using going from one state to the other, and those it
// takes up again. Only frames whose value changed are looked at.
// A value is in one list position of a state, so the values of a chunk both states share are
// in both, and only the chunks one of them has alone are looked at.
std::vector<const std::string *> values_alone(const FrameList &list, const FrameList &other) {
  std::unordered_set<const Chunk *> shared;
  for (const ChunkPtr &c : other.chunks) shared.insert(c.get());
  std::vector<const std::string *> values;
  for (const ChunkPtr &c : list.chunks)
    if (!shared.count(c.get()))
      for (const FrameValue &v : *c) values.push_back(v.get());
  return values;
}

void note_transition(TAVProject *p, TAVUndoHistory *h, const State &from, const State &to) {
  const std::vector<const std::string *> fromAlone = values_alone(from.frames, to.frames);
  const std::vector<const std::string *> toAlone = values_alone(to.frames, from.frames);
  const std::unordered_set<const std::string *> inTo(toAlone.begin(), toAlone.end());
  const std::unordered_set<const std::string *> inFrom(fromAlone.begin(), fromAlone.end());
  std::set<std::string> gone, back;
  TAVFrame record;
  for (const std::string *v : fromAlone)
    if (!inTo.count(v)) unpack(*v, &record), add_names(record, gone);
  for (const std::string *v : toAlone)
    if (!inFrom.count(v)) unpack(*v, &record), add_names(record, back);
  for (const TAVTrack &t : from.tracks) add_names(t, gone);
  for (const TAVTrack &t : to.tracks) add_names(t, back);
  std::set<std::string> removed, returned;
  for (const std::string &n : gone)
    if (!back.count(n)) removed.insert(n);
  for (const std::string &n : back)
    if (!gone.count(n)) returned.insert(n);
  append_list(p, h, removed, true);
  append_list(p, h, returned, false);
}

// ---- restoring ----

void free_frames(TAVProject *p) {
  for (TAVFrame *f = p->firstClip ? p->firstClip->firstFrame : nullptr; f;) {
    TAVFrame *next = f->next;
    free(f);
    f = next;
  }
}

// Gives a track record its movie track again: the untrimmed edit list kept for re-trims and
// the waveform for drawing, as when its sound was first added.
void attach_sound(TAVProject *p, TAVTrack *t) {
  TAVMovie *movie = p->movie ? p->movie->movie : nullptr;
  TAVMovieTrack *mt = (movie && t->trackID) ? TAVMovie_findTrack(movie, (uint32_t)t->trackID) : nullptr;
  if (!mt) return;
  TAVMovieTrack_setEnabled(mt, 1);
  int32_t length = TAVMovieTrack_duration(mt);
  if (length > 0) TAVMovieTrack_deleteSegment(mt, 0, length);
  TAVMovieTrack_insertMediaSpan(mt, 0, 0, TAVMovieTrack_mediaDuration(mt));
  t->editState = TAVMovieTrack_saveEditState(mt);
  int32_t len = 0, rate = 0;
  const uint8_t *wave = TAVMovieTrack_waveform(mt, &len, &rate);
  if (wave && len > 0 && (t->waveform = (uint8_t *)malloc((size_t)len))) {
    memcpy(t->waveform, wave, (size_t)len);
    t->waveformLength = len;
  }
}

// A removed track's sound stays in the movie, silent, so that undo can bring it back.
void detach_sound(TAVProject *p, TAVTrack *t) {
  TAVMovie *movie = p->movie ? p->movie->movie : nullptr;
  if (movie && t->trackID)
    TAVMovieTrack_setEnabled(TAVMovie_findTrack(movie, (uint32_t)t->trackID), 0);
  free(t->waveform);
  TAVEditState_dispose(t->editState);
  free(t);
}

void restore_tracks(TAVProject *p, const std::vector<TAVTrack> &values) {
  TAVProjectMovie *pm = p->movie;
  if (!pm) return;
  std::vector<TAVTrack *> live;
  for (TAVTrack *t = pm->firstTrack; t; t = t->next) live.push_back(t);
  pm->firstTrack = pm->lastTrack = nullptr;
  for (const TAVTrack &v : values) {
    TAVTrack *t = nullptr;
    for (TAVTrack *&l : live) {
      if (l && v.trackID && l->trackID == v.trackID) {
        t = l;
        l = nullptr;
        break;
      }
    }
    if (!t) {
      if (!(t = (TAVTrack *)calloc(1, sizeof(TAVTrack)))) continue;
      t->trackID = v.trackID;
      attach_sound(p, t);
    }
    memcpy(t->fileName, v.fileName, sizeof t->fileName);
    t->startTime = v.startTime;
    t->duration = v.duration;
    t->backgroundFlag = v.backgroundFlag;
    t->volume = v.volume;
    t->frontOffset = v.frontOffset;
    t->backOffset = v.backOffset;
    t->selected = 0;
    t->next = nullptr;
    t->prev = pm->lastTrack;
    if (pm->lastTrack) pm->lastTrack->next = t; else pm->firstTrack = t;
    pm->lastTrack = t;
    TAVProject_updateTrackPlacement(p, t);
    if (pm->movie && t->trackID)
      TAVMovieTrack_setVolume(TAVMovie_findTrack(pm->movie, (uint32_t)t->trackID), t->volume);
  }
  for (TAVTrack *l : live)
    if (l) detach_sound(p, l);
}

void restore(TAVProject *p, TAVUndoHistory *h, const StatePtr &s) {
  free_frames(p);
  for (TAVClip *c = p->firstClip; c;) {
    TAVClip *next = c->next;
    free(c);
    c = next;
  }
  p->firstClip = p->lastClip = p->currentClip = nullptr;
  p->clipCount = 0;
  for (const TAVClip &v : s->clips) {
    TAVClip *c = (TAVClip *)malloc(sizeof(TAVClip));
    if (!c) continue;
    *c = v;
    c->prev = p->lastClip;
    if (p->lastClip) p->lastClip->next = c; else p->firstClip = c;
    p->lastClip = c;
    p->clipCount += 1;
  }
  p->currentClip = p->firstClip;
  h->seenRecords.clear();
  h->seenValues = s;
  if (TAVClip *root = p->firstClip) {
    TAVFrame *prev = nullptr;
    h->seenRecords.reserve(s->frames.size);
    for (const ChunkPtr &chunk : s->frames.chunks) {
      for (const FrameValue &v : *chunk) {
        TAVFrame *f = (TAVFrame *)malloc(sizeof(TAVFrame));
        if (!f) continue;
        unpack(*v, f);
        f->prev = prev;
        if (prev) prev->next = f; else root->firstFrame = f;
        prev = f;
        h->seenRecords.push_back(f);
      }
    }
    root->lastFrame = prev;
    SetClipsByMemberID(p);
  }
  // The video track shows each frame for its time: its picture, or empty time without one.
  if (TAVMovieTrack *vt = video_track(p)) {
    std::vector<MEDIA_Segment> edits;
    edits.reserve(s->frames.size);
    int32_t t = 0;
    for (const TAVFrame *f = p->firstClip ? p->firstClip->firstFrame : nullptr; f; f = f->next) {
      if (f->visibleTime <= 0) continue;
      edits.push_back(MEDIA_Segment{t, f->QTMediaTime >= 0 ? f->QTMediaTime : -1, f->visibleTime});
      t += f->visibleTime;
    }
    TAVMovieTrack_setEdits(vt, edits.data(), (int)edits.size());
  }
  restore_tracks(p, s->tracks);
  p->runtime = s->runtime;
  p->imageCount = s->imageCount;
  p->audioCount = s->audioCount;
  p->modified = 1;
  h->last = s;
}

void put_files(TAVProject *p, const std::vector<FileVersion> &files) {
  for (const FileVersion &v : files) put_version(p, v);
  if (files.empty()) return;
  // The movie reads a rewritten picture again.
  for (TAVFrame *f = p->firstClip ? p->firstClip->firstFrame : nullptr; f; f = f->next)
    for (const FileVersion &v : files)
      if (v.rel == std::string("Images/") + f->fileName) TAVProject_frameImageChanged(p, f);
}

size_t files_bytes(const std::vector<FileVersion> &files) {
  size_t n = 0;
  for (const FileVersion &v : files) n += v.bytes.size() + v.rel.size() + sizeof v;
  return n;
}

void drop_oldest_beyond_limit(TAVUndoHistory *h) {
  size_t erase = 0;
  while (erase + 1 < h->done.size() && h->bytes > h->limit) h->bytes -= h->done[erase++].bytes;
  if (erase) h->done.erase(h->done.begin(), h->done.begin() + (long)erase);
}

void begin_level(TAVProject *p, const char *name, bool gesture, bool adds) {
  TAVUndoHistory *h = p ? p->undo : nullptr;
  if (!h) return;
  if (h->levels.empty()) {
    h->pending = Step();
    h->pending.name = name ? name : "";
    h->pendingAdds = adds;
    h->pending.before = capture(p, h, adds ? unchanged_prefix(p, h) : 0);
  }
  h->levels.push_back(gesture);
}

void end_level(TAVProject *p) {
  TAVUndoHistory *h = p ? p->undo : nullptr;
  if (!h || h->levels.empty()) return;
  h->levels.pop_back();
  if (!h->levels.empty()) return;
  Step step = std::move(h->pending);
  h->pending = Step();
  step.after = capture(p, h, h->pendingAdds ? unchanged_prefix(p, h) : 0);
  h->pendingAdds = false;
  for (FileVersion &before : step.filesBefore) {
    FileVersion after;
    read_version(p, before.rel, after);
    step.filesAfter.push_back(std::move(after));
  }
  bool filesChanged = false;
  for (size_t i = 0; i < step.filesBefore.size(); ++i)
    if (step.filesBefore[i].present != step.filesAfter[i].present ||
        step.filesBefore[i].bytes != step.filesAfter[i].bytes)
      filesChanged = true;
  if (!filesChanged) step.filesBefore.clear(), step.filesAfter.clear();
  if (same_model(*step.before, *step.after) && !filesChanged) return;
  note_transition(p, h, *step.before, *step.after);
  step.bytes = sizeof(Step) + step.name.size() + files_bytes(step.filesBefore) + files_bytes(step.filesAfter) +
               (step.after != step.before ? step.after->bytes : 0) +
               (h->done.empty() || h->done.back().after != step.before ? step.before->bytes : 0);
  for (const Step &s : h->undone) h->bytes -= s.bytes;
  h->undone.clear();
  h->bytes += step.bytes;
  h->done.push_back(std::move(step));
  drop_oldest_beyond_limit(h);
}

// Moves path to the desktop trash (or the fallback trash beside the workspace).
bool trash(TAVUndoHistory *h, const std::string &path) {
  if (access(path.c_str(), F_OK) != 0) return true;
  bool ok = h && !h->workspace.empty() ? Platform::CopyFileToTrash(path, h->workspace)
                                       : Platform::CopyFileToTrash(path);
  if (!ok) fprintf(stderr, "undo: cannot move %s to the trash\n", path.c_str());
  return ok;
}

std::map<std::string, bool> read_list(const TAVProject *p) {
  std::map<std::string, bool> listed;
  FILE *f = TAVProjectFile_fopenRead(p->path, kRemovedList);
  if (!f) return listed;
  char line[1200];
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    if (n < 3 || line[n - 1] != '\n' || (line[0] != '-' && line[0] != '+') || line[1] != '\t') continue;
    line[n - 1] = '\0';
    std::string rel = line + 2;
    // Only the kinds of file the list is for, inside the project's own folders.
    size_t slash = rel.find('/');
    if (slash == std::string::npos || !TAV_isPlainFileName(rel.c_str() + slash + 1)) continue;
    std::string folder = rel.substr(0, slash);
    if (folder != "Images" && folder != "Data" && folder != "Audio") continue;
    listed[rel] = line[0] == '-';
  }
  fclose(f);
  return listed;
}

// Whether the project file on disk names the file (a quoted attribute value).
bool file_mentions(const std::string &text, const std::string &rel) {
  std::string name = rel.substr(rel.find('/') + 1);
  if (rel.compare(0, 7, "Data/h_") == 0) name = rel.substr(7);
  return text.find("\"" + name + "\"") != std::string::npos;
}

std::string project_file_text(TAVProject *p) {
  FileVersion file;
  read_version(p, std::string(p->name) + ".dax", file);
  return std::string(file.bytes.begin(), file.bytes.end());
}

// Trashes the listed files that neither the model nor the project file uses; the list goes
// once every one of them is dealt with.
int trash_unused(TAVProject *p, TAVUndoHistory *h, const std::map<std::string, bool> &listed) {
  if (listed.empty() || p->readOnly) return 0;
  std::set<std::string> used = model_names(p);
  std::string text = project_file_text(p);
  int moved = 0;
  bool all = true;
  for (const auto &entry : listed) {
    const std::string &rel = entry.first;
    if (used.count(rel) || file_mentions(text, rel)) continue;
    std::string path = std::string(p->path) + "/" + rel;
    if (access(path.c_str(), F_OK) != 0) continue;
    if (trash(h, path)) ++moved;
    else all = false;
  }
  if (all) TAVProjectFile_remove(p->path, kRemovedList);
  return moved;
}

const Step *top(const std::vector<Step> &v) { return v.empty() ? nullptr : &v.back(); }

void give_back_selection(TAVUndoHistory *h, const Step &step, int after) {
  h->hasRestored = step.noted > after ? 1 : 0;
  h->restored[0] = step.selection[after][0];
  h->restored[1] = step.selection[after][1];
}

// Undo (forward 0: the step's model before it) or redo (1: after it). What changed outside
// any step since the step was made or last moved is given up with it.
int move_step(TAVProject *project, int forward) {
  TAVUndoHistory *h = project ? project->undo : nullptr;
  std::vector<Step> *from = h ? (forward ? &h->undone : &h->done) : nullptr;
  if (!h || from->empty() || !h->levels.empty()) return 0;
  Step step = std::move(from->back());
  from->pop_back();
  StatePtr now = capture(project, h, 0);
  const StatePtr &target = forward ? step.after : step.before;
  put_files(project, forward ? step.filesAfter : step.filesBefore);
  restore(project, h, target);
  note_transition(project, h, *now, *target);
  give_back_selection(h, step, forward);
  (forward ? h->done : h->undone).push_back(std::move(step));
  return 1;
}

} // namespace

extern "C" {

void TAVUndo_enable(TAVProject *project, const char *workspace) {
  if (!project || project->undo || project->readOnly) return;
  TAVUndoHistory *h = new TAVUndoHistory();
  h->workspace = workspace ? workspace : "";
  h->limit = default_limit();
  h->listed = read_list(project);
  project->undo = h;
}

int TAVUndo_keepsRemoved(const TAVProject *project) { return project && project->undo; }

void TAVUndo_begin(TAVProject *project, const char *name) { begin_level(project, name, false, false); }
void TAVUndo_beginAdding(TAVProject *project, const char *name) { begin_level(project, name, false, true); }
void TAVUndo_end(TAVProject *project) { end_level(project); }

void TAVUndo_beginGesture(TAVProject *project, const char *name) {
  TAVUndoHistory *h = project ? project->undo : nullptr;
  if (!h) return;
  for (bool g : h->levels)
    if (g) return;
  begin_level(project, name, true, false);
}

void TAVUndo_endGesture(TAVProject *project) {
  TAVUndoHistory *h = project ? project->undo : nullptr;
  if (h && !h->levels.empty() && h->levels.back()) end_level(project);
}

void TAVUndo_watchFile(TAVProject *project, const char *relPath) {
  TAVUndoHistory *h = project ? project->undo : nullptr;
  if (!h || h->levels.empty() || !relPath || !*relPath) return;
  for (const FileVersion &v : h->pending.filesBefore)
    if (v.rel == relPath) return;
  FileVersion v;
  read_version(project, relPath, v);
  h->pending.filesBefore.push_back(std::move(v));
}

int TAVUndo_stepOpen(const TAVProject *project) {
  return project && project->undo && !project->undo->levels.empty();
}

void TAVUndo_noteSelection(TAVProject *project, int32_t start, int32_t range) {
  TAVUndoHistory *h = project ? project->undo : nullptr;
  if (!h || h->levels.empty()) return;
  Step &s = h->pending;
  int which = s.noted == 0 ? 0 : 1;
  s.selection[which][0] = start;
  s.selection[which][1] = range;
  s.noted = which + 1;
}

int TAVUndo_restoredSelection(const TAVProject *project, int32_t *start, int32_t *range) {
  const TAVUndoHistory *h = project ? project->undo : nullptr;
  if (!h || !h->hasRestored) return 0;
  *start = h->restored[0];
  *range = h->restored[1];
  return 1;
}

int TAVUndo_canUndo(const TAVProject *project) { return project && project->undo && !project->undo->done.empty(); }
int TAVUndo_canRedo(const TAVProject *project) { return project && project->undo && !project->undo->undone.empty(); }

const char *TAVUndo_undoName(const TAVProject *project) {
  const Step *s = project && project->undo ? top(project->undo->done) : nullptr;
  return s ? s->name.c_str() : nullptr;
}

const char *TAVUndo_redoName(const TAVProject *project) {
  const Step *s = project && project->undo ? top(project->undo->undone) : nullptr;
  return s ? s->name.c_str() : nullptr;
}

int TAVUndo_undo(TAVProject *project) { return move_step(project, 0); }
int TAVUndo_redo(TAVProject *project) { return move_step(project, 1); }

size_t TAVUndo_memoryUsed(const TAVProject *project) { return project && project->undo ? project->undo->bytes : 0; }

void TAVUndo_setMemoryLimit(TAVProject *project, size_t bytes) {
  if (!project || !project->undo) return;
  project->undo->limit = bytes;
  drop_oldest_beyond_limit(project->undo);
}

int TAVUndo_stepCount(const TAVProject *project) {
  return project && project->undo ? (int)project->undo->done.size() : 0;
}

int TAVUndo_wasRemoved(const TAVProject *project, const char *relPath) {
  if (!project || !project->undo || !relPath) return 0;
  auto it = project->undo->listed.find(relPath);
  return it != project->undo->listed.end() && it->second;
}

int TAVUndo_recoverRemoved(TAVProject *project, const char *workspace) {
  if (!project || project->readOnly) return 0;
  std::map<std::string, bool> listed = read_list(project);
  // Only what was still removed when that session stopped.
  for (auto it = listed.begin(); it != listed.end();) it = it->second ? std::next(it) : listed.erase(it);
  TAVUndoHistory temp;
  temp.workspace = workspace ? workspace : "";
  int moved = trash_unused(project, &temp, listed);
  if (listed.empty()) TAVProjectFile_remove(project->path, kRemovedList);
  if (project->undo) project->undo->listed = read_list(project);
  return moved;
}

void TAVUndo_destroy(TAVProject *project) {
  TAVUndoHistory *h = project ? project->undo : nullptr;
  if (!h) return;
  std::map<std::string, bool> listed = read_list(project);
  for (const auto &entry : h->listed) listed[entry.first] = entry.second;
  trash_unused(project, h, listed);
  project->undo = nullptr;
  delete h;
}

} // extern "C"
