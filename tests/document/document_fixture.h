// A document wired for tests: a private workspace, a scripted request handler that
// records every request and gives chosen answers, recording sound operations, a clock
// the test moves by hand, and a headless GL context for the artwork the screens load.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "document/document.h"
#include "project/project.h"
#include "gui/gui.h"
#include "support/gl_context.h"
#include "support/test_util.h"

namespace doctest {

struct Request {
  int code;
  std::string text;  // the data as text, for the requests that carry one
};

// What the shell would answer.
struct Script {
  int cancelSaveCheck = 0;  // request 17: 1 = the user chose Cancel
  std::string newProjectPath;  // request 11: the folder typed in the new-project dialog
};

struct SoundLog {
  std::vector<std::string> calls;   // operation names in call order
  std::vector<std::string> fxPaths; // paths given to addFX
};

extern Script gScript;
extern std::vector<Request> gRequests;
extern SoundLog gSound;
extern double gClock;

void recordRequest(TAVDocument *document, int code, void *data, void *cookie);
void installTestSound(TAVDocument *document);
double testClock(void);
int countRequests(int code);
daxtest::GLContext &sharedGL();

class DocumentTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the animation to its end, the way the animation timer does.
  void finishTransition();
  // Switches to an interface and lets the transition end.
  void goTo(int interface, int kind = TAV_TRANSITION_IMMEDIATE);
  // A click at a screen point (units), through the document's own entry points.
  void clickAt(float x, float y, uint8_t modifiers = 0);
  // A minimal open project: runtime in ms, one root clip with frameCount frames.
  void attachProject(int runtime, int frameCount);

  daxtest::TempDir workspace;
  daxtest::TempDir trash;
  TAVDocument *doc = nullptr;
  TAVProject *project = nullptr;  // made by attachProject, owned by the test
  TAVClip *clip = nullptr;
};

}  // namespace doctest
