/*
 * Puts the document into a known drawing state, turns points into the engine's calls, and reads
 * back the bytes and pixels that result. The drawing helpers work through the editor state in doc,
 * so the tests open a session with InitDraw first. What they leave in that state carries into the
 * next call.
 */
#include "frameedit/draw_fixture.h"

#include <cstring>

#include "support/test_util.h"

namespace drawtest {

std::string bytesOf(const std::vector<Rec> &records, bool endMarker) {
  std::string s;
  for (const Rec &r : records) s.append((const char *)r.w, 32);  // the test machine is little-endian
  if (endMarker) {
    // The marker is a single 4-byte word, not a whole record: two records with it make 68 bytes.
    int32_t end = TAV_HISTORY_END;
    s.append((const char *)&end, 4);
  }
  return s;
}

void DrawTest::SetUp() {
  TimelineTest::SetUp();
  makeProject(3, 100);
  doc->frameEdit.color = 0xFF0000;
  doc->frameEdit.lineWidth = 8;
  doc->frameEdit.fillFlag = 0;
}

void DrawTest::TearDown() {
  // A test may end with its session open, so it is closed here, before the base class tears down.
  if (TAVDraw_sessionOpen(doc)) StopDraw(doc);
  TimelineTest::TearDown();
}

std::string DrawTest::historyPath(int n) const {
  std::string name = "F" + std::to_string(n) + ".slg";
  return folder + "/Data/h_" + name;
}

std::string DrawTest::history(int n) const {
  std::string bytes;
  daxtest::readFile(historyPath(n), bytes);
  return bytes;
}

long DrawTest::position() const {
  return doc->frameEdit.HistoryHandle ? ftell(doc->frameEdit.HistoryHandle) : -1;
}

void DrawTest::stroke(int kind, std::vector<std::pair<int, int>> points) {
  auto &e = doc->frameEdit;
  e.x = e.mouseX = points[0].first;
  e.y = e.mouseY = points[0].second;
  // Needs at least one point. The start adds a record of its own, so three points make three
  // records.
  TAVDraw_act(doc, TAV_DRAW_STROKE_START, e.lineWidth);
  for (size_t i = 1; i < points.size(); ++i) {
    e.mouseX = points[i].first;
    e.mouseY = points[i].second;
    TAVDraw_act(doc, kind, e.lineWidth | (e.fillFlag ? TAV_HISTORY_FILL : 0));
    e.x = e.mouseX;
    e.y = e.mouseY;
  }
}

void DrawTest::shape(int kind, int x, int y, int x2, int y2, bool fill) {
  auto &e = doc->frameEdit;
  e.x = x, e.y = y, e.mouseX = x2, e.mouseY = y2;
  // The flag stays set after the call, and a later stroke reads it.
  e.fillFlag = fill;
  TAVDraw_act(doc, kind, e.lineWidth | (fill ? TAV_HISTORY_FILL : 0));
}

static uint32_t at(GWorldPtr w, int x, int y) {
  // Rows run from the top but the editor's y runs upward: (60, 60) at ratio 0.25 is column 15, row
  // 119 - 15 = 104.
  int col = (int)(x * gFrameEditRatioX), row = TAV_getGWorldHeight(w) - 1 - (int)(y * gFrameEditRatioY);
  const unsigned char *p = w->baseAddr + row * w->rowBytes + 4 * col;
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint32_t DrawTest::drawingAt(int x, int y) const { return at(doc->frameEdit.drawingWorld, x, y); }
uint32_t DrawTest::frameAt(int x, int y) const { return at(doc->frameEdit.frameWorld, x, y); }

}  // namespace drawtest
