// The update check against a small HTTP service run by the test on 127.0.0.1.
#include "settings/Platform.h"
#include "settings/SUtility.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Remembers what the browser would have been asked to open.
std::vector<std::string> g_opened;
bool g_launch_result = true;
// Stands in for opening a browser. The address is recorded before the result is returned, so an
// attempt that fails is recorded too. It is a plain function and cannot reach the fixture, hence
// the globals, which SetUp resets for each test.
bool fakeLauncher(const char *uri) {
  g_opened.push_back(uri);
  return g_launch_result;
}

// Runs an HTTP server on its own thread for each test. The handlers run outside the test's thread,
// so the recorded request and the prepared answer are guarded by lock_.
class UpdateService : public ::testing::Test {
protected:
  void SetUp() override {
    // A proxy from the environment would swallow requests meant for 127.0.0.1.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // One test sets these variables and TearDown does not restore them, so each test starts by
    // removing them.
    unsetenv("DAX_UPDATE_URL");
    unsetenv("DAX_UPDATE_TIMEOUT_MS");
    update_download_url.clear();
    g_opened.clear();
    g_launch_result = true;
    SUtility::setURILauncher(fakeLauncher);

    // Records what the request carried and replies with whatever answer() last stored, or with
    // "{}" and 200 if it was not called.
    server_.Get("/wc-api/software_update", [this](const httplib::Request &req, httplib::Response &res) {
      std::lock_guard<std::mutex> hold(lock_);
      requests_++;
      params_ = req.params;
      accept_ = req.get_header_value("Accept");
      content_type_ = req.get_header_value("Content-Type");
      res.status = status_;
      res.set_content(answer_, "application/json");
    });
    server_.Get("/silent", [this](const httplib::Request &, httplib::Response &res) {
      std::unique_lock<std::mutex> hold(lock_);
      requests_++;
      // The wait gives up lock_ while it sleeps, so requests() and other handlers can still take
      // it. It ends when TearDown sets release_, or after 20 seconds at the latest.
      released_.wait_for(hold, std::chrono::seconds(20), [this] { return release_; });
      res.set_content("{}", "application/json");
    });
    server_.Get("/to-file", [](const httplib::Request &, httplib::Response &res) {
      res.set_redirect("file:///etc/hostname");
    });
    // Binding comes before the thread starts, so the port chosen by the system is known here and
    // tests can run side by side without clashing.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost and leave the thread listening.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server_.is_running());
    base_ = "http://127.0.0.1:" + std::to_string(port_);
  }

  // The order matters: release_ is set under the lock and announced first, so that a waiting
  // /silent handler returns at once. Otherwise stopping and joining could be held up for the rest
  // of its 20 seconds. The joinable() check covers a SetUp that gave up before the thread was
  // started.
  void TearDown() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
    SUtility::setURILauncher(nullptr);
  }

  // Call this before the check that should receive the answer. It replaces body and status
  // together under the lock, so a handler cannot see one without the other.
  void answer(const std::string &body, int status = 200) {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = body;
    status_ = status;
  }
  int requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }
  std::string service() const { return base_ + "/wc-api/software_update?"; }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string base_;
  std::mutex lock_;
  std::condition_variable released_;
  bool release_ = false;
  int requests_ = 0;
  std::string answer_ = "{}";
  int status_ = 200;
  httplib::Params params_;
  std::string accept_, content_type_;
};

TEST_F(UpdateService, QueryCarriesVersionMachineSoftwareAndPlatform) {
  ASSERT_TRUE(SUtility::checkForUpdate(service(), 5000));
  ASSERT_EQ(requests(), 1);
  // Taken only after requests() has returned, because that method locks the same mutex and
  // std::mutex must not be locked twice by one thread.
  std::lock_guard<std::mutex> hold(lock_);
  ASSERT_EQ(params_.count("version"), 1u);
  const std::string version = params_.find("version")->second;
  // Three dots mean a version of four parts. The next check, rfind from position 0, is a prefix
  // test: the text must begin with TAV_VERSION.
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
  EXPECT_EQ(version.rfind(TAV_VERSION, 0), 0u) << version;
  EXPECT_EQ(params_.find("instance")->second, Platform::getUID());
  EXPECT_EQ(params_.find("software")->second, "animation");
  EXPECT_EQ(params_.find("platform")->second, "Linux");
  EXPECT_EQ(accept_, "application/json");
  EXPECT_EQ(content_type_, "application/json");
}

// Only builds the address and sends nothing, so the host need not exist.
TEST_F(UpdateService, RequestAddressIsEscaped) {
  const std::string url = SUtility::updateRequestURL("http://updates.example/wc-api/software_update?");
  EXPECT_EQ(url.rfind("http://updates.example/wc-api/software_update?version=", 0), 0u) << url;
  EXPECT_EQ(url.find(' '), std::string::npos) << url;
  // An address written without the "?" still gets a well-formed query.
  const std::string bare = SUtility::updateRequestURL("http://updates.example/check");
  EXPECT_EQ(bare.rfind("http://updates.example/check?version=", 0), 0u) << bare;
}

// One reply of the service and what the program must make of it.
struct AnswerCase {
  const char *name;
  std::string body;
  int status;
  bool update;           // the prompt is shown
  std::string download;  // what "Yes" would open
};

// GoogleTest finds this by argument lookup and prints the case name, instead of dumping the bytes
// of the struct.
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

class UpdateAnswers : public UpdateService, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(UpdateAnswers, OnlyAJsonObjectMeansAnUpdate) {
  const AnswerCase &c = GetParam();
  // A marker that shows whether the check touched the address. An accepted answer must replace it,
  // even with an empty string when no usable download is given. A refused answer must leave it
  // alone.
  update_download_url = "stale";
  answer(c.body, c.status);
  EXPECT_EQ(SUtility::checkForUpdate(service(), 5000), c.update);
  EXPECT_EQ(requests(), 1);
  if (!c.update) {
    // No answer worth the name: nothing of it is kept, and "Yes" (never offered) is moot.
    EXPECT_EQ(update_download_url, "stale");
    return;
  }
  EXPECT_EQ(update_download_url, c.download);
  // Declining comes first on purpose: it must open nothing, and the address must still be there
  // for the accepting call below.
  EXPECT_EQ(SUtility::doUpdate(false), TAV_UPDATE_NOTHING);
  EXPECT_TRUE(g_opened.empty());
  TAVUpdateAction yes = SUtility::doUpdate(true);
  if (c.download.empty()) {
    EXPECT_EQ(yes, TAV_UPDATE_NOTHING); // the prompt was shown, yet there is nothing to open
    EXPECT_TRUE(g_opened.empty());
  } else {
    EXPECT_EQ(yes, TAV_UPDATE_OPENED);
    EXPECT_EQ(g_opened, std::vector<std::string>{c.download});
  }
}

// The array, string and number are valid JSON but have the wrong outer type, and the 500 case has
// a good body under a bad status. A download_url that is a number still counts as an update, only
// without an address. The lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateAnswers, ::testing::Values(
  AnswerCase{"EmptyObject", "{}", 200, true, ""},
  AnswerCase{"WithDownload", R"({"download_url":"https://downloads.example/dax-1.7.tar.gz"})", 200, true,
             "https://downloads.example/dax-1.7.tar.gz"},
  AnswerCase{"DownloadNotText", R"({"download_url":17})", 200, true, ""},
  AnswerCase{"NotJson", "<html>no update today</html>", 200, false, ""},
  AnswerCase{"Array", R"([{"download_url":"https://downloads.example/x"}])", 200, false, ""},
  AnswerCase{"JsonString", R"("update")", 200, false, ""},
  AnswerCase{"JsonNumber", "1", 200, false, ""},
  AnswerCase{"Empty", "", 200, false, ""},
  AnswerCase{"NotUtf8", "{\"note\":\"\xff\xfe\"}", 200, false, ""},
  AnswerCase{"ErrorStatus", R"({"download_url":"https://downloads.example/x"})", 500, false, ""}),
  [](const ::testing::TestParamInfo<AnswerCase> &i) { return std::string(i.param.name); });

// The check itself still reports an update. The file: address is refused only in doUpdate, before
// the launcher is called.
TEST_F(UpdateService, OnlyWebAddressesAreOpened) {
  answer(R"({"download_url":"file:///etc/passwd"})");
  ASSERT_TRUE(SUtility::checkForUpdate(service(), 5000));
  EXPECT_EQ(SUtility::doUpdate(true), TAV_UPDATE_OPEN_FAILED);
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(UpdateService, AFailedOpenIsReportedToTheCaller) {
  answer(R"({"download_url":"http://downloads.example/x"})");
  ASSERT_TRUE(SUtility::checkForUpdate(service(), 5000));
  g_launch_result = false;
  EXPECT_EQ(SUtility::doUpdate(true), TAV_UPDATE_OPEN_FAILED);
  // The one recorded address shows that the launcher was reached and said no, unlike the refused
  // file: address, which gives the same result with nothing recorded.
  EXPECT_EQ(g_opened.size(), 1u);
}

// The service answers with a redirect to a file: address. Following it would read a local file as
// if it were the service's answer.
TEST_F(UpdateService, RedirectsLeaveTheWebNever) {
  EXPECT_FALSE(SUtility::checkForUpdate(base_ + "/to-file?", 5000));
}

TEST_F(UpdateService, NoAnswerTimesOut) {
  // The service takes the request and says nothing; the short time-out ends the wait
  // long before the service would give up.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SUtility::checkForUpdate(base_ + "/silent?", 300));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(requests(), 1);
  // The limit lies well above the 300 ms time-out, to allow for a slow machine, and below the 20
  // seconds the handler would hold the request, so passing means the client gave up by itself.
  EXPECT_LT(waited, std::chrono::seconds(15));
}

// The variables change between two checks in one process, so they must be read anew at each call.
// The silent address shows that the time-out is applied, and the second address that the answer is
// used.
TEST_F(UpdateService, TheEnvironmentPointsTheDefaultCheckElsewhere) {
  setenv("DAX_UPDATE_URL", (base_ + "/silent?").c_str(), 1);
  setenv("DAX_UPDATE_TIMEOUT_MS", "300", 1);
  EXPECT_EQ(SUtility::updateTimeoutMs(), 300);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SUtility::checkForUpdate());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(requests(), 1);

  setenv("DAX_UPDATE_URL", service().c_str(), 1);
  answer(R"({"download_url":"https://downloads.example/y"})");
  // The first request's handler may still be waiting, but it does not hold lock_ meanwhile, so
  // this request can be answered.
  EXPECT_TRUE(SUtility::checkForUpdate());
  EXPECT_EQ(update_download_url, "https://downloads.example/y");
}

TEST_F(UpdateService, NoServiceAddressMeansNoRequestAndNoUpdate) {
  EXPECT_EQ(SUtility::updateServiceAddress(), TAV_UPDATE_URL);
  EXPECT_EQ(SUtility::updateTimeoutMs(), 60000);
  // With an address built in, this call would go out to the real service, so it is made only when
  // there is none.
  if (std::string(TAV_UPDATE_URL).empty()) {
    EXPECT_FALSE(SUtility::checkForUpdate());
  }
  // An empty variable and an empty argument both have to end the check with false, and the request
  // count below must stay at zero.
  setenv("DAX_UPDATE_URL", "", 1);
  EXPECT_FALSE(SUtility::checkForUpdate());
  EXPECT_FALSE(SUtility::checkForUpdate("", 5000));
  EXPECT_EQ(requests(), 0);
  EXPECT_TRUE(update_download_url.empty());
}

} // namespace
