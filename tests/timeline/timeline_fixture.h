// A document with a real open project: a project folder of small solid-colour JPEGs,
// frames appended through the model (so the movie's video track and the thumbnails are
// real), and helpers to read the frame order back by name.
#pragma once

#include <string>
#include <vector>

#include "document/document_fixture.h"
#include "project/project.h"

namespace tltest {

// Index of the first pixel in which two RGB screens differ, or -1.
int firstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// The first child of root with that callback, or NULL.
TAVView *findView(TAVView *root, TAVViewCallback callback);
// Whether a file of that name reached the trash: the desktop trash of the test's HOME, or
// the fallback beside the workspace.
bool foundInTrash(const std::string &workspace, const std::string &name);

class TimelineTest : public doctest::DocumentTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A project of the given frame durations; frame i shows image "F<i>.jpg". Frame rate 10.
  // Its pictures are width x height, the capture size.
  void makeProject(const std::vector<int> &durations, int width = 160, int height = 120);
  void makeProject(int count, int duration) { makeProject(std::vector<int>(count, duration)); }
  // The frames' image names in list order, as letters (the image written for frame i is
  // letter 'A' + i; copies get a prime).
  std::vector<std::string> order() const;
  std::vector<int> durations() const;
  int32_t trackLength() const;  // the video track's length, ms
  TAVFrame *frame(int index) const;
  std::string imagePath(const std::string &name) const;
  // Sets a selection and the current frame.
  void select(int start, int range);
  void showFrame(int n);
  // Makes frames [first, first + count) one group.
  void group(int first, int count);
  // Gives frame index a new, yellow thumbnail; true when it went into the atlas cell the old
  // one had, so that only the cell's pixels tell the change.
  bool rewriteThumbnail(int index);
  // A black 800 x 600 window in the screen's units, blending on, ready for a view to draw.
  void clearWindow();
  // The document drawn once over a dark red window, finished and read back (RGB, bottom row
  // first).
  std::vector<uint8_t> drawScreen();

  TAVProject *proj = nullptr;
  std::string folder;
  std::vector<std::string> originals;  // file name of each original frame
};

}  // namespace tltest
