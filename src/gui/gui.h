// Text and artwork for the views: the interface font with the text printers, the
// screens' artwork table and the rectangle-cutting routines that draw buttons, disabled
// buttons, tints and tool-tips from it, and the plain transform handler every view builds
// on. It knows nothing of the document.
#pragma once

#include "gui/view.h"

#include <cstddef>
#include <vector>

// FTGL declares its C interface inside namespace FTGL when compiled as C++.
namespace FTGL {
struct _FTGLfont;
typedef struct _FTGLfont FTGLfont;
}
typedef FTGL::FTGLfont FTGLfont;

// ---- Interface font ----
// A font cell is a heap cell holding one texture-font handle; the handle is NULL when the
// font could not be made, and every text call then draws nothing and measures 0.

// Texture font from the resource "arial.ttf" at face size 14 (resolution 14).
FTGLfont **TAV_InitFTGL(void);
// The same from an explicit font file (tests, other faces).
FTGLfont **TAV_InitFTGLFromFile(const char *path);
// Destroys the font and frees the cell; NULL accepted.
void TAV_DoneFTGL(FTGLfont **cell);

// printf-style, cut to 255 characters; rendered at the current model-view origin in the
// current colour.
void glPrint(FTGLfont **cell, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Advance width of the formatted text in screen units.
float glStringWidth(FTGLfont **cell, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Prints view->title (a format taking the extra arguments) in dark grey, centred in the
// view when centred is non-zero. Nothing without a font or a title.
void glPrintTitle(FTGLfont **cell, TAVView *view, int centred, ...);

// ---- One-line number fields ----
// A key typed into a field's edit text (capacity bytes with the NUL): "." "/" and the digits
// are appended, 127 and 8 remove the last character, anything else is ignored. Returns 1 when
// the text is to be committed: Return, or the text has just become full.
int TAV_fieldKey(char *text, size_t capacity, uint8_t key);
// A field's text in black at 0.8 of the font size, 2 units in and 4 up from the view's
// corner, with the caret after it when caret is set; texturing is left off.
void TAV_drawFieldText(FTGLfont **cell, const char *text, int caret);

// ---- Screen artwork ----
// One rectangle texture name per picture (0 = not loaded), in this order.
typedef struct TAVGlobalTable {
  uint32_t snapshotNormal, snapshotActive, snapshotHover;     // snapshot_*.jpg
  uint32_t timelapseNormal, timelapseActive, timelapseHover;  // timelapse_*.jpg
  uint32_t audioNormal, audioActive, audioHover, audioMeters; // audio_*.jpg
  uint32_t splashNormal, splashActive, splashHover;           // splash_*.jpg
  uint32_t frameEditNormal, frameEditActive, frameEditHover;  // frameedit_*.jpg
  uint32_t managerNormal, managerActive, managerHover;        // timeline_*.jpg
  int initialized;                                            // set by the first draw
} TAVGlobalTable;

extern TAVGlobalTable TAVGlobal;

// Screens, as numbered by the document's currentInterface.
enum {
  TAV_ARTWORK_SNAPSHOT = 1,
  TAV_ARTWORK_AUDIO = 2,
  TAV_ARTWORK_TIMELAPSE = 3,
  TAV_ARTWORK_MANAGER = 4,
  TAV_ARTWORK_FRAMEEDIT = 5,
  TAV_ARTWORK_SPLASH = 6
};

// Sets all nineteen names to 0 without deleting anything (the table's first use).
void TAVGlobal_clear(void);
// A rectangle texture from the JPEG resource `name`; 0 when it cannot be loaded.
uint32_t TAVGlobal_loadPicture(const char *name);
// The same from any picture file.
uint32_t TAVGlobal_loadPictureFromPath(const char *path);
// Deletes one artwork texture; 0 is ignored.
void TAVGlobal_deletePicture(uint32_t texture);
// The screen's picture files in table order (normal, active, hover, then the audio
// meters); returns how many (0 for an unknown screen).
int TAVGlobal_interfacePictures(int interface, const char *files[4]);
// The table entry of the screen's index-th picture; NULL when there is none.
uint32_t *TAVGlobal_pictureSlot(int interface, int index);
// Loads the screen's pictures that are not loaded yet (3, or 4 for the audio screen).
void TAVGlobal_loadInterface(int interface);
// Deletes the screen's pictures and resets their names to 0.
void TAVGlobal_deleteInterface(int interface);
// The screen's normal, active and hover names (any pointer may be NULL). 0 when the
// screen number is unknown.
int TAVGlobal_interfaceTextures(int interface, uint32_t *normal, uint32_t *active, uint32_t *hover);

// Blending off for the scope's lifetime (when it was on), for pictures known to be opaque:
// they replace what lies under them exactly as blending would, at a fraction of its cost
// in a software rasterizer.
class TAVOpaqueScope {
public:
  TAVOpaqueScope();
  ~TAVOpaqueScope();
  TAVOpaqueScope(const TAVOpaqueScope &) = delete;
  TAVOpaqueScope &operator=(const TAVOpaqueScope &) = delete;

private:
  unsigned char blend_;
};

// ---- Pictures kept between draws ----
// The screen is drawn again for every camera frame, yet most of it stands still. A software
// rasterizer spends tens of nanoseconds on every textured pixel, but puts a framebuffer blit
// of the same size back as a plain copy. So a part of the screen that was drawn the same way
// twice running is copied into a texture and, while it stays the same, put back instead of
// being drawn. "The same way" is the caller's key: every input the pixels come from. The
// kept pixels are only ever put back at the window rectangle they were copied from.
class TAVKeptPicture {
public:
  // How the pixels go back. A blit is a plain copy, but a software rasterizer first finishes
  // everything drawn before it in the frame, so it suits only what is drawn first (a screen's
  // background). Elsewhere one quad, texel for pixel, without blending or filtering.
  enum Way { kBlit, kQuad };
  explicit TAVKeptPicture(Way way) : way_(way) {}
  TAVKeptPicture(const TAVKeptPicture &) = delete;
  TAVKeptPicture &operator=(const TAVKeptPicture &) = delete;
  // Before drawing: true when the pixels of this key and window rectangle (x, y, width,
  // height) were kept and have just been put back; the caller then draws nothing.
  bool putBack(const std::vector<unsigned char> &key, const int rect[4]);
  // Whether the pixels of this key and window rectangle are kept (putBack would put them back).
  bool holds(const std::vector<unsigned char> &key, const int rect[4]);
  // After drawing: keeps the rectangle's pixels when the last draw had the same key and
  // rectangle too. A copy that fails (a framebuffer that cannot be read) stops keeping.
  void drawn(const std::vector<unsigned char> &key, const int rect[4]);
  // Forgets the pixels; the next two draws keep them again.
  void invalidate();
  int hits() const { return hits_; }

private:
  void adopt_context();
  Way way_;
  std::vector<unsigned char> last_;
  int lastRect_[4] = {0, 0, 0, 0};
  int rect_[4] = {0, 0, 0, 0};  // what the texture holds
  unsigned int texture_ = 0, framebuffer_ = 0;
  unsigned int context_ = 0;  // the kept-picture generation the names were made in
  bool valid_ = false, broken_ = false;
  int hits_ = 0;
};

// Appends count values' bytes to a kept picture's key.
template <class T>
void TAV_appendKey(std::vector<unsigned char> &key, const T *values, size_t count) {
  const unsigned char *bytes = (const unsigned char *)values;
  key.insert(key.end(), bytes, bytes + count * sizeof(T));
}
// Appends the current transform and viewport: where the pixels land.
void TAV_appendPlacementKey(std::vector<unsigned char> &key);

// Whether pictures may be kept at all in the current GL state: switched on, framebuffer
// blits available, no multisampling, and no clip plane, depth, stencil or scissor test.
int TAV_canKeepPictures(void);
// On by default; off, every part is drawn every time (comparisons and benchmarks).
void TAV_setKeptPicturesEnabled(int enabled);
// Drops every kept picture's GL names without deleting them: the context they belong to may
// be gone. Call when a new GL context takes over.
void TAV_forgetKeptPictures(void);
// The window rectangle (x, y, width, height) that the local rectangle covers under the current
// transform and viewport, cut to the viewport. 0 unless the transform is flat (no turn, no
// perspective) and maps all four edges onto whole pixels.
int TAV_windowRectOf(TAVRect local, int rect[4]);

// One quad covering the view, textured with the rectangle the view occupies on the
// screen (plus its shadow margin) out of the bound rectangle texture. The artwork is
// opaque, so the quad replaces what lies under it: blending is off while it is drawn
// (and left as it was).
void DrawViewTexture(TAVView *view);
// DrawViewTexture out of picture, in plain white; texturing is left on with picture bound.
void DrawViewIn(uint32_t picture, TAVView *view);
// One quad at destination textured with source (y from the bottom) of the bound picture.
void DrawTexturedRect(TAVRect destination, TAVRect source);
// The parts of area that picture (TAVRect_letterbox) leaves uncovered, in the dark of the
// viewer panels, so a picture of another shape sits in its viewer as on a screen of its own.
// Untextured, and the caller's texturing and colour are left as they were.
void TAV_drawLetterboxBars(TAVRect area, TAVRect picture);
// The view in the given screen's "active" picture, then the caption offset (1, -2).
void DrawDisabled(int interface, TAVView *view);
// The black cross of a ticked 15 x 15 check box, in the box's own coordinates.
void DrawCheckCross(void);
// Tints: kind 2 green, 3 yellow, any other blue, alpha 0.2.
void primaryColor(TAVView *view, int kind);
void tabColor(TAVView *view, int kind);
void tabColorCur(TAVView *view, int kind);

// The tool-tip without the document: the state it reads and latches is passed in.
// now and stillTime are whole seconds.
typedef struct TAVToolTipState {
  const char *message;    // text to show; NULL or empty shows nothing
  long stillTime;         // when the pointer came to rest
  int *toolTipOn;         // latch: the tip is showing
  TAVPoint *position;     // latched position of the tip
  TAVPoint mouse;         // current pointer position
} TAVToolTipState;
// Latches the tip on (at the pointer) once the pointer has rested 2 seconds with a message,
// and off without one. Returns 1 while the tip shows. Called by ticks and input, never drawing.
int TAV_updateToolTip(TAVToolTipState state, long now);
// Draws a tip of message at its latched position; nothing for NULL or "".
void TAV_drawToolTip(FTGLfont **cell, const char *message, TAVPoint position);
// Where a tip of text width textWidth requested at `at` is drawn (its origin).
TAVPoint TAV_toolTipOrigin(TAVPoint at, float textWidth);

// ---- Artwork already on screen ----
// A root that has just painted its whole picture, and nothing else, on DRAW says so
// (picture 0 withdraws it); the declaration lasts until its children are drawn.
void TAV_setScreenBackground(uint32_t picture);
// 1 when view is a child of such a root, the root's picture is `picture`, and nothing
// drawn before it comes near it: the rectangle of that picture is already on screen.
int TAV_onUntouchedBackground(TAVView *view, uint32_t picture);

// ---- Standard screen handlers ----
// Transform only: push and translate by the frame on DRAW_BEGIN, pop on DRAW_END.
void StandardViewCallback(TAVView *view, TAVEvent *event);
