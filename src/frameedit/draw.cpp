// The drawing engine. Placeholders until it lands: nothing is drawn and no history file
// is written.
#include "frameedit/draw.h"

void InitDraw(TAVDocument *document) { (void)document; }
void StopDraw(TAVDocument *document) { (void)document; }
void TAVDraw_endChroma(TAVDocument *document) { (void)document; }
void BatchApply(TAVDocument *document) { (void)document; }
void SaveTemplate(TAVDocument *document) { (void)document; }
