// The project in memory: clips, the one frame list of the root clip, the audio tracks, the
// project movie that mirrors them, and the thumbnail atlas the timeline draws from. Also the
// project file (writer, XML reader, old block-format reader) and the movie export.
//
// Depends on the media layer for the movie. GL is touched only to upload atlas pages, on
// the thread that owns the context; thumbnail decoding itself needs no GL.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "media/movie.h"

#define TAV_NAME_LEN 256
#define TAV_MAX_TIME_MS (24 * 3600 * 1000)   // longest start time, sound or trim the model holds
#define TAV_THUMB_W 64
#define TAV_THUMB_H 48
#define TAV_THUMB_COLS 16
#define TAV_THUMB_ROWS 21
#define TAV_THUMBS_PER_PAGE 336               // TAV_THUMB_COLS * TAV_THUMB_ROWS
#define TAV_THUMB_PAGE_W 1024                 // the cells use only this much of a page
#define TAV_THUMB_PAGE_H 1008

typedef struct TAVFrame TAVFrame;
typedef struct TAVClip TAVClip;
typedef struct TAVTrack TAVTrack;

struct TAVFrame {
  TAVFrame *prev, *next;                 // links in the root clip's list
  int32_t QTMediaTime;                   // media time of the frame's sample in the video media
  int32_t visibleTime;                   // how long the frame shows, ms
  char fileName[TAV_NAME_LEN];           // shown image, in Images/
  char origFileName[TAV_NAME_LEN];       // image as captured or imported, in Images/
  int64_t timestamp;                     // capture time, seconds since 1970 UTC
  char drawHistoryFile[TAV_NAME_LEN];    // drawing history in Data/, or empty
  int32_t clip_id;                       // group the frame belongs to; 0 = none
  int32_t chromaEnable;                  // chroma keying on for this frame
  float chromaColor[3];                  // key colour
  float chromaRange[6];                  // key ranges
  char chromaImgName[TAV_NAME_LEN];      // chroma background in Data/, or empty
  int32_t thumbIndex;                    // atlas slot; -1 while the frame has no thumbnail
  float width, height;                   // pixel size of the image as last added to the movie
  double frameRatio;                     // visibleTime / clip frame period; 0 = not yet known
};

struct TAVClip {
  TAVClip *prev, *next;                  // clip list links
  char name[TAV_NAME_LEN];               // "clip%u" when made
  TAVFrame *firstFrame, *lastFrame;      // root: the project's list ends; group: its run
  int32_t frameCount;                    // frames in the clip
  int32_t runtime;                       // sum of the clip's visibleTime, ms
  float framerate;                       // frames per second; 10 when made
  int32_t id;                            // 0 for the root clip
};

struct TAVTrack {
  char fileName[TAV_NAME_LEN];           // audio file in Audio/
  int32_t trackID;                       // id of its sound track in the project movie; 0 = none
  int32_t startTime;                     // movie time where the track starts, ms
  int32_t duration;                      // audible length after trimming, ms
  int32_t backgroundFlag;                // timeline lane: 0 upper, 1 lower
  int32_t selected;                      // 0 no; 1 yes; 2/3 with the front/back edge picked
  int16_t volume;                        // 8.8 fixed point, 256 = full
  TAVTrack *prev, *next;                 // track list links
  TAVEditState *editState;               // edit list of the untrimmed movie track
  int32_t frontOffset;                   // ms cut from the start of the source
  int32_t backOffset;                    // ms cut from the end of the source
  uint8_t *waveform;                     // 8-bit samples for drawing, owned
  int32_t waveformLength;                // bytes in waveform
};

typedef struct TAVProjectMovie {
  TAVMovie *movie;                       // in-memory movie, time scale 1000
  TAVMovieTrack *videoTrack;             // the one video track; its media holds the JPEGs
  TAVTrack *firstTrack, *lastTrack;      // audio track list
} TAVProjectMovie;

// One atlas page, TAV_THUMB_PAGE_W x _H. With GL its texture is the only copy of its pixels;
// without GL they are kept in gworld (A,R,G,B bytes, rows of rowBytes).
typedef struct TAVThumbPage {
  unsigned int texture;                  // GL rectangle texture; 0 when made without GL
  uint8_t *gworld;                       // the page's pixels when there is no texture, else NULL
  int32_t rowBytes;                      // bytes per row of gworld
  struct TAVThumbPage *next;
} TAVThumbPage;

typedef struct TAVThumbSlot {
  struct TAVThumbSlot *next;
  int32_t index;                         // released index, or for the last node the next new one
} TAVThumbSlot;

typedef struct TAVProject {
  char name[TAV_NAME_LEN];               // folder name; base name of the .dax and .mov files
  char path[TAV_NAME_LEN];               // full path of the project folder
  int32_t runtime;                       // sum of all visibleTime, ms
  TAVProjectMovie *movie;                // owned
  TAVClip *firstClip;                    // the root clip
  TAVClip *lastClip;
  TAVClip *currentClip;                  // clip being shown
  TAVThumbPage *thumbPages;              // never empty
  TAVThumbSlot *freeThumbs;              // never empty; ends in the counter node
  int32_t clipCount;
  int32_t modified;                      // unsaved changes
  float version;                         // version of an old block-format file, else 0
  int32_t imageCount;                    // image counter, also the suffix of new image names
  int32_t audioCount;                    // audio track counter, also the number in "Audio%05d.mov"
  int32_t readOnly;                      // inspecting only: never write to the project folder
  int32_t width, height;                 // capture resolution of the video track
  void *prefetch;                        // decoded images waiting to be added (see project_load)
  int32_t journaling;                    // additions go to the journal (see project_files.h)
  int32_t journalFd;                     // the journal, open for appending; -1 while closed
  int32_t droppedFrames;                 // frames of the file left out on loading (picture missing)
  int32_t droppedTracks;                 // sound tracks of the file left out on loading
  struct TAVUndoHistory *undo;           // edits that can be undone; NULL when none are kept
} TAVProject;

#ifdef __cplusplus
extern "C" {
#endif

// ---- capture resolution (set only by ComputeCurrentResolution) ----
extern float gCurrentCameraResW, gCurrentCameraResH;  // capture resolution, pixels
extern float gFrameEditRatioX, gFrameEditRatioY;      // W / 640 and H / 480
void ComputeCurrentResolution(float width, float height);

// Whether atlas pages get GL textures. On by default; the command line turns it off.
void TAVProject_setUseGL(int useGL);

// ---- model ----
TAVProject *TAVProject_create(const char *name, const char *path, int16_t width, int16_t height);
void TAVProject_destroy(TAVProject *project);
int TAVProject_addClip(TAVProject *project);
int32_t TAVProject_appendFrame(TAVProject *project, int32_t visibleTime, int64_t timestamp,
                               const char *fileName, const char *origFileName,
                               const char *drawHistoryFile, int32_t chromaEnable,
                               const float chromaColor[3], const float chromaRange[6],
                               const char *chromaImgName, int32_t clip_id, int32_t position,
                               TAVFrame **outFrame);
void TAVProject_addFrameQT(TAVProject *project, TAVFrame *frame, int32_t startTime);
// To be called after the frame's image file has been rewritten in place (same name, same
// capture size): playback and export then show the new picture. 0 when the frame has none.
int TAVProject_frameImageChanged(TAVProject *project, TAVFrame *frame);
int TAVProject_appendAudioTrack(TAVProject *project, const char *fileName, int32_t backgroundFlag,
                                float startTime, float duration, int16_t volume,
                                float frontOffset, float backOffset);
int TAVProject_gotoClipID(TAVProject *project, int32_t id);
TAVFrame *TAVProject_getFrame(TAVProject *project, int32_t index);
int TAVProject_moveFrames(TAVProject *project, int32_t start, int32_t count, int32_t dest);
int TAVProject_deleteClip(TAVProject *project, int32_t id);
int TAVProject_deleteAudioTracks(TAVProject *project, TAVProjectMovie *projectMovie,
                                 const char *trashFolder);
void TAVProject_setTrackVolume(TAVProject *project, TAVTrack *track, int16_t volume);
void SetClipsByMemberID(TAVProject *project);

// The first track whose sound file could not be read (missing or not sound); NULL when all can.
const TAVTrack *TAVProject_firstUnreadableTrack(const TAVProject *project);

// Re-places a track in the movie from its start time and trims (idempotent).
void TAVProject_updateTrackPlacement(TAVProject *project, TAVTrack *track);

// ---- thumbnail atlas ----
// Changes whenever an atlas texture is made, deleted or written into.
unsigned TAV_thumbAtlasGeneration(void);
// thumbBuffer: TAV_THUMB_W x TAV_THUMB_H pixels, A,R,G,B bytes, rows of rowBytes.
int32_t TAV_addThumbToGrid(TAVProject *project, const uint8_t *thumbBuffer, int32_t rowBytes);
void TAV_markThumbUnused(TAVProject *project, TAVFrame *frame);
// Page and cell of an index; 0 when the page does not exist (yet).
int TAV_thumbLocation(const TAVProject *project, int32_t index, TAVThumbPage **page,
                      int32_t *x, int32_t *y);

// ---- file names read from outside ----
// 1 when name is a plain file name (not empty, no '/', not "." or "..").
int TAV_isPlainFileName(const char *name);

// ---- project file ----
void TAVProject_saveProject(TAVProject *project, const char *pathOrFolder, int explicitPath);
void TAVProject_autosaveProject(TAVProject *project, const char *filePath);
// Result of the save just made: 1 written, 0 not (modified stays set).
int TAVProject_lastSaveOK(void);

// What the reader tells its caller while it reads.
typedef struct TAVProjectLoadHooks {
  void *cookie;
  void (*progressStart)(void *cookie, int32_t *maximum);  // block format: after the header
  void (*progressSet)(void *cookie, int32_t *value);      // block format: after each image
  void (*progressStop)(void *cookie);                     // block format: at the end
  void (*framerateRead)(void *cookie, float framerate);   // each clip read from XML
} TAVProjectLoadHooks;

enum { TAV_LOAD_FAILED = 0, TAV_LOAD_XML = 1, TAV_LOAD_BLOCK = 2 };
// Fills a project made by TAVProject_create (no clips yet) from an open project file.
// Returns TAV_LOAD_XML or TAV_LOAD_BLOCK; TAV_LOAD_FAILED when the file is neither a project
// document nor holds any block (the project is then left without clips). Does not close file.
int TAVProject_loadFromFile(TAVProject *project, FILE *file, const TAVProjectLoadHooks *hooks);
// What TAVProject_loadFromFile would make of the file, without building anything: so that a
// file that does not parse is found before the open project is closed. Rewinds the file.
int TAVProject_fileKind(FILE *file);

// A project file read once for opening: whether it is a project is known before the open
// project is closed, and its frame size and its contents then come from the same reading.
typedef struct TAVProjectSource TAVProjectSource;
// NULL when the file is neither format (TAVProject_fileKind's TAV_LOAD_FAILED). The file stays
// the caller's and must stay open until the source is freed. Rewinds the file.
TAVProjectSource *TAVProject_readSource(FILE *file);
// TAVProject_loadFromFile and TAVProject_fileFrameSize, from what was read.
int TAVProject_loadFromSource(TAVProject *project, TAVProjectSource *source, const TAVProjectLoadHooks *hooks);
int TAVProject_sourceFrameSize(const char *folder, TAVProjectSource *source, int *width, int *height);
void TAVProject_freeSource(TAVProjectSource *source);  // NULL is fine

// The frame sizes a project can have. Both sides even (the movie encoder's 4:2:0 pictures
// need it); each side from 16 to TAV_MAX_FRAME_SIDE, which GL drivers take as a texture side;
// at most TAV_MAX_FRAME_PIXELS in all (7680 x 4320: within the 139,264 macroblocks of H.264's
// largest level, and a frame-sized buffer of 32-bit pixels stays under 133 MB, so the
// studio's few of them and the encoder's stay bounded); and neither side more than
// TAV_MAX_FRAME_ASPECT times the other, since the camera's picture is cropped to the frame's
// shape and a thinner frame would keep a sliver of it. 1 when width x height is one of them.
enum { TAV_LEGACY_FRAME_W = 640, TAV_LEGACY_FRAME_H = 480, TAV_MIN_FRAME_SIDE = 16,
       TAV_MAX_FRAME_SIDE = 7680, TAV_MAX_FRAME_PIXELS = 7680 * 4320, TAV_MAX_FRAME_ASPECT = 4 };
int TAV_isUsableFrameSize(long width, long height);

// The frame size of a project: the file's own record of it when that is a usable size; for a
// file without one (or with an unusable one), 640 x 480, or the size of its first picture when
// that is larger (brought down to even numbers). Rewinds the file. Returns which it was; for
// TAV_FRAME_SIZE_UNSUPPORTED (a first picture larger than 640 x 480 that no usable frame size
// holds, such as 12000 x 9000) width and height are that picture's own size, and the project
// cannot be opened for work without rescaling its pictures to a size they were not made at.
enum { TAV_FRAME_SIZE_DEFAULT = 0, TAV_FRAME_SIZE_RECORDED = 1, TAV_FRAME_SIZE_PICTURE = 2,
       TAV_FRAME_SIZE_UNSUPPORTED = 3 };
int TAVProject_fileFrameSize(const char *folder, FILE *file, int *width, int *height);

// Finds the project file of a project path: a ".dax"/".txt" file itself, or a folder whose
// file is its name + ".dax" (else + ".txt"). Fills folder and fileName; 1 found, 0 not.
int TAV_resolveProjectPath(const char *input, char *folder, size_t folderSize, char *fileName,
                           size_t fileNameSize);

// ---- export ----
// 0: export with the user's choices (TAV_setExportChoices); 4: preset "hd_export.rtm" to
// path/name.mov. 1 success, 0 failure.
int TAVProject_export(TAVProject *project, int mode);

// Formats: QuickTime and MP4 movies (H.264, AAC), WebM (VP9, Opus), an animated GIF and a
// PNG sequence (name_00001.png, ... beside the destination name.png).
enum { TAV_EXPORT_MOV = 0, TAV_EXPORT_MP4 = 1, TAV_EXPORT_WEBM = 2, TAV_EXPORT_GIF = 3,
       TAV_EXPORT_PNG = 4 };
enum { TAV_EXPORT_SIZE_CAPTURE = 0, TAV_EXPORT_SIZE_720P = 1, TAV_EXPORT_SIZE_1080P = 2 };
typedef struct TAVExportChoices {
  int container;            // TAV_EXPORT_*
  int size;                 // TAV_EXPORT_SIZE_*, for the movies
  int quality;              // 0 (smallest file) .. 100 (best picture), for the movies
  char destination[1024];   // the file to write; empty = project folder/name + extension
  int width;                // GIF and PNG sequence: picture width, 0 = the project's
  int rate;                 // PNG sequence: pictures per second
} TAVExportChoices;
// The format a file name asks for by its extension (".mov", ".mp4", ".webm", ".gif",
// ".png", any case); -1 for any other.
int TAV_exportFormatOfPath(const char *path);
// The extension of a format, with its dot (".mov").
const char *TAV_exportExtension(int container);
// The first file an export to path writes: path itself, or for a PNG sequence "name.png"
// its first picture "name_00001.png".
void TAV_exportFirstFile(const char *path, char *out, size_t outSize);
void TAV_defaultExportChoices(const TAVProject *project, TAVExportChoices *choices);
// Picture size of a size choice for a capture resolution, aspect kept, even numbers.
void TAV_exportPictureSize(int sizeChoice, int captureW, int captureH, int *width, int *height);
// Export with explicit choices; progress (0..total frames) through the callback if given.
typedef void (*TAVExportProgress)(void *cookie, int stage, int32_t value); // 0 start,1 set,2 stop
int TAVProject_exportWithChoices(TAVProject *project, const TAVExportChoices *choices,
                                 TAVExportProgress progress, void *cookie);
// Preset export to any file (the command line's --output). The preset's encoder settings;
// a GIF, PNG or WebM destination gets that format, width (0 = the project's) and, for the
// PNG sequence, rate pictures per second.
int TAVProject_exportPresetTo(TAVProject *project, const char *outputPath,
                              TAVExportProgress progress, void *cookie);
int TAVProject_exportPresetAs(TAVProject *project, const char *outputPath, int width, int rate,
                              TAVExportProgress progress, void *cookie);
// Whether an error number says the disk (or the user's quota) is full. After a failed export
// errno is what its failed write left (set it to 0 first, so an older error does not count).
int TAV_isDiskFullError(int error);
// Why a movie could not be written, in words for the user, when the error number says the
// disk is full or the file would be too large; NULL for any other error.
const char *TAV_movieWriteFailure(int error);
// The frame sizes a project can have, in words: "at most W x H pixels (S a side, neither side
// more than A times the other)".
void TAV_describeFrameLimits(char *text, size_t size);

// Choices that mode 0 uses next (set by the shell's dialog through the request channel).
void TAV_setExportChoices(const TAVExportChoices *choices);  // NULL forgets them
const TAVExportChoices *TAV_exportChoices(void);              // NULL when none were set
void TAV_setExportProgress(TAVExportProgress progress, void *cookie);
// Resource name of the preset (NULL: "hd_export.rtm"); lets tests point at an absent preset.
void TAV_setExportPresetName(const char *name);

// ---- command line ----
// Carries out --info, --export, --help, --version and reports mistakes (unknown options,
// a missing or unusable argument): *handled = 1 and the return is the exit status (0, 1 for
// a failure, 2 for a usage mistake). Otherwise *handled = 0, the studio is to start, and
// *openPath is the PROJECT argument to open once it has launched (NULL for none).
int TAV_runCommandLine(int argc, char **argv, int *handled, const char **openPath);

#ifdef __cplusplus
}
#endif
