// The drawing engine's entry points that the document core calls.
#pragma once

#include "document/document.h"

void InitDraw(TAVDocument *document);           // start drawing on the current frame
void StopDraw(TAVDocument *document);           // end the drawing and keep the result
void TAVDraw_endChroma(TAVDocument *document);  // end chroma keying of the edited frame
void BatchApply(TAVDocument *document);         // apply the template to the selection
void SaveTemplate(TAVDocument *document);       // the current drawing becomes the template
