// The screens' artwork table: which picture files make each screen, and the texture
// names they are loaded into. A screen's set is loaded when the studio moves to it and
// deleted when it moves away, so only one or two screens' pictures are ever resident.
#include "gui/gui.h"

#include <string.h>

TAVGlobalTable TAVGlobal;

namespace {

struct Picture {
  uint32_t TAVGlobalTable::*slot;
  const char *file;
};

struct ScreenSet {
  int interface;
  Picture pictures[4];
  int count;
};

const ScreenSet kScreens[] = {
    {TAV_ARTWORK_SNAPSHOT,
     {{&TAVGlobalTable::snapshotNormal, "snapshot_normal.jpg"},
      {&TAVGlobalTable::snapshotActive, "snapshot_active.jpg"},
      {&TAVGlobalTable::snapshotHover, "snapshot_hover.jpg"}},
     3},
    {TAV_ARTWORK_AUDIO,
     {{&TAVGlobalTable::audioNormal, "audio_normal.jpg"},
      {&TAVGlobalTable::audioActive, "audio_active.jpg"},
      {&TAVGlobalTable::audioHover, "audio_hover.jpg"},
      {&TAVGlobalTable::audioMeters, "audio_meters.jpg"}},
     4},
    {TAV_ARTWORK_TIMELAPSE,
     {{&TAVGlobalTable::timelapseNormal, "timelapse_normal.jpg"},
      {&TAVGlobalTable::timelapseActive, "timelapse_active.jpg"},
      {&TAVGlobalTable::timelapseHover, "timelapse_hover.jpg"}},
     3},
    {TAV_ARTWORK_MANAGER,
     {{&TAVGlobalTable::managerNormal, "timeline_normal.jpg"},
      {&TAVGlobalTable::managerActive, "timeline_active.jpg"},
      {&TAVGlobalTable::managerHover, "timeline_hover.jpg"}},
     3},
    {TAV_ARTWORK_FRAMEEDIT,
     {{&TAVGlobalTable::frameEditNormal, "frameedit_normal.jpg"},
      {&TAVGlobalTable::frameEditActive, "frameedit_active.jpg"},
      {&TAVGlobalTable::frameEditHover, "frameedit_hover.jpg"}},
     3},
    {TAV_ARTWORK_SPLASH,
     {{&TAVGlobalTable::splashNormal, "splash_normal.jpg"},
      {&TAVGlobalTable::splashActive, "splash_active.jpg"},
      {&TAVGlobalTable::splashHover, "splash_hover.jpg"}},
     3},
};

const ScreenSet *screen_set(int interface) {
  for (const ScreenSet &set : kScreens)
    if (set.interface == interface) return &set;
  return nullptr;
}

}  // namespace

void TAVGlobal_clear(void) {
  for (const ScreenSet &set : kScreens)
    for (int i = 0; i < set.count; ++i) TAVGlobal.*(set.pictures[i].slot) = 0;
}

int TAVGlobal_interfaceTextures(int interface, uint32_t *normal, uint32_t *active, uint32_t *hover) {
  const ScreenSet *set = screen_set(interface);
  // Normal, active and hover are the first three of every set.
  if (normal) *normal = set ? TAVGlobal.*(set->pictures[0].slot) : 0;
  if (active) *active = set ? TAVGlobal.*(set->pictures[1].slot) : 0;
  if (hover) *hover = set ? TAVGlobal.*(set->pictures[2].slot) : 0;
  return set != nullptr;
}

int TAVGlobal_interfacePictures(int interface, const char *files[4]) {
  const ScreenSet *set = screen_set(interface);
  if (!set) return 0;
  for (int i = 0; i < set->count; ++i) files[i] = set->pictures[i].file;
  return set->count;
}

uint32_t *TAVGlobal_pictureSlot(int interface, int index) {
  const ScreenSet *set = screen_set(interface);
  if (!set || index < 0 || index >= set->count) return nullptr;
  return &(TAVGlobal.*(set->pictures[index].slot));
}
