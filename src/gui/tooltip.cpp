// The context-help tool-tip of a screen, drawn by its root at the end of its drawing.
#include "gui/gui.h"

#include "document/document.h"

void DrawToolTip(TAVDocument *document) {
  if (!document) return;
  TAVToolTipState state;
  state.message = document->contexthelp.message;
  state.stillTime = document->contexthelp.stillTime;
  state.toolTipOn = &document->contexthelp.toolTipOn;
  state.position = &document->contexthelp.position;
  state.mouse = document->mouse;
  // The same clock that stamps stillTime, counted in whole seconds.
  TAV_drawToolTip(document->font, state, (long)TAVDocument_now());
}
