// Two GL helpers every screen shares: where local coordinates land in the window under the
// current matrices, and a rectangle texture drawn into a rectangle.
#pragma once

#include "gui/view.h"

// The current projection and model-view matrices with the viewport: local points to window
// pixels.
typedef struct TAVWindowMap {
  double m[16];     // projection times model-view, column-major
  int viewport[4];  // x, y, width, height in window pixels
} TAVWindowMap;

TAVWindowMap TAV_windowMap(void);
// 1 when the map has no turn, shear or perspective and keeps both axes' sense: a rectangle
// stays an upright rectangle.
int TAV_windowMapIsFlat(const TAVWindowMap *map);
// The window pixels of the local point (x, y, 0); 0 when it lies at infinity.
int TAV_windowPoint(const TAVWindowMap *map, double x, double y, double window[2]);

// Mirroring of a textured quad; the bits are those of the viewers' reflect flags.
enum { TAV_QUAD_MIRROR = 1, TAV_QUAD_UPSIDE_DOWN = 2 };

// One quad over destination (current units, y up) showing source of a rectangle texture of
// the given size in texels. source is in texels with y up from the picture's bottom edge;
// NULL shows the whole texture. A picture's rows run top-down in its texture, so the quad
// shows it upright; flags then mirror it (a framebuffer copy, whose rows run bottom-up, is
// drawn TAV_QUAD_UPSIDE_DOWN to stay upright). texture 0 draws with the texture as bound;
// any other is bound and rectangle texturing switched on, both left so. Colour and blending
// are the caller's.
void TAV_drawTexturedQuad(unsigned int texture, TAVSize size, TAVRect destination, const TAVRect *source,
                          int flags);
