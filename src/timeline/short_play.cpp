// Short play: the last few frames up to the one under the playhead, played once on the
// movie's clock (so their sound plays with them), after which the playhead goes back where
// it stood. On the capture tab the camera view shows them and then the live picture again,
// so the animator sees the motion run on into the next shot.

#include "document/document.h"
#include "timeline/frame_operations.h"
#include "timeline/timeline.h"
#include "timeline/timeline_internal.h"

int TAV_shortPlaySpan(TAVDocument *document, int frames, TAVShortPlaySpan *span) {
  const int last = TAV_shownFrameNumber(document);
  TAVFrame *lastFrame = tl::frameAt(document, last);
  if (last < 0 || !lastFrame) return 0;
  if (frames < 1) frames = 1;
  span->firstFrame = last - frames + 1 > 0 ? last - frames + 1 : 0;
  span->lastFrame = last;
  span->startTime = GetFrameStartTime(document, span->firstFrame);
  span->endTime = GetFrameStartTime(document, last) + lastFrame->visibleTime;
  return 1;
}

int TAV_shortPlayAvailable(TAVDocument *document) {
  return document->project && !document->sound_api.isRecording && tl::frameCount(document) > 0;
}

void TAVDocument_shortPlay(TAVDocument *document) {
  if (!TAV_shortPlayAvailable(document)) return;
  TAVMovie *movie = tl::movie(document);
  if (!movie) return;
  tl::stopTimelapse(document);
  // Asked again while one runs: the same frames from their start.
  const int from = document->shortPlay.running && document->playback.playing ? document->shortPlay.returnTime
                                                                             : document->timeline.currentTime;
  TAVDocument_stopPlayback(document);
  document->timeline.currentTime = from;
  TAVShortPlaySpan span;
  if (!TAV_shortPlaySpan(document, document->preferences.shortPlayFrames, &span)) return;
  TAVDocument_setCurrentTime(document, span.startTime);
  document->shortPlay.running = 1;
  document->shortPlay.endTime = span.endTime;
  document->shortPlay.returnTime = from;
  document->playback.playing = 1;
  tl::request(document, TAV_REQUEST_PLAYBACK_TIMER, nullptr);
  TAVMovie_start(movie);
  TAVDocument_changed(document);
}

int TAV_shortPlayTick(TAVDocument *document) {
  if (!document->shortPlay.running) return 0;
  TAVMovie *movie = tl::movie(document);
  if (!movie) return 0;
  if (TAVMovie_time(movie) < document->shortPlay.endTime && !TAVMovie_isDone(movie)) return 0;
  const int back = document->shortPlay.returnTime;
  TAVDocument_stopPlayback(document);
  TAVDocument_setCurrentTime(document, back);
  TAVDocument_changed(document);
  return 1;
}

int TAV_shortPlayInCameraView(const TAVDocument *document) {
  return document->shortPlay.running && document->playback.playing &&
         document->currentInterface == TAV_INTERFACE_SNAPSHOT;
}
