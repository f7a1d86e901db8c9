// Rectangle-cutting routines: a button is the rectangle of its own frame cut out of one
// of its screen's full-screen pictures, so every view costs one quad. Also the tints of
// the tabs and action buttons, and the tool-tip box.
#include "gui/gui.h"

#include "gui/gl_helpers.h"

#include <GL/gl.h>
#include <GL/glext.h>

// Artwork is 800 x 600 with row 0 at the top; screen y grows upwards.
static const TAVSize kPictureSize = {800.0f, 600.0f};
static const float kScreenWidth = 800.0f;
static const float kToolTipMaxY = 584.0f;

// The screens' pictures are JPEGs, opaque everywhere, and are drawn in plain white: blending
// them gives exactly the picture itself, so it is left off. That spares the rasterizer a
// read of the target for every pixel, and the full-screen background is most of the pixels.

TAVOpaqueScope::TAVOpaqueScope() : blend_(glIsEnabled(GL_BLEND) ? 1 : 0) {
  if (blend_) glDisable(GL_BLEND);
}

TAVOpaqueScope::~TAVOpaqueScope() {
  if (blend_) glEnable(GL_BLEND);
}

void DrawViewTexture(TAVView *view) {
  if (!view) return;
  const TAVRect f = view->frame;
  const float m = (float)view->shadow;
  const TAVOpaqueScope opaque;
  if (view->shadow == 0) {
    DrawTexturedRect(TAVRect_create(0, 0, f.width, f.height), f);
    return;
  }
  // The picture's drop shadow lies right of and below the frame, its highlight 1 unit
  // left and above: include both.
  const TAVRect source = TAVRect_create(f.x - 1.0f, f.y - m, f.width + m + 1.0f, f.height + 1.0f + m);
  DrawTexturedRect(TAVRect_create(-1.0f, -m, source.width, source.height), source);
}

void DrawViewIn(uint32_t picture, TAVView *view) {
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, picture);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  DrawViewTexture(view);
}

void DrawTexturedRect(TAVRect destination, TAVRect source) {
  TAV_drawTexturedQuad(0, kPictureSize, destination, &source, 0);
}

void TAV_drawLetterboxBars(TAVRect area, TAVRect picture) {
  const float ax1 = area.x + area.width, ay1 = area.y + area.height;
  const float px1 = picture.x + picture.width, py1 = picture.y + picture.height;
  if (picture.x <= area.x && picture.y <= area.y && px1 >= ax1 && py1 >= ay1) return;
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  const GLboolean rectangle = glIsEnabled(GL_TEXTURE_RECTANGLE);
  if (rectangle) glDisable(GL_TEXTURE_RECTANGLE);
  const TAVOpaqueScope opaque;
  glColor4f(30 / 255.0f, 30 / 255.0f, 30 / 255.0f, 1);  // the viewer panels' #1E1E1E
  if (picture.y > area.y) glRectf(area.x, area.y, ax1, picture.y);
  if (py1 < ay1) glRectf(area.x, py1, ax1, ay1);
  if (picture.x > area.x) glRectf(area.x, picture.y, picture.x, py1);
  if (px1 < ax1) glRectf(px1, picture.y, ax1, py1);
  if (rectangle) glEnable(GL_TEXTURE_RECTANGLE);
  glColor4fv(colour);
}

static void kind_colour(int kind, float rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0.0f;
  if (kind == 2) {
    rgb[1] = 1.0f;
  } else if (kind == 3) {
    rgb[0] = rgb[1] = 1.0f;
  } else {
    rgb[2] = 1.0f;
  }
}

// Tints are flat colour: keep the artwork's texturing out of them, and hand the caller
// back the state it had.
class UntexturedScope {
public:
  UntexturedScope() : rectangle_(glIsEnabled(GL_TEXTURE_RECTANGLE)) {
    if (rectangle_) glDisable(GL_TEXTURE_RECTANGLE);
  }
  ~UntexturedScope() {
    if (rectangle_) glEnable(GL_TEXTURE_RECTANGLE);
  }

private:
  GLboolean rectangle_;
};

// A tint's colour, used with texturing off for as long as the tint lives.
class Tint {
public:
  explicit Tint(int kind) { kind_colour(kind, rgb_); }
  void colour(float alpha) const { glColor4f(rgb_[0], rgb_[1], rgb_[2], alpha); }

private:
  UntexturedScope untextured_;
  float rgb_[3];
};

void primaryColor(TAVView *view, int kind) {
  if (!view) return;
  const Tint tint(kind);
  const float w = view->frame.width, h = view->frame.height;
  glPushMatrix();
  glTranslatef(1.0f, 0.0f, 0.0f);
  tint.colour(0.2f);
  glBegin(GL_POLYGON);
  glVertex2f(-0.5f, 2.0f);
  glVertex2f(2.0f, 0.0f);
  glVertex2f(w - 3.0f, 0.0f);
  glVertex2f(w - 0.5f, 4.0f);
  glVertex2f(w - 0.5f, h - 4.0f);
  glVertex2f(w - 4.0f, h);
  glVertex2f(4.0f, h);
  glVertex2f(-0.5f, h - 4.0f);
  glEnd();
  glPopMatrix();
}

void tabColor(TAVView *view, int kind) {
  if (!view) return;
  const Tint tint(kind);
  tint.colour(0.2f);
  glRectf(0.0f, 0.0f, view->frame.width, view->frame.height);
}

void tabColorCur(TAVView *view, int kind) {
  if (!view) return;
  const Tint tint(kind);
  const float w = view->frame.width, h = view->frame.height;
  glShadeModel(GL_SMOOTH);
  glBegin(GL_QUADS);
  tint.colour(0.0f);
  glVertex2f(1.0f, 0.0f);
  tint.colour(0.2f);
  glVertex2f(1.0f, h);
  glVertex2f(w + 1.0f, h);
  tint.colour(0.0f);
  glVertex2f(w + 1.0f, 0.0f);
  glEnd();
}

TAVPoint TAV_toolTipOrigin(TAVPoint at, float textWidth) {
  const float w = textWidth + 5.0f;
  TAVPoint origin = at;
  if (origin.x > kScreenWidth - w) origin.x = kScreenWidth - w;
  if (origin.y > kToolTipMaxY) origin.y = kToolTipMaxY;
  return origin;
}

int TAV_updateToolTip(TAVToolTipState state, long now) {
  if (!state.message || !state.message[0] || now - state.stillTime < 2) {
    *state.toolTipOn = 0;
    return 0;
  }
  if (!*state.toolTipOn) {
    *state.toolTipOn = 1;
    *state.position = state.mouse;  // the tip stays put while the pointer wanders
  }
  return 1;
}

void TAV_drawToolTip(FTGLfont **cell, const char *message, TAVPoint position) {
  if (!message || !message[0]) return;
  // Help texts are shown as they are written, never read as a format.
  const float textWidth = glStringWidth(cell, "%s", message);
  const float w = textWidth + 5.0f;
  const TAVPoint origin = TAV_toolTipOrigin(position, textWidth);
  UntexturedScope untextured;
  glPushMatrix();
  glTranslatef(origin.x, origin.y, 0.0f);
  glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
  glRectf(-3.0f, -3.0f, w, 14.0f);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_LINE_LOOP);
  glVertex2f(-3.0f, -3.0f);
  glVertex2f(w, -3.0f);
  glVertex2f(w, 14.0f);
  glVertex2f(-3.0f, 14.0f);
  glEnd();
  glPrint(cell, "%s", message);
  glPopMatrix();
}

void StandardViewCallback(TAVView *view, TAVEvent *event) {
  if (!view || !event) return;
  if (event->code == TAV_EVENT_DRAW_BEGIN) {
    glPushMatrix();
    glTranslatef(view->frame.x, view->frame.y, 0.0f);
  } else if (event->code == TAV_EVENT_DRAW_END) {
    glPopMatrix();
  }
}

void DrawCheckCross(void) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  glLineWidth(1);
  glBegin(GL_LINES);
  glVertex2f(0, 0), glVertex2f(13, 13);
  glVertex2f(0, 13), glVertex2f(13, 0);
  glEnd();
  glColor4f(1, 1, 1, 1);
}

void DrawDisabled(int interface, TAVView *view) {
  if (!view) return;
  uint32_t active = 0;
  // During a transition there is no current screen to take the picture from.
  if (TAVGlobal_interfaceTextures(interface, NULL, &active, NULL)) {
    // Callers come here after their handler has switched texturing off again.
    const GLboolean rectangle = glIsEnabled(GL_TEXTURE_RECTANGLE);
    DrawViewIn(active, view);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    if (!rectangle) glDisable(GL_TEXTURE_RECTANGLE);
  }
  glTranslatef(1.0f, -2.0f, 0.0f);
}
