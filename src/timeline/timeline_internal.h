// Small helpers shared by the timeline's files.
#pragma once

#include "document/document.h"
#include "project/project.h"
#include "media/player.h"

namespace tl {

inline TAVClip *root(TAVDocument *d) { return d->project ? d->project->firstClip : nullptr; }
inline TAVClip *current(TAVDocument *d) {
  if (!d->project) return nullptr;
  return d->project->currentClip ? d->project->currentClip : d->project->firstClip;
}
inline TAVMovie *movie(TAVDocument *d) {
  return d->project && d->project->movie ? d->project->movie->movie : nullptr;
}
inline TAVMovieTrack *videoTrack(TAVDocument *d) {
  return d->project && d->project->movie ? d->project->movie->videoTrack : nullptr;
}
inline int frameCount(TAVDocument *d) {
  TAVClip *c = current(d);
  return c && c->firstFrame ? c->frameCount : 0;
}
inline TAVFrame *frameAt(TAVDocument *d, int index) {
  TAVClip *r = root(d);
  if (!r || index < 0) return nullptr;
  TAVFrame *f = r->firstFrame;
  for (int i = 0; i < index && f; ++i) f = f->next;
  return f;
}
inline void stopTimelapse(TAVDocument *d) {
  if (d->timelapse.inProgress == 1) d->timelapse.inProgress = 0;
}
inline void request(TAVDocument *d, int code, void *data) { TAVDocument_request(d, code, data); }

}  // namespace tl

// Opens the frame editor on the current frame when the preferences, the project and the
// navigation state allow it. prepare: also stop recording, playback and the camera first.
void TAV_openFrameEditor(TAVDocument *document, int prepare);
