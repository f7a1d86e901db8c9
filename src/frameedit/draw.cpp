// The drawing engine: sessions, replay of the history file, the drawing primitives, undo,
// redo, revert and templates. Drawing never touches the original picture: every session
// starts from it and replays the history, and the result is saved as a separate "ck_" file.

#include "frameedit/draw.h"

#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/snapshot.h"
#include "frameedit/bitmap_context.h"
#include "image/chromakey.h"
#include "media/movie.h"
#include "project/project.h"
#include "project/project_files.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "project/undo_document.h"
#include "project/undo.h"

// Keeps a drawing session in document->frameEdit, where frameWorld holds the frame's picture and
// drawingWorld the strokes above it. The history file is a run of eight-word records whose first
// word is a status, and the file position between calls is the undo cursor: the records before it
// are live, and the next one is written there. InitDraw loads the picture, opens the history and
// replays it; TAVDraw_act then records and draws one action at a time. Undo and redo change a
// single status word and rebuild both buffers by replay. StopDraw composites the layers, saves the
// result and closes the session, and BatchApply runs such a session for each selected frame.
static TAVBitmapContext *ctx(void *p) { return (TAVBitmapContext *)p; }

// ---- files ----

// Opens a regular file inside the project for reading and writing, creating it when missing;
// never through a link. Unbuffered, so every record written reaches the file at once.
static FILE *open_project_file(const TAVProject *project, const char *relPath) {
  char path[1024];
  int fd = -1;
  // An existing file is opened without O_CREAT, and a new one is created only when nothing has
  // that name. O_EXCL makes the creation fail if the name appears between the check and the open.
  // A file that exists but whose path is refused leaves fd at -1.
  if (TAVProjectFile_realPath(project->path, relPath, path, sizeof path))
    fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  else if (!TAVProjectFile_exists(project->path, relPath) &&
           TAVProjectFile_writeTarget(project->path, relPath, path, sizeof path))
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // "r+b" allows records to be read and overwritten in place without truncating the file. From
  // here on the stream owns the descriptor, so the close calls belong to the failure paths only.
  FILE *f = fdopen(fd, "r+b");
  if (!f) {
    close(fd);
    return nullptr;
  }
  setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

// Cuts the name at its first ".jpg" and adds ".slg": "a7.jpg" gives "a7.slg", while "a7.png" gives
// "a7.png.slg". Returns 0 for a missing name, one that is not a plain file name, or a result that
// does not fit, so a truncated name is never reported as good.
int TAVDraw_historyName(const char *orig, char *name, size_t size) {
  if (!orig || !TAV_isPlainFileName(orig)) return 0;
  const char *jpg = strstr(orig, ".jpg");
  int n = jpg ? snprintf(name, size, "%.*s.slg", (int)(jpg - orig), orig)
              : snprintf(name, size, "%s.slg", orig);
  return n > 0 && (size_t)n < size;
}

static FILE *open_history(TAVDocument *document, TAVFrame *frame) {
  TAVProject *project = document->project;
  if (!project || !frame || project->readOnly) return nullptr;
  char name[TAV_NAME_LEN];
  if (!TAVDraw_historyName(frame->origFileName, name, sizeof name)) return nullptr;
  // The name is stored in the frame without the "h_" prefix, which is added only when the path is
  // built.
  snprintf(frame->drawHistoryFile, sizeof frame->drawHistoryFile, "%s", name);
  char rel[TAV_NAME_LEN + 16];
  snprintf(rel, sizeof rel, "Data/h_%s", name);
  FILE *f = open_project_file(project, rel);
  if (!f) fprintf(stderr, "draw: cannot open the history %s/%s\n", project->path, rel);
  return f;
}

static const char kTemplate[] = "Data/template.slg";

// Reads up to eight words; returns how many whole words came.
static int read_words(FILE *f, int32_t words[8]) {
  // Words are little-endian in the file whatever the machine's order. With 30 bytes left, 7 words
  // are returned and the position moves back 2 bytes, so callers can step back in whole words.
  // Entries of words past the returned count are left as they were.
  uint32_t raw[8];
  size_t n = fread(raw, 1, sizeof raw, f);
  int count = (int)(n / 4);
  if (n % 4) fseek(f, -(long)(n % 4), SEEK_CUR);  // a torn word counts as not read
  for (int i = 0; i < count; ++i) words[i] = (int32_t)le32toh(raw[i]);
  return count;
}

static int write_words(FILE *f, const int32_t *words, int count) {
  // The buffer limits count to nine words: one record and the end marker.
  uint32_t raw[9];
  for (int i = 0; i < count; ++i) raw[i] = htole32((uint32_t)words[i]);
  return fwrite(raw, 4, count, f) == (size_t)count;
}

// ---- buffers and textures ----

static void delete_picture(unsigned int *texture, GWorldPtr *world) {
  if (*texture) TAV_glDeleteTexture(*texture);
  *texture = 0;
  TAV_deleteGWorld(world);
  *world = nullptr;
}

static void update_texture(GWorldPtr *world, unsigned int texture) {
  if (*world && texture) TAV_glUpdateTextureFromGWorld(world, texture);
}

void TAVDraw_updateTextures(TAVDocument *document) {
  update_texture(&document->frameEdit.frameWorld, document->frameEdit.frameTexture);
  update_texture(&document->frameEdit.drawingWorld, document->frameEdit.drawingTexture);
}

void UpdateFrameEditTexture(TAVDocument *document, int recreate) {
  TAVFrame *frame = document->playback.currentFrame;
  TAVProject *project = document->project;
  if (!frame || !project) return;
  char rel[TAV_NAME_LEN + 8], path[1024];
  snprintf(rel, sizeof rel, "%s/%s", "Images", frame->origFileName);
  if (!TAVProjectFile_realPath(project->path, rel, path, sizeof path)) return;
  TAVCompressedImage image = {nullptr, nullptr};
  if (TAVCompressedImage_fromFile(&image, path) != 0) return;
  int w = image.description->width, h = image.description->height;
  // A picture of the project is at its frame size, or at least at a size a frame can have;
  // one that is not (a damaged file left as it was, whose header may claim 12000 x 9000) is
  // edited at the project's size instead of making editor buffers of that size.
  if (!TAV_isUsableFrameSize(w, h)) {
    w = project->width;
    h = project->height;
  }
  if (recreate || !document->frameEdit.frameWorld) {
    GWorldPtr frameWorld = nullptr, drawingWorld = nullptr;
    TAV_createGWorldWithSize(&frameWorld, w, h);
    TAV_createGWorldWithSize(&drawingWorld, w, h);
    if (!frameWorld || !drawingWorld) {
      TAV_deleteGWorld(&frameWorld);
      TAV_deleteGWorld(&drawingWorld);
      TAVCompressedImage_destroy(&image);
      return;
    }
    delete_picture(&document->frameEdit.frameTexture, &document->frameEdit.frameWorld);
    delete_picture(&document->frameEdit.drawingTexture, &document->frameEdit.drawingWorld);
    document->frameEdit.frameWorld = frameWorld;
    document->frameEdit.drawingWorld = drawingWorld;
    TAV_glCreateTextureFromGWorld(&document->frameEdit.frameWorld, &document->frameEdit.frameTexture);
    TAV_glCreateTextureFromGWorld(&document->frameEdit.drawingWorld, &document->frameEdit.drawingTexture);
    gFrameEditRatioX = w / 640.0f;
    gFrameEditRatioY = h / 480.0f;
  }
  TAVCompressedImage_toGWorld(&image, &document->frameEdit.frameWorld);
  TAVCompressedImage_destroy(&image);
  update_texture(&document->frameEdit.frameWorld, document->frameEdit.frameTexture);
}

void TAVDraw_clearDrawing(TAVDocument *document) {
  GWorldPtr drawing = document->frameEdit.drawingWorld;
  if (!drawing || !document->frameEdit.frameWorld) return;
  // The layer takes the frame's pixels and then opacity 0 over its whole area, so replay starts
  // from a drawing layer that shows nothing.
  copyGworlds(&document->frameEdit.frameWorld, &document->frameEdit.drawingWorld,
              TAV_getGWorldHeight(document->frameEdit.frameWorld));
  setRectOpacity(drawing, 0, 0, TAV_getGWorldWidth(drawing), TAV_getGWorldHeight(drawing), 0);
  update_texture(&document->frameEdit.drawingWorld, document->frameEdit.drawingTexture);
}

// This context paints into frameWorld, not into the drawing layer, which is how reveal strokes
// reach the picture itself. Any earlier context is released first, so repeated calls do not leak.
void TAVDraw_initChroma(TAVDocument *document) {
  TAVBitmap_release(ctx(document->chroma.drawContext));
  document->chroma.drawContext = TAVBitmap_create(document->frameEdit.frameWorld);
  document->chroma.enabled = 1;
}

void TAVDraw_endChroma(TAVDocument *document) {
  TAVBitmap_release(ctx(document->chroma.drawContext));
  document->chroma.drawContext = nullptr;
  document->chroma.enabled = 0;
}

// Either sign counts, because a session whose history could not be opened still has a drawing
// context and an undo step that StopDraw must finish.
int TAVDraw_sessionOpen(const TAVDocument *document) {
  return document->frameEdit.contextActive || document->frameEdit.HistoryHandle;
}

void InitDraw(TAVDocument *document) {
  TAVFrame *frame = document->playback.currentFrame;
  if (!frame || !document->project) return;
  if (TAVDraw_sessionOpen(document)) StopDraw(document);  // one session at a time
  UpdateFrameEditTexture(document, 1);
  GWorldPtr drawing = document->frameEdit.drawingWorld;
  if (!drawing) return;
  TAV_lockGWorldPixels(drawing);
  document->frameEdit.pixMap = TAV_getGWorldBaseAddr(drawing);
  document->frameEdit.drawContext = TAVBitmap_create(drawing);
  if (!document->frameEdit.drawContext) return;
  TAVDraw_clearDrawing(document);
  // The whole session, open to done, is one step; its picture and history are rewritten
  // in place, so their contents before it are kept with the step.
  TAVDocument_beginStep(document, "Edit Frame");
  char history[TAV_NAME_LEN];
  if (TAVDraw_historyName(frame->origFileName, history, sizeof history)) {
    TAVUndo_watchFile(document->project, (std::string("Images/ck_") + frame->origFileName).c_str());
    TAVUndo_watchFile(document->project, (std::string("Data/h_") + history).c_str());
  }
  // Set after the step has begun and before the history is opened. If opening fails, StopDraw
  // still sees a session and ends the step.
  document->frameEdit.contextActive = 1;
  document->frameEdit.HistoryHandle = open_history(document, frame);
  if (!document->frameEdit.HistoryHandle) return;
  rewind(document->frameEdit.HistoryHandle);
  if (frame->chromaEnable) {
    loadFrameChromaImgs(document, frame, 1);
    TAVDraw_initChroma(document);  // DrawFromFile keys the frame
    // TAVDraw_initChroma has just set this to 1; the frame's own value replaces it.
    document->chroma.enabled = frame->chromaEnable;
  } else {
    document->chroma.enabled = 0;
  }
  DrawFromFile(document);
}

// ---- primitives ----

static double sx(float v) { return v * gFrameEditRatioX; }
static double sy(float v) { return v * gFrameEditRatioY; }

void DrawLine(TAVDocument *document) {
  auto &e = document->frameEdit;
  TAVBitmap_segment(ctx(e.drawContext), sx(e.x), sy(e.y), sx(e.mouseX), sy(e.mouseY),
                    e.lineWidth * gFrameEditRatioX, e.tool == TAV_DRAW_PENCIL, e.color);
}

void RestoreLine(TAVDocument *document, void *context) {
  auto &e = document->frameEdit;
  // The width scales with the picture as the pencil's does, so an eraser covers what its
  // brush ring shows and what a pencil of the same width painted.
  TAVBitmap_erase(ctx(context), sx(e.x), sy(e.y), sx(e.mouseX), sy(e.mouseY),
                  e.lineWidth * gFrameEditRatioX);
}

void DrawRect(TAVDocument *document) {
  auto &e = document->frameEdit;
  TAVBitmap_rect(ctx(e.drawContext), sx(e.x), sy(e.y), sx(e.mouseX) - sx(e.x), sy(e.mouseY) - sy(e.y),
                 e.lineWidth * gFrameEditRatioX, e.fillFlag, e.color);
}

void DrawCircle(TAVDocument *document) {
  auto &e = document->frameEdit;
  TAVBitmap_ellipse(ctx(e.drawContext), sx(e.x), sy(e.y), sx(e.mouseX) - sx(e.x), sy(e.mouseY) - sy(e.y),
                    e.lineWidth * gFrameEditRatioX, e.fillFlag, e.color);
}

// The text position is the session's (x, y); each character takes its font size and
// position from there itself, so nothing else is set up here.
void StartText(TAVDocument *document) { (void)document; }

void DrawCharacter(TAVDocument *document, int character) {
  auto &e = document->frameEdit;
  double nx, ny;
  // The font size is in units up the picture, as the caret that shows where it goes: on a
  // 640 x 480 frame that is lineWidth + 15 pixels, on a larger frame as many times more.
  TAVBitmap_character(ctx(e.drawContext), character, sx(e.x), sy(e.y), sy(e.lineWidth + 15), e.color, &nx, &ny);
  if (character < 32 || character > 255 || character == 127) return;
  double ex = nx / gFrameEditRatioX, ey = ny / gFrameEditRatioY;
  if (std::isfinite(ex) && std::fabs(ex) < 1e6) e.x = (int)ex;
  if (std::isfinite(ey) && std::fabs(ey) < 1e6) e.y = (int)ey;
}

// Both layers turn together; otherwise the strokes would no longer lie over the parts of the
// picture they were drawn on.
static void mirror_layers(TAVDocument *document) {
  TAVChroma_mirror(document->frameEdit.drawingWorld);
  TAVChroma_mirror(document->frameEdit.frameWorld);
}

static void flip_layers(TAVDocument *document) {
  TAVChroma_flip(document->frameEdit.drawingWorld);
  TAVChroma_flip(document->frameEdit.frameWorld);
}

void TAVDraw_perform(TAVDocument *document, int kind) {
  switch (kind) {
    case TAV_DRAW_PENCIL:
    case TAV_DRAW_LINE: DrawLine(document); break;
    case TAV_DRAW_ERASER: RestoreLine(document, document->frameEdit.drawContext); break;
    // Reveal uses the eraser's routine on the chroma context, so it zeroes pixels of frameWorld
    // where the eraser zeroes those of the drawing layer.
    case TAV_DRAW_REVEAL:
      if (document->chroma.enabled && document->chroma.drawContext)
        RestoreLine(document, document->chroma.drawContext);
      break;
    case TAV_DRAW_RECT: DrawRect(document); break;
    case TAV_DRAW_ELLIPSE: DrawCircle(document); break;
    case TAV_DRAW_TEXT_START: StartText(document); break;
    // A character record has no end point, so mouseX carries the character code instead.
    case TAV_DRAW_CHARACTER: DrawCharacter(document, document->frameEdit.mouseX); break;
    case TAV_DRAW_MIRROR: mirror_layers(document); break;
    case TAV_DRAW_FLIP: flip_layers(document); break;
    default: break;  // stroke starts, no tool and unknown kinds draw nothing
  }
}

// ---- the history ----

void TAVDraw_writeRecord(TAVDocument *document, int kind, int x, int y, int x2, int y2,
                         int widthAndFill, int color) {
  FILE *f = document->frameEdit.HistoryHandle;
  if (!f) return;
  // The ninth word lands on the status of the following record. After an undo, a new action
  // therefore overwrites the undone record and puts an end marker on whatever came next, so the
  // older records behind it are no longer replayed or redone.
  const int32_t words[9] = {TAV_HISTORY_LIVE, kind, x, y, x2, y2, widthAndFill, color, TAV_HISTORY_END};
  if (!write_words(f, words, 9)) fprintf(stderr, "draw: cannot write the history\n");
  fflush(f);
  fseek(f, -4, SEEK_CUR);  // the next record overwrites the end marker
}

void TAVDraw_act(TAVDocument *document, int kind, int widthAndFill) {
  auto &e = document->frameEdit;
  // The record is written before drawing because DrawCharacter moves e.x and e.y, and replay needs
  // the position the character started from.
  TAVDraw_writeRecord(document, kind, e.x, e.y, e.mouseX, e.mouseY, widthAndFill, e.color);
  int tool = e.tool;
  e.tool = kind;  // the line's caps follow the record's kind, as in replay
  TAVDraw_perform(document, kind);
  e.tool = tool;
  TAVDraw_updateTextures(document);
}

// Draws the live records from the start of the file and leaves the position at the first one that
// is not live, which is where the next record goes. The caller must have reset both buffers, since
// the records are drawn over whatever they hold.
void DrawFromFile(TAVDocument *document) {
  auto &e = document->frameEdit;
  FILE *f = e.HistoryHandle;
  int tool = e.tool, color = e.color, lineWidth = e.lineWidth, fillFlag = e.fillFlag;
  if (f) {
    rewind(f);
    TAVFrame *frame = document->playback.currentFrame;
    // Keying comes before the records so that reveal strokes and mirroring act on the keyed
    // picture, in the order they were first made.
    if (document->chroma.enabled && frame) TAVChroma_keyBuffer(e.frameWorld, frame->chromaColor, frame->chromaRange);
    int32_t w[8];
    for (;;) {
      int n = read_words(f, w);
      // A short read is the normal end of the file: the lone end marker gives n = 1, and stepping
      // back 4 bytes lets the next record overwrite it.
      if (n < 8) {
        fseek(f, -4L * n, SEEK_CUR);
        break;
      }
      if (w[0] != TAV_HISTORY_LIVE) {
        fseek(f, -TAV_HISTORY_RECORD_BYTES, SEEK_CUR);
        break;
      }
      // The primitives take their parameters from the session, not as arguments, so each record is
      // loaded into it before it is performed.
      e.tool = w[1];
      e.x = w[2];
      e.y = w[3];
      e.mouseX = w[4];
      e.mouseY = w[5];
      // This word packs two settings: the line width in its low 16 bits and the fill flag as a
      // separate bit.
      e.lineWidth = w[6] & 0xFFFF;
      e.fillFlag = (w[6] & TAV_HISTORY_FILL) != 0;
      e.color = w[7];
      TAVDraw_perform(document, w[1]);
    }
  }
  TAVDraw_updateTextures(document);
  // Replay borrowed the user's tool settings, so they are put back. The coordinates are not: they
  // stay where the last record left them.
  e.tool = tool;
  e.color = color;
  e.lineWidth = lineWidth;
  e.fillFlag = fillFlag;
}

// Words that could not be read come back as 0, because the array is cleared first. The file
// position moves, so callers must seek before they write.
static int read_at(FILE *f, long pos, int32_t *status, int32_t *kind) {
  int32_t w[8] = {0};
  if (fseek(f, pos, SEEK_SET) != 0) return 0;
  int n = read_words(f, w);
  *status = w[0];
  *kind = w[1];
  return n >= 2;
}

// Undoes the last action by marking its first record and leaving the position there. Returns 1
// when the stroke contained a reveal record, 0 otherwise or when there was nothing to undo.
int UndoDrawFile(TAVDocument *document) {
  FILE *f = document->frameEdit.HistoryHandle;
  if (!f) return 0;
  long pos = ftell(f);
  // At the start nothing is live: marking there would bring dead records back on redo.
  if (pos < TAV_HISTORY_RECORD_BYTES) return 0;
  pos -= TAV_HISTORY_RECORD_BYTES;
  int32_t status = 0, kind = 0;
  int reveal = 0;
  read_at(f, pos, &status, &kind);
  // A freehand stroke is a start record followed by many segments, so the walk goes back over the
  // segments to the start. With a start at byte 0 and segments at 32 and 64, the position is 96
  // and the walk tries 64, then 32, then stops at 0. A rectangle or a line stops at its own
  // record.
  while ((kind == TAV_DRAW_PENCIL || kind == TAV_DRAW_ERASER || kind == TAV_DRAW_REVEAL) &&
         pos >= TAV_HISTORY_RECORD_BYTES) {
    if (kind == TAV_DRAW_REVEAL) reveal = 1;
    pos -= TAV_HISTORY_RECORD_BYTES;
    read_at(f, pos, &status, &kind);
  }
  if (kind == TAV_DRAW_REVEAL) reveal = 1;
  fseek(f, pos, SEEK_SET);
  // Only the first record is marked. The rest of the stroke keeps its live status, so redo can
  // bring all of it back by changing this one word.
  const int32_t undone = TAV_HISTORY_UNDONE;
  write_words(f, &undone, 1);
  fflush(f);
  fseek(f, pos, SEEK_SET);
  return reveal;
}

// The picture is reloaded as well as the drawing layer cleared, because keying, reveal strokes,
// mirroring and flipping change frameWorld too.
void TAVDraw_replay(TAVDocument *document) {
  UpdateFrameEditTexture(document, 0);
  TAVDraw_clearDrawing(document);
  DrawFromFile(document);
}

void TAVDraw_undo(TAVDocument *document) {
  UndoDrawFile(document);
  TAVDraw_replay(document);
}

// Makes the record at the position live again; the replay then runs through it and the records
// after it until it meets the next one that is not live, which restores one whole action. With
// nothing undone at the position, the status does not match and the file stays as it is.
void TAVDraw_redo(TAVDocument *document) {
  FILE *f = document->frameEdit.HistoryHandle;
  if (f) {
    long pos = ftell(f);
    uint32_t raw;
    bool got = fread(&raw, 4, 1, f) == 1;
    // The seek keeps the cursor in place, and C also requires a reposition between reading and
    // writing the same stream.
    fseek(f, pos, SEEK_SET);
    if (got && (int32_t)le32toh(raw) == TAV_HISTORY_UNDONE) {
      const int32_t live = TAV_HISTORY_LIVE;
      write_words(f, &live, 1);
      fflush(f);
      fseek(f, pos, SEEK_SET);
    }
  }
  TAVDraw_replay(document);
}

void TAVDraw_revert(TAVDocument *document) {
  FILE *f = document->frameEdit.HistoryHandle;
  if (f)
    while (ftell(f) > 0) UndoDrawFile(document);
  // Replaying an all-undone history only keys the frame again, when keying is on.
  TAVDraw_replay(document);
}

// ---- end of a session ----

void saveModifiedImage(TAVDocument *document) {
  TAVProject *project = document->project;
  TAVFrame *frame = document->playback.currentFrame;
  if (!project || !frame || !document->frameEdit.frameWorld || project->readOnly) return;
  int t = GetFrameStartTime(document, document->playback.currentFrameNumber);
  char name[TAV_NAME_LEN + 8], rel[TAV_NAME_LEN + 16];
  snprintf(name, sizeof name, "ck_%s", frame->origFileName);
  // A name too long for the frame is refused before anything is saved, rather than cut short to
  // one that names another file.
  if (strlen(name) >= TAV_NAME_LEN) return;
  snprintf(rel, sizeof rel, "Images%c%s", '/', name);
  if (TAV_saveGWorldInProject(project->path, rel, document->frameEdit.frameWorld) != 0) {
    fprintf(stderr, "draw: cannot save %s/%s\n", project->path, rel);
    return;  // the frame keeps showing its last saved picture
  }
  TAV_markThumbUnused(project, frame);
  // The new name must be in the frame before TAVProject_addFrameQT, which is given only the frame
  // and its time.
  snprintf(frame->fileName, sizeof frame->fileName, "%s", name);
  TAVMovieTrack *track = project->movie ? project->movie->videoTrack : nullptr;
  // The frame's old stretch of the track is removed first, so adding it again at the same time t
  // replaces it instead of lengthening the movie.
  if (track && frame->visibleTime > 0) TAVMovieTrack_deleteSegment(track, t, frame->visibleTime);
  TAVProject_addFrameQT(project, frame, t);
  project->modified = 1;
}

void StopDraw(TAVDocument *document) {
  auto &e = document->frameEdit;
  if (!TAVDraw_sessionOpen(document)) return;
  if (e.HistoryHandle) fclose(e.HistoryHandle);
  e.HistoryHandle = nullptr;
  if (e.pixMap && e.drawingWorld) TAV_unlockGWorldPixels(e.drawingWorld);
  e.pixMap = nullptr;
  // Compositing comes before the save because saveModifiedImage writes frameWorld alone.
  compositeGworlds(document);
  saveModifiedImage(document);
  if (document->chroma.enabled || document->chroma.drawContext) TAVDraw_endChroma(document);
  TAVDocument_tick(document);
  if (e.contextActive) {
    TAVBitmap_release(ctx(e.drawContext));
    e.drawContext = nullptr;
    e.contextActive = 0;
  }
  TAVDocument_endStep(document);
}

// ---- templates ----

void SaveTemplate(TAVDocument *document) {
  TAVProject *project = document->project;
  if (!project || project->readOnly || !document->playback.currentFrame) return;
  FILE *history = document->frameEdit.HistoryHandle;
  bool opened = false;
  // During a session its own handle is used, and its position is put back below, since undo, redo
  // and the next record depend on it. Without a session the history is opened just for this copy.
  if (!history) {
    history = open_history(document, document->playback.currentFrame);
    if (!history) return;
    opened = true;
  }
  long pos = ftell(history);
  rewind(history);
  // The whole file is copied with its status words, undone records included, not just the part
  // that replay would draw.
  std::vector<uint32_t> bytes;
  int32_t w[8];
  int n;
  while ((n = read_words(history, w)) > 0) {
    for (int i = n; i < 8; ++i) w[i] = 0;  // a short tail: its first word is the end marker
    for (int i = 0; i < 8; ++i) bytes.push_back(htole32((uint32_t)w[i]));
  }
  fseek(history, pos, SEEK_SET);
  if (opened) fclose(history);
  if (TAVProjectFile_replace(project->path, kTemplate, bytes.data(), bytes.size() * 4, TAV_REPLACE_SYNC) != 0)
    fprintf(stderr, "draw: cannot write the template in %s\n", project->path);
}

// Writes the template at the undo cursor, so its actions follow the frame's live ones. It needs a
// session with an open history. The replay draws the result and sets the position after the last
// live record.
void TAVDraw_ApplyTemplate(TAVDocument *document) {
  TAVProject *project = document->project;
  FILE *history = document->frameEdit.HistoryHandle;
  if (!project || !history) return;
  FILE *in = TAVProjectFile_fopenRead(project->path, kTemplate);
  if (!in) return;
  int32_t w[8];
  int n;
  while ((n = read_words(in, w)) > 0) {
    for (int i = n; i < 8; ++i) w[i] = 0;
    write_words(history, w, 8);
  }
  fflush(history);
  fclose(in);
  TAVDraw_replay(document);
}

// Makes frame n of the current clip current without the editor's own session handling.
static void make_current(TAVDocument *document, int n) {
  TAVFrame *frame = TAVProject_getFrame(document->project, n);
  if (!frame) return;
  document->playback.currentFrame = frame;
  document->playback.currentFrameNumber = n;
  TAVDocument_setCurrentTime(document, GetFrameStartTime(document, n));
}

void BatchApply(TAVDocument *document) {
  if (!document->project || document->timeline.selectionRange <= 0 || document->timeline.selectionStart < 0)
    return;
  // The editor's own session ends first and comes back on its frame at the end.
  bool editing = TAVDraw_sessionOpen(document) != 0;
  // Stopping saves the open frame and ends its step before the batch begins its own.
  if (editing) StopDraw(document);
  TAVDocument_beginStep(document, "Apply Template");
  int remembered = document->playback.currentFrameNumber;
  int count = document->timeline.selectionRange;
  make_current(document, document->timeline.selectionStart);
  TAVDocument_request(document, TAV_REQUEST_PROGRESS_START, &count);
  for (int i = 0; i < count; ++i) {
    InitDraw(document);
    TAVDraw_ApplyTemplate(document);
    StopDraw(document);
    // The next frame is made current only after StopDraw, which saves into the current frame. With
    // a start of 4 and a range of 3, frames 4, 5 and 6 are edited; frame 7 is then selected if it
    // exists, but not edited.
    make_current(document, document->timeline.selectionStart + i + 1);
    int done = i;
    TAVDocument_request(document, TAV_REQUEST_PROGRESS_SET, &done);
  }
  TAVDocument_request(document, TAV_REQUEST_PROGRESS_STOP, nullptr);
  UpdateOnionskin(document);
  make_current(document, remembered < 0 ? 0 : remembered);
  TAVDocument_endStep(document);
  // The editor's session reopens after the batch step has ended, because InitDraw begins a step
  // that lasts until the next StopDraw.
  if (editing) InitDraw(document);
}
