// Files of a project folder. A project folder can come from anyone (a download, a shared
// drive), so every file the studio reads from it or writes into it goes through these:
//   - a file whose real path is not inside the project's real folder counts as missing, so a
//     link out of the project (to a file, to a folder, a dangling one, a loop) is never read;
//   - only regular files are opened, never a FIFO or a device (opened O_NONBLOCK, then
//     checked with fstat), so nothing can block;
//   - nothing is ever written through a link: a file is written beside its name and renamed
//     over it, so a link of that name is replaced itself; a removal removes the link itself.
// Paths inside the project are relative ("Images/Image1.jpg", "Data/h_1.slg",
// "Garden.dax"): no leading '/', no "." or ".." parts. Any thread may call them.
//
// Also the snapshot journal: each frame or sound track added to an open project is appended
// to <name>.dax-journal beside the project file and synced in the background, so a crash
// before the next save loses nothing. Opening replays it; every save removes it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TAVProject TAVProject;

// ---- reading ----
// Opens a regular file of the project for reading. Returns the descriptor (O_CLOEXEC,
// blocking) or -1: errno ENOENT when it is missing or lies outside the project, EINVAL when
// it is not a regular file. *size (may be NULL) gets its length.
int TAVProjectFile_openRead(const char *projectFolder, const char *relPath, int64_t *size);
// The same, also giving the real path that was opened (for code that hands the path on, as
// the movie does with the pictures it refers to); real may be NULL.
int TAVProjectFile_openReadReal(const char *projectFolder, const char *relPath, int64_t *size,
                                char *real, size_t realSize);
// The same as a stdio stream ("rb"); NULL on failure.
FILE *TAVProjectFile_fopenRead(const char *projectFolder, const char *relPath);
// 1 when the path names a regular file inside the project, else 0.
int TAVProjectFile_exists(const char *projectFolder, const char *relPath);
// The real, absolute path of a regular file inside the project, for code that opens paths
// itself (the media layer). 1 on success; 0 when missing, outside or not a regular file.
int TAVProjectFile_realPath(const char *projectFolder, const char *relPath, char *out,
                            size_t outSize);

// ---- writing ----
enum {
  TAV_REPLACE_SYNC = 0,        // wait until the file is on disk
  TAV_REPLACE_SYNC_LATER = 1,  // a file that did not exist yet may reach the disk in the
                               // background (as captured pictures do); see TAV_syncDeferredWrites
};
// A file being written: bytes go to fd (a new temporary file beside the target), and
// TAVFile_finishReplace puts it in place.
typedef struct TAVFileWriter {
  int fd;              // write here; -1 once finished or abandoned
  int hadFile;         // a regular file of that name existed (its permissions are kept)
  unsigned mode;       // permissions the new file gets
  char tmp[4096];      // the temporary file
  char target[4096];   // the name it is renamed to
} TAVFileWriter;

// Creates or replaces relPath inside the project with bytes. The folder it is in must exist
// inside the project; a link of that name is replaced by the file itself, anything else that
// is not a regular file (a folder, a FIFO) is refused. 0 on success, 1 on failure (nothing
// left behind, the old file untouched).
int TAVProjectFile_replace(const char *projectFolder, const char *relPath, const void *bytes,
                           size_t size, int syncMode);
// The same in steps, for writers that stream (the project file, recordings): begin, write
// to w->fd, then finish (or abandon). Begin: 0 on success, 1 on failure (w->fd = -1).
int TAVProjectFile_beginReplace(const char *projectFolder, const char *relPath, TAVFileWriter *w);
// Syncs (or leaves the sync to the background), closes and renames. 0 on success; on
// failure the temporary file is removed. Always closes w->fd.
int TAVFile_finishReplace(TAVFileWriter *w, int syncMode);
void TAVFile_abandonReplace(TAVFileWriter *w);  // closes and removes the temporary file
// Begin for a folder that is already real and trusted (settings, the export destination the
// user chose); the name must be a plain name.
int TAVFile_beginReplaceIn(const char *realFolder, const char *name, TAVFileWriter *w);

// The absolute path a writer that does its own temporary file and rename (FFmpeg's) should
// be given: the real folder (inside the project) plus the plain last name. A link of that name
// is removed first, so the rename cannot go through it. 1 on success, 0 refused.
int TAVProjectFile_writeTarget(const char *projectFolder, const char *relPath, char *out,
                               size_t outSize);

// A new picture's name "Image<seconds in hex><number>.jpg" in the project's Images folder,
// with the first number from `number` on that no entry of Images has yet, plain or keyed
// ("ck_"): the counter goes back on deletes and undo, and a taken name may be a frame in use
// or a picture kept for redo. Returns the number used; out gets the name.
int TAVProjectFile_freeImageName(const char *projectFolder, long seconds, int number, char *out,
                                 size_t outSize);

// Opens relPath for appending (created 0644 if missing). A link of that name is removed and
// a new file made in its place. Returns the descriptor or -1.
int TAVProjectFile_openAppend(const char *projectFolder, const char *relPath);

// Copies fromRel to toRel inside the project (both by these rules; at most 512 MiB). 0 on
// success, 1 when the source cannot be read or the copy cannot be written.
int TAVProjectFile_copy(const char *projectFolder, const char *fromRel, const char *toRel);

// ---- removing ----
// Removes a regular file or a link (never what the link names). 0 when removed or already
// absent, 1 when refused (outside the project, a folder) or failed.
int TAVProjectFile_remove(const char *projectFolder, const char *relPath);

// Removes the project's stale temporary files: what an interrupted save or picture write left
// behind (<name>.tmp-XXXXXX in the project folder, Images, Audio and Data). Returns how many.
int TAVProjectFile_removeStaleTemporaries(const char *projectFolder);

// ---- background sync ----
// Hands fd to the thread that puts captured pictures on disk; it is closed once synced.
void TAVFile_syncInBackground(int fd, const char *path);

// ---- the journal ----
// On from the moment a project has been opened or made in the studio (never for a
// read-only project): from then on TAVProject_appendFrame and TAVProject_appendAudioTrack
// append what they add to the journal. Off again on destroy.
void TAVProject_setJournaling(TAVProject *project, int on);
// Adds the journal's frames and tracks to a freshly loaded project, in the order they were
// made, each at the place it was added; an entry whose file is missing, or that the project
// already holds (a save finished but the journal was not removed), is skipped. Returns the
// number of entries added. Leaves the journal file as it is. As after a load, the groups'
// member lists are then the caller's to set (SetClipsByMemberID).
int TAVProject_replayJournal(TAVProject *project);
// Closes and deletes the journal (a save did this once the project file is in place).
void TAVProject_removeJournal(TAVProject *project);

#ifdef __cplusplus
}
#endif
