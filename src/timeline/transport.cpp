// The viewer, its transport buttons, the frame-rate field and slider, and the edit and
// delete buttons of the shared frame.
// Until their behaviour lands, these views only draw their artwork and take part in hover
// and press, using the standard handler of the tab they are shown on.

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"

static void shared_handler(TAVView *view, TAVEvent *event) {
  TAVScreen_sharedStandard(view, event, StandardViewCallback);
}

void InfoAreaCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void ViewerCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void FirstFrameCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void PlayPauseCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void LastFrameCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void DeleteSelectionButtonCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void EditFrameButtonCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void FramerateDisplayCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
void FramerateSliderCallback(TAVView *view, TAVEvent *event) { shared_handler(view, event); }
