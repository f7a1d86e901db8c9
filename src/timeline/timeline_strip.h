// What the timeline strip's files share: the batch the frame lane is collected into, the
// strip's one record of working state, and the small helpers every lane and control uses.
#pragma once

#include <GL/gl.h>

#include <utility>
#include <vector>

#include "document/document.h"
#include "gui/gui.h"

namespace tl {

// ---- the batch (timeline_strip_batch.cpp) ----
struct Vertex {
  float x, y, r, g, b, a;
};
struct TexVertex {
  float x, y, u, v, r, g, b, a;
};
// Shapes of one kind: their corners, and the primitives' corner numbers in drawing order.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<GLuint> indices;
  void clear() {
    vertices.clear();
    indices.clear();
  }
  GLuint base() const { return (GLuint)vertices.size(); }
};
struct Batch {
  Mesh lines, triangles, overlays;  // overlays: bands and marks, above the cradles
  std::vector<std::pair<unsigned, std::vector<TexVertex>>> pages;  // thumbnails by atlas texture
  void clear() {
    lines.clear();
    triangles.clear();
    overlays.clear();
    for (auto &p : pages) p.second.clear();
  }
  std::vector<TexVertex> &page(unsigned texture) {
    for (auto &p : pages)
      if (p.first == texture) return p.second;
    pages.emplace_back(texture, std::vector<TexVertex>());
    return pages.back().second;
  }
};

// Sends the batch collected so far, and empties it.
void flushBatch(void);
// Appends every corner, index and texture coordinate of the batch to a kept picture's key.
void appendBatchKey(std::vector<unsigned char> &key);
// Octagon corners, counter-clockwise from the bottom edge's left end; c is the corner cut.
void octagonPoints(float x0, float x1, float y0, float y1, float c, float pts[8][2]);
// The same octagon drawn at once as one primitive of mode (a loop or a polygon).
void octagon(float x0, float x1, float y0, float y1, float c, GLenum mode);

// ---- the record ----
// One audio track as the audio lane shows it, in the lane's units.
struct TrackShape {
  float x0, x1;  // the box's ends
  int upper;     // drawn in the upper half
  int selected;  // the selected colours
  int firstX;    // the waveform's first point
  std::vector<float> wave;
};

struct ArrowState {
  TAVView *view;  // the arrow's view, once it took a press
  int pressed;    // the arrow took the press
  int inside;     // the pointer is over it
};

// Where the last visible-frames lookup found the window's first frame.
struct FrameWalk {
  TAVProject *project;           // the project it was found in
  TAVFrame *head, *tail, *frame;  // the root list's ends then, and the frame found
  int count, runtime, index, start;  // the list's length and running time then; the frame's place
};

struct StripState {
  FrameWalk walk{};                      // reused while the list and the movie still agree with it
  int visited = 0;                       // frames the last lookup stepped over
  Batch batch;                           // the frame lane's shapes, collected for one send
  int batching = 0;                      // 1 while the lane collects; painters called alone flush at once
  TAVKeptPicture lanePicture{TAVKeptPicture::kQuad};  // the frame lane's pixels, kept between draws
  bool laneCacheEnabled = true;          // off: the lane is drawn every time (comparisons); kept by a reset
  std::vector<unsigned char> laneKey;    // the lane's key as it is built (its memory is reused)
  std::vector<TrackShape> audioShapes;   // the audio lane's tracks as they are drawn (likewise)
  int audioTime = 0;                     // movie time under the pointer at the last audio press or drag step
  ArrowState arrows[2]{};                // the scroll arrows, left and right
};
extern StripState gStrip;

// ---- helpers (timeline_strip.cpp) ----
// The shared frame's handling: the current tab's standard handler, the bare transform in a
// transition.
void stripHandler(TAVView *view, TAVEvent *event);
// The view holds the root's press.
int holdsPress(TAVDocument *document, TAVView *view);
// Movie time at x of the 800-unit strip.
float timeAt(TAVDocument *document, float x);
// The pointer came over the view: its help text starts counting.
void enterHelp(TAVView *view, TAVEvent *event);
// Cuts what follows at the screen's right edge where the viewport does not already.
void clipAtRightEdge(void);
// The frame at index is in the selection.
int isSelected(TAVDocument *document, int index);

}  // namespace tl
