// The audio tab: record and import buttons, level meter, recording indicator and the
// properties of the selected track.
// Until the screen's behaviour lands, its views only draw their artwork and take part in
// hover and press; the root also takes the key focus on a press and draws the tool-tip.

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"

void RootAudioViewCallback(TAVView *view, TAVEvent *event) {
  StandardAudioViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
}

void AudioRecordCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioImportCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioLevelMeterCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioLevelMeterLabelCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioRecordIndicatorCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioRecordIndicatorLabelCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioPropertiesLabelCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackIdLabelCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackStartLabelCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackDurationLabelCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackVolumeLabelCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackIdDisplayCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackStartDisplayCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackDurationDisplayCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
void AudioTrackVolumeControlCallback(TAVView *view, TAVEvent *event) { StandardAudioViewCallback(view, event); }
