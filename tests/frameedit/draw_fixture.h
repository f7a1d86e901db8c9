// An editing session on a real project of small JPEG frames (160 x 120, so one editor unit
// is a quarter pixel), with helpers to act as the editor does and to read history files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frameedit/draw.h"
#include "timeline/timeline_fixture.h"

namespace drawtest {

struct Rec {
  int32_t w[8];
};

std::string bytesOf(const std::vector<Rec> &records, bool endMarker);

class DrawTest : public tltest::TimelineTest {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string historyPath(int frame) const;
  std::string history(int frame = 0) const;  // the file's bytes
  long position() const;                     // the open history's position
  // The editor's actions, through the engine as the tab calls it.
  void stroke(int kind, std::vector<std::pair<int, int>> points);
  void shape(int kind, int x, int y, int x2, int y2, bool fill = false);
  // RGB and alpha of the drawing layer at an editor point.
  uint32_t drawingAt(int x, int y) const;  // 0xAARRGGBB
  uint32_t frameAt(int x, int y) const;
};

}  // namespace drawtest
