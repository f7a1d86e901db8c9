// The timeline manager tab: templates, selection properties and durations, grouping,
// duplicating and reversing frames, fitting to audio.
// Until the screen's behaviour lands, its views only draw their artwork and take part in
// hover and press; the root also takes the key focus on a press and draws the tool-tip.

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"

void RootTimelineManagerViewCallback(TAVView *view, TAVEvent *event) {
  StandardTimelineManagerViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
}

void BatchTemplateBtnCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void SaveTemplateCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void SelectionDurationMinusCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void SelectionDurationPlusCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void ResetDurationBtnCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void TimelineGroupToClipButtonCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void TimelineUngroupClipButtonCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void TimelineFitToAudioButtonCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void TimelineDuplicateAudioButtonCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void SelectionPropertiesLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void SelectionFrameRangeLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void SelectionStartTimeLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void SelectionDurationLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void ManagerFrameRangeCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void ManagerStartTimeCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void ManagerDurationCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void TemplateLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void FrameDurationLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void CopyFrameButtonCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }
void ReverseFrameOrderButtonCallback(TAVView *view, TAVEvent *event) { StandardTimelineManagerViewCallback(view, event); }

// The selection-duration field sits on the manager tab and in the frame editor.
void SelectionDurationCallback(TAVView *view, TAVEvent *event) {
  if (event->document->currentInterface == TAV_INTERFACE_FRAME_EDIT)
    StandardFrameEditViewCallback(view, event);
  else
    StandardTimelineManagerViewCallback(view, event);
}
