// The interface font and the text printers. All interface text is one texture font
// ("arial.ttf" in the resources) at 14 units; without it every call draws nothing and
// measures 0, so a missing font file only costs the program its text.
#include "gui/gui.h"

#include <FTGL/ftgl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "settings/SUtility.h"

// Text is formatted into a stack buffer of this size, which cuts it at 255 characters, and then
// handed to FTGL for drawing or measuring. The font handle travels in a heap cell that the init
// functions make and TAV_DoneFTGL releases. The field functions keep no state: one edits the
// caller's buffer, the other draws it through the printers.
enum { TEXT_BUFFER_SIZE = 256 };

FTGLfont **TAV_InitFTGLFromFile(const char *path) {
  FTGLfont **cell = (FTGLfont **)calloc(1, sizeof(FTGLfont *));
  if (!cell) return NULL;
  *cell = path ? FTGL::ftglCreateTextureFont(path) : NULL;
  // An empty cell is still returned and still has to be released; NULL comes back only when the
  // cell itself cannot be allocated.
  if (!*cell) {
    printf("failed to create texture font\n");
    return cell;
  }
  FTGL::ftglSetFontFaceSize(*cell, 14, 14);
  return cell;
}

FTGLfont **TAV_InitFTGL(void) {
  char path[1024];
  TAV_resourceFilePath("arial.ttf", path);
  return TAV_InitFTGLFromFile(path);
}

void TAV_DoneFTGL(FTGLfont **cell) {
  if (!cell) return;
  if (*cell) FTGL::ftglDestroyFont(*cell);
  free(cell);
}

static FTGLfont *font_of(FTGLfont **cell) { return cell ? *cell : NULL; }

// Glyphs are 2D textures; with the rectangle target still enabled it wins over the 2D
// target and every glyph comes out as a filled box.
static void render_text(FTGLfont *font, const char *text) {
  GLboolean rectangle = glIsEnabled(GL_TEXTURE_RECTANGLE);
  if (rectangle) glDisable(GL_TEXTURE_RECTANGLE);
  FTGL::ftglRenderFont(font, text, FTGL::RENDER_ALL);
  if (rectangle) glEnable(GL_TEXTURE_RECTANGLE);
}

void glPrint(FTGLfont **cell, const char *format, ...) {
  FTGLfont *font = font_of(cell);
  if (!font || !format) return;
  char text[TEXT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  render_text(font, text);
}

// Formats with the same cut as glPrint, so the width is that of the text actually drawn.
float glStringWidth(FTGLfont **cell, const char *format, ...) {
  FTGLfont *font = font_of(cell);
  if (!font || !format) return 0.0f;
  char text[TEXT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return FTGL::ftglGetFontAdvance(font, text);
}

void glPrintTitle(FTGLfont **cell, TAVView *view, int centred, ...) {
  FTGLfont *font = font_of(cell);
  if (!font || !view || !view->title) return;
  char text[TEXT_BUFFER_SIZE];
  va_list args;
  va_start(args, centred);
  vsnprintf(text, sizeof text, view->title, args);
  va_end(args);
  // This colour stays current after the return; only the matrix is restored.
  glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
  glPushMatrix();
  if (centred) {
    float advance = FTGL::ftglGetFontAdvance(font, text);
    // Truncation keeps the offset in whole units: width 100 and advance 41 give 29.5, so 29.
    glTranslatef(truncf((view->frame.width - advance) * 0.5f),
                 truncf(view->frame.height * 0.5f - 4.0f), 0.0f);
  }
  render_text(font, text);
  glPopMatrix();
}

int TAV_fieldKey(char *text, size_t capacity, uint8_t key) {
  if (!text || capacity < 2) return 0;
  size_t length = strlen(text);
  if (key == '\r' || key == '\n') return 1;
  if (key == 127 || key == 8) {
    if (length > 0) text[length - 1] = 0;
    return 0;
  }
  if (key != '.' && key != '/' && (key < '0' || key > '9')) return 0;
  // One byte is reserved for the NUL. With capacity 4, a third character fills the field and
  // commits it; a fourth is dropped but reports a commit again.
  if (length + 1 < capacity) {
    text[length] = (char)key;
    text[++length] = 0;
  }
  return length + 1 >= capacity;
}

void TAV_drawFieldText(FTGLfont **cell, const char *text, int caret) {
  glDisable(GL_TEXTURE_RECTANGLE);
  glColor4f(0, 0, 0, 1);
  glPushMatrix();
  glTranslatef(2, 4, 0);
  glScalef(0.8f, 0.8f, 1);
  glPrint(cell, "%s", text);
  if (caret) {
    // Measured unscaled, because the 0.8 scale applies to the caret too: a width of 30 gives x 32,
    // drawn 2 + 25.6 = 27.6 units from the corner.
    const float x = glStringWidth(cell, "%s", text) + 2;
    glBegin(GL_LINES);
    glVertex2f(x, -2);
    glVertex2f(x, 13);
    glEnd();
  }
  glPopMatrix();
  glColor4f(1, 1, 1, 1);
}
