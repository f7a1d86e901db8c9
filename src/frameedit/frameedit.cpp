// The frame editor: drawing tools, palette, chroma key, templates, frame duration and
// the editing viewer.
// Until the screen's behaviour lands, its views only draw their artwork and take part in
// hover and press; the root also takes the key focus on a press and draws the tool-tip.

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"

void RootFrameEditViewCallback(TAVView *view, TAVEvent *event) {
  StandardFrameEditViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
}

void FrameEditFrameNumberCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditFrameForwardCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditFrameBackCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditFrameDurationLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditFrameDurationSliderCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditFrameDurationResetCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditApplyTemplateCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditSaveTemplateCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditTemplateLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditDoneButtonCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditRevertButtonCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditRedoButtonCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditUndoButtonCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditToolsLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditColorsLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditChromaLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditToolPropertiesLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditPencilToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditLineToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditRectToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditCircleToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditEraserToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditRestoreToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditEyeDropperToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditTextToolCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditColorWellCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditBlackColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditGreenColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditRedColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditYellowColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditWhiteColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditBlueColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditTealColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditPurpleColorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditChromaEnableCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditChromaRangeLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditChromaRangeSliderCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditChromaColorBtnCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditChromaImageCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditBrushSliderCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditFillBoxCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditFillLabelCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditViewerCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditGridOverlayButtonCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditReflectHorCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
void FrameEditReflectVertCallback(TAVView *view, TAVEvent *event) { StandardFrameEditViewCallback(view, event); }
