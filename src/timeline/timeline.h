// The playhead, the frame shown in the viewer, playback and the frame rate, and the
// timeline strip's helpers that other screens use to keep selection and view in step.
#pragma once

#include "document/document.h"

struct TAVFrame;

// Moves the playhead (and the movie) to t, scrolling the strip when t is out of view.
int TAVDocument_setCurrentTime(TAVDocument *document, int t);
// mode 1: show frame n; mode 2: show the frame n places from the current one; any other
// mode re-seats the playhead on the current frame.
void FrameControl(TAVDocument *document, int mode, int n);
void nextFrame(TAVDocument *document);   // stops playback, steps forward and selects
void prevFrame(TAVDocument *document);   // stops playback, steps back and selects
// One poll of the playing movie (the shell's playback timer).
void TAVDocument_playbackTick(TAVDocument *document);
// The strip's own motion at each tick: a held scroll arrow steps, and the window follows a
// playing movie. 1 when the strip moved.
int TAV_stripTick(TAVDocument *document);
// Bounds the viewer's decoded picture by the viewer's size in device pixels (at the window size
// the shell last gave; 1024 x 768 before that); capture sizes up to 640 x 480 are never reduced. Called
// before the viewer's image is taken and on every resize.
void TAV_viewerLimitDecodeSize(TAVDocument *document);
// Copies a new image of the visual context into playback.playTexture (in place when the size
// is the same) and gives the context its processing time. The playback tick and the
// document's normal tick both use it, so they share one record of the texture's size.
void TAV_takeViewerImage(TAVDocument *document);
// Sets the current clip's frame rate (limited to 1..30) and re-times every frame.
void updateFramerate(TAVDocument *document, float rate);
// Stops a running playback: playing cleared and the movie stopped.
void TAVDocument_stopPlayback(TAVDocument *document);

// Widens a one-frame selection at frame (selectionStart already its index) to its group.
void TAVDocument_SelectClip(TAVDocument *document, struct TAVFrame *frame);

// The frames of the current clip that the strip's window shows. 0 when none.
typedef struct TAVScrollInfo {
  int offset;                    // ms of firstFrame hidden left of the window
  struct TAVFrame *firstFrame;   // first frame (partly) in view
  struct TAVFrame *lastFrame;    // last frame (partly) in view
  int firstIndex, lastIndex;     // their indices in the root list
  int firstStart;                // movie time where firstFrame starts, ms
} TAVScrollInfo;
int TimelineScrollInfo2(TAVDocument *document, TAVScrollInfo *info);

// Frame lane painters; index is the frame's place in the root list (decides the look).
void drawThumbCradle(TAVDocument *document, float x0, float x1, int index);
void drawThumb(TAVDocument *document, float x0, float x1, int index, struct TAVFrame *frame);
void drawClipCradle(TAVDocument *document, float x0, float x1, int index);

// Tick step by visible range for the ruler, ms.
int TAV_rulerStep(int visibleRange);
// Number (0-based, in the root list) of the frame under the playhead, which is the one the
// viewer shows: playback and pauses move the playhead without changing currentFrameNumber.
// The last frame once the playhead reaches the end; -1 without frames.
int TAV_shownFrameNumber(TAVDocument *document);
// The info area's two lines for the document's state.
void TAV_infoAreaText(TAVDocument *document, char *frames, size_t framesSize, char *times,
                      size_t timesSize);
// How many frames the last frame-lane draw visited (benchmarks and tests).
int TAV_timelineFramesVisited(void);
// The frame lane puts back its kept picture instead of drawing again while nothing it shows
// has changed. How often it did so, and a switch (on by default; off draws every time).
int TAV_frameLaneCacheHits(void);
void TAV_setFrameLaneCacheEnabled(int enabled);
// How often the viewer put its kept picture back instead of drawing the frame again.
int TAV_viewerPictureHits(const TAVDocument *document);
// The play button's action (also the capture screen's Return key).
void TAVDocument_playPause(TAVDocument *document);

// ---- short play (short_play.cpp) ----
// The frames a short play of `frames` frames shows: those up to and including the frame
// under the playhead, fewer when the project starts sooner. 0 when there are no frames.
typedef struct TAVShortPlaySpan {
  int firstFrame, lastFrame;  // root-list numbers of the first and last frame shown
  int startTime, endTime;     // movie times (ms) where it starts and stops
} TAVShortPlaySpan;
int TAV_shortPlaySpan(TAVDocument *document, int frames, TAVShortPlaySpan *span);
// 1 when a short play can start: a project with frames and no sound being recorded.
int TAV_shortPlayAvailable(TAVDocument *document);
// Plays the launch preferences' number of frames up to the playhead, then stops and puts
// the playhead back. Asked while one runs, it starts that one again.
void TAVDocument_shortPlay(TAVDocument *document);
// Part of the playback tick: ends a short play that reached its end. 1 when it did.
int TAV_shortPlayTick(TAVDocument *document);
// 1 while a short play runs on the capture tab, whose camera view then shows it.
int TAV_shortPlayInCameraView(const TAVDocument *document);
// The movie's picture under the playhead (the viewer's picture) over a w x h box at the
// origin; white while there is none yet, nothing without a current frame.
void TAV_drawPlayPicture(const TAVDocument *document, float w, float h);
// The three-disc knob of the sliders, centred at (x, y), radius 1.2 x scale.
void TAV_drawSliderKnob(float x, float y, float scale);
// The same with the centre disc in another grey (a knob with nothing to adjust).
void TAV_drawSliderKnobShaded(float x, float y, float scale, float centreGrey);
// The same with the outer and inner discs in another grey (a slider that is switched off).
void TAV_drawSliderKnobRims(float x, float y, float scale, float rim);
// Scroll-bar press and drag at x (units of the 764-wide bar).
void TAV_scrollBarPress(TAVDocument *document, float x);
void TAV_scrollBarDrag(TAVDocument *document, float x);
// One drag step of c ms on a selected audio track (by its selected state); y picks the lane.
struct TAVTrack;
void TAV_audioTrackDrag(TAVDocument *document, struct TAVTrack *track, int c, float y);
// Movie times of the ruler's ticks for a window; returns how many (at most max).
int TAV_rulerTicks(int start, int range, int *times, int max);
// Called before a frame record is freed (NULL: before a whole project goes), so the
// strip never starts a walk from it.
void TAV_timelineForgetFrame(struct TAVFrame *frame);
// Puts the strip's working state (its walk, batch, kept lane, press and arrow state) back as
// it starts; part of TAVDocument_resetStudio (a document made, a project closed).
void TAV_stripReset(void);
