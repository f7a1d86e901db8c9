// The document's operations on whole projects (new, open, save, autosave, close, export).
// The first six are declared with the document record; these are the rest.
#pragma once
#include <stdint.h>

#include "document/document.h"
#include "project/project.h"

// Makes the camera for a project being set up (not yet started; it is then set to the
// project's frame size). The size it fills is not used. NULL: no camera.
typedef QTCamera *(*TAVCameraFactory)(TAVDocument *document, int *width, int *height);
void TAVProject_setCameraFactory(TAVCameraFactory factory);

// A new project whose frames are width x height for its whole life (even numbers; a size
// out of range is 640 x 480). TAVDocument_newProject makes one at the current resolution.
void TAVDocument_newProjectAtSize(TAVDocument *document, const char *path, int width, int height);

// Zoom of the timeline after opening a project of frameCount frames: about ten frames fill
// the strip, within [0.001, 1].
float TAV_openZoom(int32_t frameCount);

// Export with the choices made in the export dialog, to path, then ask the shell to open path.
void TAVDocument_export(TAVDocument *document, const char *path);
// The menu's export-to-workspace item; 1 when the movie was written.
int TAVDocument_exportToWorkspace(TAVDocument *document);
// The menu's export-and-show item (preset export to the project folder); 1 on success.
int TAVDocument_exportAndShow(TAVDocument *document);
