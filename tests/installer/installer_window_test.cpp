// The wizard window: page sequence, clamping, page-loaded calls, buttons and captions.
// Needs a display (run under xvfb-run).
#include "installer_fixture.h"
#include "installer_target.h"
#include "installer_window.h"
#include "support/test_util.h"

#include <gtest/gtest.h>
#include <glib.h>

using namespace installertest;

namespace {

// Builds real wizard windows over a temporary resource folder and checks what they show as the
// page changes. Each test first writes a configuration there, because the window is constructed
// from it, then moves by index or by the next button and reads back captions, buttons and
// position. Page loads are counted through an integer that belongs to the test. GTK has to be
// initialised before the first window exists, which the fixture does once for the suite.
class CountingPage : public InstallerPage {
public:
  CountingPage(InstallerWindow *w, int *loads) : InstallerPage(w, "Counting", "Counting <product_name>"), m_loads(loads) {}
  void onPageLoaded() override {
    InstallerPage::onPageLoaded();
    ++*m_loads;
  }

private:
  int *m_loads;
};

class InstallerWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void SetUp() override {
    res = tmp.path() + "/res";
    g_mkdir_with_parents(res.c_str(), 0755);
    // The expected captions are English, so the language is set before a window is built.
    g_setenv("LANGUAGE", "en", TRUE);
  }
  daxtest::TempDir tmp;
  std::string res;
};

} // namespace

TEST_F(InstallerWindowTest, ShowPageClampsAndLoadsOnlyWhenThePageChanges) {
  ASSERT_TRUE(writeConfiguration(res, {}));
  InstallerWindow w(res);
  ASSERT_EQ(4, w.pageCount());
  EXPECT_EQ(0, w.currentPageIndex());
  int loads = 0;
  w.addPage(std::make_unique<CountingPage>(&w, &loads), 99);
  struct Step {
    int show, expectIndex, expectLoads;
  };
  // The counting page sits at index 4, after the four standard pages. 99 clamps to 4 and loads it;
  // 4 and 1000 both resolve to the page already shown, so the count stays 1. -7 clamps to 0, and
  // coming back to 4 loads it again, giving 2.
  const Step steps[] = {{99, 4, 1}, {4, 4, 1}, {1000, 4, 1}, {-7, 0, 1}, {4, 4, 2}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.show);
    w.showPageWithIndex(s.show);
    EXPECT_EQ(s.expectIndex, w.currentPageIndex());
    EXPECT_EQ(s.expectLoads, loads);
  }
  EXPECT_EQ(4, w.maxReachedIndex());
  EXPECT_EQ("Counting Dax Test", w.captionText());
}

TEST_F(InstallerWindowTest, ButtonsAndCaptionsFollowThePage) {
  ASSERT_TRUE(writeConfiguration(res, {}, {}, "Dax Test", "1.2"));
  InstallerWindow w(res);
  EXPECT_EQ("Welcome to Dax Test 1.2 Installer", w.captionText());
  EXPECT_TRUE(w.nextButtonShown());
  EXPECT_EQ("Install", w.nextButtonTitle());
  EXPECT_FALSE(w.prevButtonShown());
  EXPECT_STREQ("Install Dax Test 1.2", gtk_window_get_title(GTK_WINDOW(w.window())));

  w.addPageByType(INSTALLER_PAGE_INSTALLATION_TYPE);
  w.addPageByType(42);  // unknown: an entry without a page
  ASSERT_EQ(6, w.pageCount());
  w.showPageWithIndex(4);
  EXPECT_EQ("Standard install", w.captionText());
  EXPECT_EQ("Next", w.nextButtonTitle());
  EXPECT_TRUE(w.prevButtonShown());
  w.showPageWithIndex(5);
  EXPECT_EQ(5, w.currentPageIndex());
  EXPECT_EQ("", w.captionText());
  EXPECT_FALSE(w.nextButtonShown());
  EXPECT_FALSE(w.prevButtonShown());
}

TEST_F(InstallerWindowTest, NothingToCloseGoesStraightToProgress) {
  ASSERT_TRUE(writeConfiguration(res, {}, {"no-such-app-here"}));
  InstallerWindow w(res);
  // With nothing to close, one press moves from index 0 to 2 and skips index 1.
  w.onNextPage();  // "Install"
  EXPECT_EQ(2, w.currentPageIndex());
  EXPECT_EQ("Installing Dax Test 1.2", w.captionText());
  EXPECT_FALSE(w.nextButtonShown());
  EXPECT_FALSE(w.prevButtonShown());
}

TEST_F(InstallerWindowTest, SummaryShowsTheResult) {
  ASSERT_TRUE(writeConfiguration(res, {{"Shown", "a.tar"}, {"Secret", "b.tar", "tar+sh", true}}));
  ASSERT_TRUE(makeTarPackage(res, "a.tar", "exit 0\n"));
  ASSERT_TRUE(makeTarPackage(res, "b.tar", "exit 4\n"));
  {
    InstallerWindow w(res);
    // The summary caption depends on the result, so processing comes first. One script exits 0 and
    // the other 4: a single failure is enough for the error caption.
    w.targetInfo()->process();
    w.showPageWithIndex(3);
    EXPECT_EQ("Installation had errors", w.captionText());
    EXPECT_EQ("Close", w.nextButtonTitle());
    EXPECT_FALSE(w.prevButtonShown());
  }
  ASSERT_TRUE(makeTarPackage(res, "b.tar", "exit 0\n"));
  InstallerWindow ok(res);
  ok.targetInfo()->process();
  ok.showPageWithIndex(3);
  EXPECT_EQ("The installation was completed successfully.", ok.captionText());
}
