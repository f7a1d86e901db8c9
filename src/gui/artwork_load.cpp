// Artwork pictures from the resource folder into rectangle textures: file, pixel
// buffer, texture; the pixel buffer is only a stepping stone.
#include "gui/gui.h"

#include <GL/gl.h>

#include "image/image.h"
#include "settings/SUtility.h"

// Fills and empties the artwork table one screen at a time, with 0 in a slot meaning no texture is
// held. A picture whose file can't be read also gives 0, so the next load of its screen tries that
// file again.
uint32_t TAVGlobal_loadPictureFromPath(const char *path) {
  if (!path) return 0;
  GWorldPtr pixels = NULL;
  if (!TAV_createGWorldFromFile(path, &pixels) || !pixels) return 0;
  unsigned int texture = 0;
  TAV_glCreateTextureFromGWorld(&pixels, &texture);
  TAV_deleteGWorld(&pixels);
  return texture;
}

uint32_t TAVGlobal_loadPicture(const char *name) {
  char path[1024];
  TAV_resourceFilePath(name, path);
  return TAVGlobal_loadPictureFromPath(path);
}

void TAVGlobal_deletePicture(uint32_t texture) {
  if (texture) TAV_glDeleteTexture(texture);
}

void TAVGlobal_loadInterface(int interface) {
  const char *files[4];
  // An interface without a set gives a count of 0, so the loop never reads the unfilled names.
  const int count = TAVGlobal_interfacePictures(interface, files);
  for (int i = 0; i < count; ++i) {
    uint32_t *name = TAVGlobal_pictureSlot(interface, i);
    // A filled slot is kept, so repeated loads don't leak its texture.
    if (*name == 0) *name = TAVGlobal_loadPicture(files[i]);
  }
}

void TAVGlobal_deleteInterface(int interface) {
  const char *files[4];
  const int count = TAVGlobal_interfacePictures(interface, files);
  for (int i = 0; i < count; ++i) {
    uint32_t *name = TAVGlobal_pictureSlot(interface, i);
    // The slot must be zeroed after this, or a later load would take the deleted name for a live
    // texture.
    TAVGlobal_deletePicture(*name);
    *name = 0;
  }
}
