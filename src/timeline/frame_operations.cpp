// Edits of the frame list on the timeline selection: duplicate, delete, re-time, reverse,
// group and ungroup. Each keeps the project movie's video track laid out like the list and
// leaves selection, current frame and the strip's window somewhere sensible. Removed
// files go to the trash; nothing here ever unlinks a file.

#include "timeline/frame_operations.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "frameedit/draw.h"
#include "gui/gui.h"
#include "project/project_files.h"
#include "project/undo.h"
#include "settings/Platform.h"
#include "capture/snapshot.h"
#include "timeline/timeline.h"
#include "timeline/timeline_internal.h"
#include "project/undo_document.h"

// Takes a full path and follows links, so a dangling link counts as missing. Names relative to the
// project go through project_file_exists instead.
static bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Copies within the project's own folders, never through a link (see project_files.h).
static bool copy_file(TAVProject *project, const std::string &fromRel, const std::string &toRel) {
  // The copy reports success as 0, turned here into true.
  return TAVProjectFile_copy(project->path, fromRel.c_str(), toRel.c_str()) == 0;
}
static bool project_file_exists(TAVProject *project, const std::string &rel) {
  return TAVProjectFile_exists(project->path, rel.c_str()) != 0;
}

static void refresh_onion_skin(TAVDocument *document) {
  UpdateOnionskin(document);
}

// Clears every frame's membership of group id and removes the group, so that no frame is
// left pointing at a group that no longer exists.
static void dissolve_group(TAVProject *project, int32_t id) {
  // 0 marks a frame in no group, so callers pass a frame's clip_id unchecked. When a caller walks
  // a selection, the first member met zeroes the others in the list, and they stop here.
  if (id == 0) return;
  // The whole list is walked, not just the selection, because members may lie outside it.
  // firstClip must exist.
  for (TAVFrame *f = project->firstClip->firstFrame; f; f = f->next)
    if (f->clip_id == id) f->clip_id = 0;
  TAVProject_deleteClip(project, id);
}

// Start of frame n in milliseconds: the sum of visibleTime over the frames before it. An n of 0 or
// less, or an empty list, gives 0; an n past the end gives the start of the last frame.
int GetFrameStartTime(TAVDocument *document, int n) {
  TAVClip *clip = tl::root(document);
  if (!clip || !clip->firstFrame || n <= 0) return 0;
  int count = clip->frameCount;
  if (n >= count) n = count - 1;
  if (n > count / 2) {
    // From the end: near the end of a long project this walks only the tail.
    TAVMovieTrack *track = tl::videoTrack(document);
    // Begins at the start of the last frame and takes off one frame at a time. With five frames of
    // 100 ms and n = 3: 500 - 100 = 400, then frame 3 comes off, leaving 300. The total comes from
    // the video track when there is one, so track and list must agree in length; ask for a start
    // time before changing either of them.
    int t = (track ? TAVMovieTrack_duration(track) : clip->runtime) - clip->lastFrame->visibleTime;
    TAVFrame *f = clip->lastFrame->prev;
    for (int i = count - 2; i >= n && f; --i, f = f->prev) t -= f->visibleTime;
    return t;
  }
  int t = 0;
  TAVFrame *f = clip->firstFrame;
  for (int i = 0; i < n && f; ++i, f = f->next) t += f->visibleTime;
  return t;
}

// Widens a one-frame selection to the unbroken run of neighbours in the same group. selectionStart
// must already be the index of frame, since it is only counted down from there: at 5, in a group
// covering 4 to 6, it becomes 4 with a range of 3. A null or ungrouped frame leaves a range of 1.
void TAVDocument_SelectClip(TAVDocument *document, TAVFrame *frame) {
  document->timeline.selectionRange = 1;
  if (!frame || frame->clip_id == 0) return;
  for (TAVFrame *f = frame->prev; f && f->clip_id == frame->clip_id; f = f->prev) {
    document->timeline.selectionStart--;
    document->timeline.selectionRange++;
  }
  for (TAVFrame *f = frame->next; f && f->clip_id == frame->clip_id; f = f->next)
    document->timeline.selectionRange++;
}

// Derives the selection's times from its frame indices, so it has to run again after a change to
// the selection or to a frame's length. Frames of 100, 200 and 300 ms with start 1 and range 2
// give a start of 100 and a duration of 500.
void TAVDocument_updateSelectionTimes(TAVDocument *document) {
  TAVClip *clip = tl::root(document);
  if (!clip || !clip->firstFrame) {
    document->timeline.selectionStartTime = 0;
    document->timeline.selectionDuration = 0;
    return;
  }
  double start = 0, duration = 0;
  TAVFrame *f = clip->firstFrame;
  int i = 0;
  for (; i < document->timeline.selectionStart && f; ++i, f = f->next) start += f->visibleTime;
  // Goes on from the frame where the first walk stopped; a selection reaching past the end counts
  // just the frames that exist.
  for (int k = 0; k < document->timeline.selectionRange && f; ++k, f = f->next)
    duration += f->visibleTime;
  document->timeline.selectionStartTime = (int)start;
  document->timeline.selectionDuration = (int)duration;
}

static void unselect_tracks(TAVDocument *document) {
  document->timeline.audioSelection = 0;
  if (!document->project || !document->project->movie) return;
  for (TAVTrack *t = document->project->movie->firstTrack; t; t = t->next) t->selected = 0;
}

void SelectAllFrames(TAVDocument *document) {
  if (!document->project) return;
  unselect_tracks(document);
  zoom(document, -1000);
  document->timeline.selectionStart = 0;
  document->timeline.selectionRange = tl::root(document) ? tl::root(document)->frameCount : 0;
  TAVDocument_updateSelectionTimes(document);
  TAVDocument_tick(document);
  TAVDocument_setCurrentTime(document, GetFrameStartTime(document, document->playback.currentFrameNumber));
}

// ---- duplicate ----

static void copy_frames(TAVDocument *document);

// The work sits in a function of its own so that its early returns still reach endStep. The other
// edits below are split the same way.
void TAVDocument_copyFrames(TAVDocument *document) {
  TAVDocument_beginStep(document, "Duplicate Frames");
  copy_frames(document);
  TAVDocument_endStep(document);
}

// Puts copies of the selected frames as one block behind the selection, in the same order, each
// with its own picture files, and then selects the block.
static void copy_frames(TAVDocument *document) {
  TAVProject *project = document->project;
  TAVClip *root = tl::root(document);
  if (!project || !root || !root->firstFrame) return;
  int s = document->timeline.selectionStart, k = document->timeline.selectionRange;
  TAVFrame *source = tl::frameAt(document, s);
  if (!source || k <= 0) return;
  const std::string images = "Images/", data = "Data/";

  int total = k;
  GetProgressIndicator(document, &total);
  // These two carry the current run of grouped sources from one round to the next, so that the
  // copies form new groups instead of joining the old ones.
  int32_t lastSourceGroup = 0, newGroup = 0;
  for (int i = 0; i < k && source; ++i) {
    int progress = i;
    SetProgressIndicator(document, &progress);
    // The source is read before the copy goes in: the copy lands after it in the list.
    TAVFrame *next = source->next;
    char base[TAV_NAME_LEN];
    TAVProjectFile_freeImageName(project->path, (long)time(nullptr), project->imageCount, base, sizeof base);
    std::string plain = base;
    std::string shown = plain;
    if (project_file_exists(project, images + source->origFileName)) {
      project->imageCount += 1;
      copy_file(project, images + source->origFileName, images + plain);
    }
    // A "ck_" picture is a file separate from the original, so it is copied too and the prefix
    // kept: a copy named b.jpg is shown as ck_b.jpg. Without it, the shown and original names of
    // the copy are the same.
    if (strstr(source->fileName, "ck_")) {
      shown = "ck_" + plain;
      if (project_file_exists(project, images + source->fileName))
        copy_file(project, images + source->fileName, images + shown);
    }
    int32_t group = 0;
    if (source->clip_id != 0) {
      // A new group starts whenever the source's group changes. Sources in groups 7, 7, 8 give
      // copies in A, A, B; an ungrouped frame in between also ends the run, so 7, 0, 7 gives A,
      // none, B.
      if (source->clip_id != lastSourceGroup || newGroup == 0) {
        TAVProject_addClip(project);
        newGroup = project->lastClip->id;
        project->currentClip = project->firstClip;
      }
      group = newGroup;
    }
    lastSourceGroup = source->clip_id;
    if (source->clip_id == 0) newGroup = 0;
    // The drawing history goes along under the name the copy's editor opens (the picture's
    // name with "slg" for "jpg"), so its strokes are there when the copy is painted on.
    char history[TAV_NAME_LEN], copiedHistory[TAV_NAME_LEN];
    // Stays empty when the source has no history file. The frame stores the name without the "h_"
    // that the file on disk carries; deleting adds the prefix again.
    std::string historyName;
    if (TAVDraw_historyName(source->origFileName, history, sizeof history) &&
        TAVDraw_historyName(plain.c_str(), copiedHistory, sizeof copiedHistory) &&
        project_file_exists(project, data + "h_" + history)) {
      copy_file(project, data + "h_" + history, data + "h_" + copiedHistory);
      historyName = copiedHistory;
    }
    // The position passed is the index the copy goes behind. With s = 2 and k = 3 the rounds pass
    // 4, 5 and 6, so the copies land at 5, 6 and 7 and the originals stay together.
    TAVProject_appendFrame(project, source->visibleTime, (int64_t)time(nullptr), shown.c_str(),
                           plain.c_str(), historyName.c_str(), source->chromaEnable, source->chromaColor,
                           source->chromaRange, source->chromaImgName, group, s + k - 1 + i, nullptr);
    source = next;
    // An active onion skin moves along with the copying; at the end of the list there is no next
    // frame, and it stays where it was.
    if (document->onionSkinning.currentFrame) {
      document->onionSkinning.currentFrame = source ? source : document->onionSkinning.currentFrame;
      refresh_onion_skin(document);
    }
  }
  ReleaseProgressIndicator(document);
  // The new groups so far exist only as ids on their frames; this finds their first and last
  // frames.
  SetClipsByMemberID(project);

  // selectionRange is left alone, since there are as many copies as originals.
  document->timeline.selectionStart = s + k;
  TAVDocument_updateSelectionTimes(document);
  // Rewound to frame 0 first, so that a step forward of s + k arrives at index s + k, the first
  // copy.
  document->playback.currentFrame = root->firstFrame;
  document->playback.currentFrameNumber = 0;
  FrameControl(document, 1, s + k);

  int runtime = project->runtime;
  int start = GetFrameStartTime(document, s + k);
  TAVFrame *shownFrame = tl::frameAt(document, s + k);
  int end = start + (shownFrame ? shownFrame->visibleTime : 0);
  // Scrolls only if the first copy lies outside the window. With a window of 0 to 5000, an end at
  // 6000, a runtime of 10000 and half visible, the range is 5000 and the left edge 1000, so the
  // copy ends at the right edge.
  if (end > document->timeline.visibleTimeStart + document->timeline.visibleTimeRange) {
    document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
    int left = end - document->timeline.visibleTimeRange;
    document->timeline.visibleTimeStart = left > 0 ? left : 0;
  } else if (start < document->timeline.visibleTimeStart) {
    document->timeline.visibleTimeStart = start;
  }
  project->modified = 1;
}

// ---- delete ----

static void trash_file(TAVDocument *document, const std::string &path) {
  // With an undo history the file stays until the project closes (see project/undo.h).
  if (TAVUndo_keepsRemoved(document->project)) return;
  if (file_exists(path)) {
    fprintf(stderr, "Path found: %s\n", path.c_str());
    if (!Platform::CopyFileToTrash(path, document->workspace))
      fprintf(stderr, "timeline: cannot move %s to the trash\n", path.c_str());
  } else {
    fprintf(stderr, "Path not found: %s\n", path.c_str());
  }
}

// Takes count frames out of the track, the list and the groups, and frees them. Each refusal comes
// before the first change, so a return of 0 means nothing was touched. The selection is left to
// the caller, and so is choosing a new current frame if the old one was freed.
int TAVDocument_deleteFrames(TAVDocument *document, int start, int count) {
  TAVProject *project = document->project;
  TAVClip *root = tl::root(document);
  if (!project || !root || !root->firstFrame || start < 0 || count <= 0) return 0;
  if (start + count > root->frameCount) return 0;
  TAVFrame *first = tl::frameAt(document, start);
  if (!first) return 0;
  TAVFrame *last = first;
  int d = first->visibleTime;
  for (int i = 1; i < count; ++i) {
    if (!last->next) return 0;
    last = last->next;
    d += last->visibleTime;
  }
  // Must be read while track and list are both still whole, because the start time may be counted
  // back from the track's end.
  int t = GetFrameStartTime(document, start);
  if (TAVMovieTrack *track = tl::videoTrack(document)) TAVMovieTrack_deleteSegment(track, t, d);

  if (first->prev) first->prev->next = last->next; else root->firstFrame = last->next;
  if (last->next) last->next->prev = first->prev; else root->lastFrame = first->prev;
  // Cuts the run off as a list of its own, so the loop below ends at its last frame. Removing B
  // and C from A B C D links A with D and leaves B C on their own.
  last->next = nullptr;
  root->frameCount -= count;
  root->runtime -= d;
  if (!root->firstFrame) root->lastFrame = nullptr;

  std::string images = std::string(project->path) + "/Images/";
  std::string data = std::string(project->path) + "/Data/";
  for (TAVFrame *f = first; f;) {
    TAVFrame *next = f->next;
    // Losing one member ends the whole group: the surviving members stay in the list, ungrouped.
    dissolve_group(project, f->clip_id);
    TAV_markThumbUnused(project, f);
    trash_file(document, images + f->origFileName);
    // Both names can mean the same file, as with a copied frame that has no "ck_" picture. The
    // second call then finds it gone and just logs that.
    trash_file(document, images + f->fileName);
    if (f->drawHistoryFile[0]) trash_file(document, data + "h_" + f->drawHistoryFile);
    // Pointers to the frame are cleared before it is freed. The caller sees the null and picks
    // another frame.
    if (document->onionSkinning.currentFrame == f) document->onionSkinning.currentFrame = nullptr;
    if (document->playback.currentFrame == f) document->playback.currentFrame = nullptr;
    TAV_timelineForgetFrame(f);
    free(f);
    project->imageCount -= 1;
    f = next;
  }
  project->currentClip = project->firstClip;
  if (TAVMovie *m = tl::movie(document)) {
    TAVMovie_task(m);
    project->runtime = TAVMovie_duration(m);
  } else {
    project->runtime -= d;
  }
  return 1;
}

static void delete_selection(TAVDocument *document);

void TAVDocument_deleteSelection(TAVDocument *document) {
  // The step's name is chosen before the work, which may set selectionRange to 0.
  TAVDocument_beginStep(document, document->timeline.selectionRange > 0 ? "Delete Frames" : "Delete Sound");
  delete_selection(document);
  TAVDocument_endStep(document);
}

static void delete_selection(TAVDocument *document) {
  TAVProject *project = document->project;
  if (!project) return;
  int s = document->timeline.selectionStart;
  project->modified = 1;
  TAVDocument_stopPlayback(document);
  if (project->movie) TAVProject_deleteAudioTracks(project, project->movie, nullptr);  // the desktop trash, like frames
  if (project->movie) project->runtime = tl::movie(document) ? TAVMovie_duration(tl::movie(document)) : project->runtime;

  if (document->timeline.selectionRange > 0 &&
      TAVDocument_deleteFrames(document, s, document->timeline.selectionRange)) {
    TAVClip *root = tl::root(document);
    if (!root->firstFrame) {
      document->playback.currentFrame = nullptr;
      document->playback.currentFrameNumber = 0;
      document->timeline.selectionStart = 0;
      document->timeline.selectionRange = 0;
      TAVDocument_updateSelectionTimes(document);
      TAVDocument_setCurrentTime(document, 0);
    } else {
      // The old current frame may have been freed, so the count starts again from the first frame.
      document->playback.currentFrame = root->firstFrame;
      document->playback.currentFrameNumber = 0;
      int n = root->frameCount;
      if (s <= 0) s = 0;
      // The frame behind the deleted run has moved up to index s and becomes current. If the run
      // reached the end, the last frame is taken: deleting 7 to 9 of ten frames leaves seven, and
      // s becomes 6.
      if (s < n) {
        FrameControl(document, 1, s);
      } else {
        FrameControl(document, 1, n - 1);
        s = n - 1;
      }
      document->timeline.selectionStart = s;
      // Needs selectionStart set just before; a frame in a group brings its whole group into the
      // selection.
      TAVDocument_SelectClip(document, tl::frameAt(document, s));
      TAVDocument_updateSelectionTimes(document);
    }
    if (!document->onionSkinning.currentFrame && root->firstFrame) {
      document->onionSkinning.currentFrame = tl::frameAt(document, document->timeline.selectionStart);
      refresh_onion_skin(document);
    }
  }
  int runtime = project->runtime;
  document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
  // Pulls the window back inside the shorter project: with a runtime of 4000, a range of 2000 and
  // a start of 3000, the start becomes 2000.
  if (document->timeline.visibleTimeStart + document->timeline.visibleTimeRange > runtime) {
    document->timeline.visibleTimeStart = runtime - document->timeline.visibleTimeRange;
    if (document->timeline.visibleTimeStart < 0) {
      document->timeline.visibleTimeStart = 0;
      document->timeline.visibleTimeRange = runtime;
    }
  }
  if (document->sound_api.startFX) document->sound_api.startFX(document->sound_api.soundreference, 2);
}

// ---- re-time ----

static void scale_frames_duration(TAVDocument *document, int start, int count, double factor);

void TAVDocument_scaleFramesDuration(TAVDocument *document, int start, int count, double factor) {
  TAVDocument_beginStep(document, "Change Duration");
  scale_frames_duration(document, start, count, factor);
  TAVDocument_endStep(document);
}

// Gives count frames from start a new length, in the list and in the video track together. A
// factor of exactly 1.0 changes nothing.
static void scale_frames_duration(TAVDocument *document, int start, int count, double factor) {
  TAVProject *project = document->project;
  TAVClip *root = tl::root(document);
  if (!project || !root || count <= 0 || factor == 1.0) return;
  TAVFrame *f = tl::frameAt(document, start);
  if (!f) return;
  TAVMovieTrack *track = tl::videoTrack(document);
  double rate = tl::current(document)->framerate;
  if (rate <= 0) rate = 10;
  int t = GetFrameStartTime(document, start);
  for (int i = 0; i < count && f; ++i, f = f->next) {
    // frameRatio is the frame's length in periods of the frame rate, worked out once and then
    // kept. At 10 frames a second, 200 ms gives 2.0, while 103 ms gives 1.03 and is rounded to
    // 1.0.
    if (f->frameRatio == 0) {
      f->frameRatio = f->visibleTime / (1000.0 / rate);
      if (f->frameRatio > 0.95 && f->frameRatio < 1.05) f->frameRatio = 1.0;
      else printf("frameRatio = %f\n", f->frameRatio);
    }
    // Counted from the rate and the stored ratio, not from visibleTime: rate 10, factor 2 and
    // ratio 1.0 give 200 ms. The limits of 33 and 1000 ms apply to the length alone, so the ratio
    // survives a clamped result.
    int duration = (int)((1000.0 / (rate / factor)) * f->frameRatio);
    if (duration < 33) duration = 33;
    if (duration > 1000) duration = 1000;
    if (track) {
      // The old length is cut out and the new one put in at the same time, so visibleTime must
      // keep its old value until this is done. A frame with a negative QTMediaTime gets empty time
      // instead, which keeps the frames after it in step with the list.
      TAVMovieTrack_deleteSegment(track, t, f->visibleTime);
      if (f->QTMediaTime >= 0) TAVMovieTrack_insertMediaSpan(track, t, f->QTMediaTime, duration);
      else TAVMovieTrack_insertEmptyTime(track, t, duration);
    }
    root->runtime += duration - f->visibleTime;
    f->visibleTime = duration;
    // Advances by the new length, since the frames already handled have shifted the rest of the
    // track.
    t += duration;
  }
  if (TAVMovie *m = tl::movie(document)) project->runtime = TAVMovie_duration(m);
  else project->runtime = root->runtime;

  TAVDocument_setCurrentTime(document, GetFrameStartTime(document, document->timeline.selectionStart));
  TAVDocument_updateSelectionTimes(document);
  SetClipsByMemberID(project);

  int runtime = project->runtime;
  document->timeline.visibleTimeRange = (int)(runtime * document->timelineScale.percentVisible);
  document->timeline.visibleTimeStart = (int)(runtime * document->timelineSlider.position);
  // The strip divides by this span, so it may not be 0.
  if (document->timeline.visibleTimeRange == 0) document->timeline.visibleTimeRange = 1;
  if (document->timeline.visibleTimeStart + document->timeline.visibleTimeRange > runtime) {
    int left = runtime - document->timeline.visibleTimeRange;
    document->timeline.visibleTimeStart = left > 0 ? left : 0;
  }
  project->modified = 1;
  TAVDocument_tick(document);
}

// ---- reverse ----

static void reverse_frame_order(TAVDocument *document);

void ReverseFrameOrder(TAVDocument *document) {
  TAVDocument_beginStep(document, "Reverse Frames");
  reverse_frame_order(document);
  TAVDocument_endStep(document);
}

static void reverse_frame_order(TAVDocument *document) {
  TAVProject *project = document->project;
  TAVDocument_stopPlayback(document);
  if (!project || !tl::root(document) || document->timeline.selectionRange < 2) return;
  int s = document->timeline.selectionStart, range = document->timeline.selectionRange;
  int e = s + range - 1;
  if (s < 0 || e >= tl::root(document)->frameCount) return;
  project->currentClip = project->firstClip;
  // Takes the frame at e each time and puts it behind index i, filling the range from the left. A
  // B C D becomes D A B C, then D C A B, then D C B A.
  for (int i = s - 1; i < e; ++i) TAVProject_moveFrames(project, e, 1, i);
  // The groups inside the range now run backwards; their ends are found again.
  SetClipsByMemberID(project);

  int current = document->playback.currentFrameNumber;
  // Only a current frame inside the range moved; one outside it kept its place.
  if (current >= s && current <= e) document->playback.currentFrameNumber = 2 * s + range - 1 - current;
  document->timeline.currentTime = GetFrameStartTime(document, document->playback.currentFrameNumber);
  project->modified = 1;
}

// ---- groups ----

static void group_clip(TAVDocument *document);

void groupClip(TAVDocument *document) {
  TAVDocument_beginStep(document, "Group Frames");
  group_clip(document);
  TAVDocument_endStep(document);
}

static void group_clip(TAVDocument *document) {
  TAVProject *project = document->project;
  if (!project || document->timeline.selectionRange <= 0 || tl::frameCount(document) == 0) return;
  int s = document->timeline.selectionStart, k = document->timeline.selectionRange;
  TAVFrame *first = tl::frameAt(document, s);
  if (!first) return;
  TAVFrame *f = first;
  // Groups must not overlap, so any group the selection touches is dissolved whole. With a group
  // on 3 to 6 and a selection of 5 to 8, frames 3 and 4 end up ungrouped.
  for (int i = 0; i < k && f; ++i, f = f->next) dissolve_group(project, f->clip_id);
  TAVProject_addClip(project);
  TAVClip *group = project->lastClip;
  // The group only points into the project's frame list; its frames stay linked there, and the
  // bounds mark its part of it.
  group->firstFrame = first;
  int count = 0, runtime = 0;
  TAVFrame *last = first;
  f = first;
  for (int i = 0; i < k && f; ++i, f = f->next) {
    f->clip_id = group->id;
    runtime += f->visibleTime;
    last = f;
    ++count;
  }
  group->lastFrame = last;
  // The frames actually met, which may be fewer than the selection asks for.
  group->frameCount = count;
  group->runtime = runtime;
  group->framerate = project->firstClip->framerate;
  project->currentClip = project->firstClip;
  project->modified = 1;
}

static void ungroup_clip(TAVDocument *document);

void ungroupClip(TAVDocument *document) {
  TAVDocument_beginStep(document, "Ungroup Frames");
  ungroup_clip(document);
  TAVDocument_endStep(document);
}

// Dissolves each group the selection touches, including members outside the selection; the frames
// themselves stay in place.
static void ungroup_clip(TAVDocument *document) {
  TAVProject *project = document->project;
  if (!project || tl::frameCount(document) == 0) return;
  TAVFrame *f = tl::frameAt(document, document->timeline.selectionStart);
  for (int i = 0; i < document->timeline.selectionRange && f; ++i, f = f->next)
    dissolve_group(project, f->clip_id);
  project->currentClip = project->firstClip;
  project->modified = 1;
}
