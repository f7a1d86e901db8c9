// The capture tab: live camera picture, snap button and the onion-skin controls.
// Until the screen's behaviour lands, its views only draw their artwork and take part in
// hover and press; the root also takes the key focus on a press and draws the tool-tip.

#include "document/document.h"
#include "document/screens.h"
#include "gui/gui.h"
#include "capture/snapshot.h"

void RootSnapshotViewCallback(TAVView *view, TAVEvent *event) {
  StandardSnapshotViewCallback(view, event);
  TAVScreen_rootBehaviour(view, event, 1);
}

void CameraCallback(TAVView *view, TAVEvent *event) { StandardSnapshotViewCallback(view, event); }
void SnapCallback(TAVView *view, TAVEvent *event) { StandardSnapshotViewCallback(view, event); }
void OnionskinCallback(TAVView *view, TAVEvent *event) { StandardSnapshotViewCallback(view, event); }
void OnionskinPrevCallback(TAVView *view, TAVEvent *event) { StandardSnapshotViewCallback(view, event); }
void OnionskinNextCallback(TAVView *view, TAVEvent *event) { StandardSnapshotViewCallback(view, event); }
void OnionskinSliderCallback(TAVView *view, TAVEvent *event) { StandardSnapshotViewCallback(view, event); }

// Placeholder until onion skinning lands: there is no onion-skin picture to reload yet.
void UpdateOnionskin(TAVDocument *document) { (void)document; }
