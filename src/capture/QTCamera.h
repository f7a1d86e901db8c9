// The camera object as the document core sees it: opened while a capture screen is
// shown, closed when leaving it, destroyed with the project.
#pragma once

class QTCamera;

void QTCamera_Open(QTCamera *camera);     // starts the capture session if it is not running
void QTCamera_Close(QTCamera *camera);    // stops it if it is running
void QTCamera_Destroy(QTCamera *camera);  // releases the camera
void QTCamera_reset(QTCamera *camera);    // re-attaches the device
int QTCamera_isOpen(const QTCamera *camera);  // 1 while the session runs
