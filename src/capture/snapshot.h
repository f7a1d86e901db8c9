// The capture tab's operations that other screens call.
#pragma once

#include "document/document.h"

// Reloads the onion-skin picture from onionSkinning.currentFrame.
void UpdateOnionskin(TAVDocument *document);
