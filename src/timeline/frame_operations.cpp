// Operations on the frame selection. Placeholders until the frame operations land: each
// leaves the project unchanged.
#include "timeline/frame_operations.h"

void SelectAllFrames(TAVDocument *document) { (void)document; }
void TAVDocument_copyFrames(TAVDocument *document) { (void)document; }
void ReverseFrameOrder(TAVDocument *document) { (void)document; }
void groupClip(TAVDocument *document) { (void)document; }
void ungroupClip(TAVDocument *document) { (void)document; }
void TAVDocument_updateSelectionTimes(TAVDocument *document) { (void)document; }
