// A document with a new project on the test-pattern camera, shown on one of the capture tabs:
// the fixture of the capture and time-lapse tab tests. Snapshots skip the camera's pause.
#pragma once

#include <string>

#include "capture/QTCamera.h"
#include "document/document_fixture.h"
#include "project/project_ops.h"

namespace capturetest {

class CameraProjectTest : public doctest::DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    if (HasFatalFailure()) return;
    QTCamera_setSavePause(0);
    TAVProject_setCameraFactory(camera_at_location);
  }
  void TearDown() override {
    TAVDocument_closeProject(doc);
    TAVProject_setCameraFactory(nullptr);
    QTCamera_setSavePause(0.1);
    location() = "testsrc";
    DocumentTest::TearDown();
  }
  // A new project named name in the workspace, its camera on location, shown on the tab; at
  // width x height when given, else at the current resolution.
  void newProjectOn(const char *name, int interface, const char *cameraLocation, int width = 0, int height = 0) {
    location() = cameraLocation;
    if (width > 0) TAVDocument_newProjectAtSize(doc, workspace.file(name).c_str(), width, height);
    else TAVDocument_newProject(doc, workspace.file(name).c_str());
    ASSERT_NE(doc->project, nullptr);
    ASSERT_NE(doc->camera, nullptr);
    goTo(interface);
    ASSERT_EQ(doc->currentInterface, interface);
    ASSERT_EQ(doc->camera->open, 1);
  }
  int frames() { return doc->project->firstClip->frameCount; }

private:
  static std::string &location() {
    static std::string where = "testsrc";
    return where;
  }
  static QTCamera *camera_at_location(TAVDocument *, int *w, int *h) {
    QTCamera *c = QTCamera_init(location().c_str());
    if (c) *w = c->videoWidth, *h = c->videoHeight;
    return c;
  }
};

}  // namespace capturetest
