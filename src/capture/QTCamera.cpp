// The camera object. Only its open/closed state exists so far: no camera is ever made
// until the capture sources land, so the document's camera stays NULL and these are
// reached only through a camera made elsewhere.
#include "capture/QTCamera.h"

class QTCamera {
public:
  int open = 0;  // 1 while the capture session runs
};

void QTCamera_Open(QTCamera *camera) { camera->open = 1; }
void QTCamera_Close(QTCamera *camera) { camera->open = 0; }
void QTCamera_Destroy(QTCamera *camera) { delete camera; }
void QTCamera_reset(QTCamera *camera) { (void)camera; }
int QTCamera_isOpen(const QTCamera *camera) { return camera->open; }
