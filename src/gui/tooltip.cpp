// The context-help tool-tip of a screen, drawn by its root at the end of its drawing.
#include "gui/gui.h"

#include "document/document.h"

void DrawToolTip(TAVDocument *document) {
  if (!document || !document->contexthelp.toolTipOn) return;
  TAV_drawToolTip(document->font, document->contexthelp.message, document->contexthelp.position);
}
