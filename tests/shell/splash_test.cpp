// The start screen through the document's own entry points: the list's rows, the
// buttons' requests, the Return key and the double click, with a scripted shell.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include "document/document_fixture.h"

namespace doctest {
namespace {

class SplashTest : public DocumentTest {
protected:
  void fillList(int n) {
    for (int i = 0; i < TAV_RECENT_PROJECTS; i++)
      snprintf(doc->recentProjects[i], 256, i < n ? "%s/p%d" : "", workspace.path().c_str(), i);
  }
  // A real project folder made through the document, then closed again.
  std::string makeProject(const char *name) {
    std::string folder = workspace.file(name);
    TAVDocument_newProject(doc, folder.c_str());
    EXPECT_NE(doc->project, nullptr);
    TAVDocument_closeProject(doc);
    return folder;
  }
  void selectRow(int row) {
    // Row centres of the list area (376, 206, 344, 164), top row first.
    float r = 164.0f / 7;
    clickAt(500, 370 - (row + 0.5f) * r);
  }
  static int countAlerts(const std::string &text) {
    int n = 0;
    for (const Request &q : gRequests) n += q.code == TAV_REQUEST_ALERT_WARNING && q.text == text;
    return n;
  }
  void doubleClickAt(float x, float y) {
    TAVPoint p = TAVPoint_create(x / 800, y / 600);
    TAVDocument_mouseDownM(doc, p, 0);
    TAVDocument_mouseUpM(doc, p, 0);
    TAVDocument_mouseDownM(doc, p, 0);
    TAVDocument_mouseDblM(doc, p, 0);
    TAVDocument_mouseUpM(doc, p, 0);
  }
};

TEST_F(SplashTest, RowsFollowThePointerTopRowFirst) {
  fillList(7);
  struct { float y; int row; } cases[] = {
      {369.9f, 0},  // just inside the top edge
      {206.1f, 6},  // just inside the bottom edge
      {370 - 164.0f / 7 * 2.5f, 2},
      {370 - 164.0f / 7 * 4.5f, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.y);
    clickAt(500, c.y);
    EXPECT_EQ(doc->splashSelection, c.row);
  }
}

TEST_F(SplashTest, EmptyRowsCannotBeSelected) {
  fillList(2);
  selectRow(1);
  ASSERT_EQ(doc->splashSelection, 1);
  selectRow(5);
  EXPECT_EQ(doc->splashSelection, 1);
  fillList(0);
  selectRow(0);
  EXPECT_EQ(doc->splashSelection, 1);
}

TEST_F(SplashTest, ButtonsSendTheirRequests) {
  fillList(1);
  selectRow(0);
  clickAt(206, 241);  // Open a Saved Project
  EXPECT_EQ(countRequests(TAV_REQUEST_OPEN_PROJECT), 1);
  clickAt(206, 341);  // Create a New Project
  EXPECT_EQ(countRequests(TAV_REQUEST_NEW_PROJECT), 1);
  clickAt(665, 176);  // Delete
  EXPECT_EQ(countRequests(TAV_REQUEST_DELETE_PROJECT), 1);
  EXPECT_EQ(doc->project, nullptr);
  EXPECT_EQ(doc->lastClicked, TAV_CLICKED_NONE);
}

TEST_F(SplashTest, DeleteAsksNothingWithoutASelection) {
  fillList(0);
  clickAt(665, 176);
  EXPECT_EQ(countRequests(TAV_REQUEST_DELETE_PROJECT), 0);
}

TEST_F(SplashTest, NewProjectStartsOnTheCaptureTab) {
  // The default tab is not capture, yet a new project opens there.
  TAVPreferences prefs = doc->preferences;
  prefs.defaultTab = 4;
  prefs.enabledTabs = TAV_TAB_ALL;
  TAVDocument_changeINIFile(doc, prefs);
  gScript.newProjectPath = workspace.file("fresh");
  clickAt(206, 341);
  ASSERT_NE(doc->project, nullptr);
  EXPECT_EQ(doc->transition.to, doc->snapshotView);
  finishTransition();
  EXPECT_EQ(doc->currentInterface, TAV_INTERFACE_SNAPSHOT);
}

TEST_F(SplashTest, ReturnOpensTheSelectedProject) {
  std::string folder = makeProject("kept");
  populateRecentProjs(doc);
  ASSERT_STREQ(doc->recentProjects[0], folder.c_str());
  selectRow(0);
  TAVDocument_keyDownM(doc, 13, 0);
  ASSERT_NE(doc->project, nullptr);
  EXPECT_EQ(std::string(doc->project->path), folder);
  EXPECT_EQ(doc->transition.type, (unsigned)TAV_TRANSITION_FLIP);
}

TEST_F(SplashTest, DoubleClickOpensTheProjectUnderThePointer) {
  std::string a = makeProject("first");
  std::string b = makeProject("second");
  populateRecentProjs(doc);
  ASSERT_STREQ(doc->recentProjects[1], a.c_str());  // most recent first
  float r = 164.0f / 7;
  doubleClickAt(500, 370 - 1.5f * r);
  ASSERT_NE(doc->project, nullptr);
  EXPECT_EQ(std::string(doc->project->path), a);
  EXPECT_EQ(doc->lastClicked, TAV_CLICKED_NONE);
}

TEST_F(SplashTest, AMissingProjectReportsAndLeavesTheList) {
  std::string folder = makeProject("gone");
  populateRecentProjs(doc);
  ASSERT_STREQ(doc->recentProjects[0], folder.c_str());
  std::string file = folder + "/gone.dax";
  ASSERT_EQ(unlink(file.c_str()), 0);
  float r = 164.0f / 7;
  doubleClickAt(500, 370 - 0.5f * r);
  EXPECT_EQ(doc->project, nullptr);
  EXPECT_EQ(countAlerts("Error Opening File"), 1);
  EXPECT_STREQ(doc->recentProjects[0], "");  // re-read: the project dropped out

  // The Return key reports with its own text.
  snprintf(doc->recentProjects[0], 256, "%s", folder.c_str());
  TAVDocument_keyDownM(doc, 13, 0);
  EXPECT_EQ(countAlerts("Error opening file!"), 1);
}

TEST_F(SplashTest, LabelsCarryTheirTitles) {
  int found = 0;
  for (TAVView *v = doc->splashView->subviews; v; v = v->next) {
    if (!v->title) continue;
    std::string t = v->title;
    found += t == "Version " TAV_VERSION || t == "Recent Projects" || t == "Open a Saved Project" ||
             t == "Create a New Project" || t == "Open" || t == "Delete";
  }
  EXPECT_EQ(found, 6);
}

}  // namespace
}  // namespace doctest
