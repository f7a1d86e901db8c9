// The time-lapse tab: camera preview, interval and duration sliders, stamp options,
// countdown and the start button.
// Until the screen's behaviour lands, its views only draw their artwork and take part in
// hover and press; the root also takes the key focus on a press and draws the tool-tip.

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"

void RootTimelapseViewCallback(TAVView *view, TAVEvent *event) {
  StandardTimelapseViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
}

void TimelapseCameraCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseIntervalLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseDurationLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseIntervalCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseDurationCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseSliderIntervalCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseSliderDurationCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStrip1SecondLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStrip30SecondLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStrip1MinuteLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStrip30MinuteLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStrip1HourLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStrip12HourLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStrip24HourLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void timelapseStripInfinityLabel(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseTimeStampLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseTimeStampCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseTimeStampPosCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseTimeStampColorCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseStartTimeLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseStartTimeCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseCountdownLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseCountdownCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseRemainingSnapsLabelCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseRemainingSnapsCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
void TimelapseStartButtonCallback(TAVView *view, TAVEvent *event) { StandardTimelapseViewCallback(view, event); }
