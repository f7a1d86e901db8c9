// The thumbnail atlas: 64 x 48 thumbnails in pages of 16 x 21 cells, so the timeline binds one
// texture per page. Pages keep only the 1024 x 1008 pixels their cells use.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "project/project.h"
#include "project/project_internal.h"
#include "project/undo.h"

// Bumped whenever any atlas texture changes, so drawings cached from the atlas know.
static unsigned g_thumbGeneration = 0;

unsigned TAV_thumbAtlasGeneration(void) { return g_thumbGeneration; }

using tavproject::gUseGL;

TAVThumbPage *tav_newThumbPage(void) {
  TAVThumbPage *page = (TAVThumbPage *)calloc(1, sizeof(TAVThumbPage));
  if (!page) return nullptr;
  page->rowBytes = TAV_THUMB_PAGE_W * 4;
  // The pixels start out black. With GL the texture is the page's only copy: a second one in
  // memory would cost 4 MB per 336 frames for nothing the timeline reads.
  std::vector<uint8_t> blank;
  if (gUseGL) blank.assign((size_t)page->rowBytes * TAV_THUMB_PAGE_H, 0);
  else page->gworld = (uint8_t *)calloc((size_t)page->rowBytes * TAV_THUMB_PAGE_H, 1);
  if (gUseGL) {
    GLint oldRow = 0, oldAlign = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &oldRow);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, page->rowBytes / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, tex);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, TAV_THUMB_PAGE_W, TAV_THUMB_PAGE_H, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8, blank.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, oldRow);
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
    page->texture = tex;
    ++g_thumbGeneration;
  }
  return page;
}

void tav_destroyThumbPage(TAVThumbPage *page) {
  if (!page) return;
  if (page->texture && gUseGL) {
    GLuint tex = page->texture;
    glDeleteTextures(1, &tex);
    ++g_thumbGeneration;  // a new page may get the same texture name
  }
  free(page->gworld);
  free(page);
}

// Uploads the copied part of one cell (63 x 47; the last row and column keep what they had).
static void upload_cell(TAVThumbPage *page, int x, int y, const uint8_t *thumb, int32_t rowBytes) {
  if (!page->texture || !gUseGL) return;
  GLint oldRow = 0, oldAlign = 0;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &oldRow);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, page->texture);
  glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, x, y, TAV_THUMB_W - 1, TAV_THUMB_H - 1, GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8, thumb);
  ++g_thumbGeneration;
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, oldRow);
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
  glFlush();
}

int TAV_thumbLocation(const TAVProject *project, int32_t index, TAVThumbPage **page, int32_t *x,
                      int32_t *y) {
  if (index < 0) return 0;
  TAVThumbPage *pg = project->thumbPages;
  for (int32_t k = index / TAV_THUMBS_PER_PAGE; k > 0 && pg; --k) pg = pg->next;
  if (!pg) return 0;
  int32_t c = index % TAV_THUMBS_PER_PAGE;
  if (page) *page = pg;
  if (x) *x = (c % TAV_THUMB_COLS) * TAV_THUMB_W;
  if (y) *y = (c / TAV_THUMB_COLS) * TAV_THUMB_H;
  return 1;
}

int32_t TAV_addThumbToGrid(TAVProject *project, const uint8_t *thumbBuffer, int32_t rowBytes) {
  TAVThumbSlot *slot = project->freeThumbs;
  int32_t n = slot->index;
  TAVThumbPage *page = nullptr;
  int32_t x = 0, y = 0;
  if (TAV_thumbLocation(project, n, &page, &x, &y) && thumbBuffer) {
    // 47 rows of 63 pixels: the cell's last row and column keep what they had, which leaves
    // a one-pixel gutter between neighbouring thumbnails when the page is sampled.
    if (page->gworld)
      for (int r = 0; r < TAV_THUMB_H - 1; ++r)
        memcpy(page->gworld + (size_t)(y + r) * page->rowBytes + (size_t)x * 4,
               thumbBuffer + (size_t)r * rowBytes, (TAV_THUMB_W - 1) * 4);
    upload_cell(page, x, y, thumbBuffer, rowBytes);
  }
  if (slot->next) {
    project->freeThumbs = slot->next;
    free(slot);
  } else {
    slot->index += 1;
    if (slot->index % TAV_THUMBS_PER_PAGE == 0) {
      TAVThumbPage *last = project->thumbPages;
      while (last->next) last = last->next;
      last->next = tav_newThumbPage();
    }
  }
  return n;
}

void TAV_markThumbUnused(TAVProject *project, TAVFrame *frame) {
  if (!frame || frame->thumbIndex < 0) return;
  // An undo may show the frame again: its cell is not given to another one.
  if (TAVUndo_keepsRemoved(project)) return;
  TAVThumbSlot *s = (TAVThumbSlot *)calloc(1, sizeof(TAVThumbSlot));
  if (!s) return;
  s->index = frame->thumbIndex;
  s->next = project->freeThumbs;
  project->freeThumbs = s;
}
