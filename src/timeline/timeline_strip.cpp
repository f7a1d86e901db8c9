// The timeline strip of the shared frame: the time ruler, the frame and audio lanes, the
// scroll bar with its arrows and the zoom slider.
// Until their behaviour lands, these views only draw their artwork and take part in hover
// and press, using the standard handler of the tab they are shown on.

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"

static void shared_handler(TAVView *view, TAVEvent *event) {
  TAVScreen_sharedStandard(view, event, StandardViewCallback);
}

void TimeScaleDisplayCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void TimelineSliderCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void TimelineFrameDisplayCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void TimelineAudioDisplayCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void TimelineScrollLeftCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void TimelineScrollRightCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void TimelineScaleSliderCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
