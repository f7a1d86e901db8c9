// The YouTube client against stand-in services on 127.0.0.1: the video's fields, the
// watch page, PKCE, the sign-in through a browser stand-in that follows the consent page
// to the loopback listener, and the resumable upload, including a connection dropped in
// the middle of the file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "local_service.h"
#include "share/YoutubeClient.h"
#include "support/test_util.h"

namespace {

using nlohmann::json;
using sharetest::LocalService;
using sharetest::Seen;

// Tests the YouTube client from the pieces that need no network up to whole sign-ins and uploads
// over loopback. The YoutubeService fixture starts a service, points the sign-in and upload
// addresses in s at it and writes a movie. A test sets the fixture's switches before it calls the
// client, because the handlers read them while that call runs. It then checks the client's result
// against what the service recorded, in google's log or in consent and token. DroppingSession
// replaces /session where a connection has to break in mid-body.
TEST(YoutubeFields, PrivateFlagSuffixesAndCategory) {
  TAVShareSettings s = TAVShare_defaultSettings();
  s.descriptionSuffix = "\n\nMade with the studio.";
  s.keywordSuffix = ", stop motion, animation";
  const struct {
    const char *tags, *description;
    bool isPrivate;
    std::vector<std::string> wantTags;
    const char *wantDescription, *wantPrivacy;
  } cases[] = {
      {"cats, clay", "Our film", true, {"cats", "clay", "stop motion", "animation"}, "Our film\n\nMade with the studio.",
       "private"},
      {"", "", false, {"stop motion", "animation"}, "\n\nMade with the studio.", "public"},
      {" one ,, two ", "x", false, {"one", "two", "stop motion", "animation"}, "x\n\nMade with the studio.", "public"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tags);
    // Tags lose the blanks around them and empty entries vanish: " one ,, two " gives one and two,
    // and an empty field leaves just the suffix tags. The description is not trimmed, so an empty
    // one still starts with the suffix's line breaks.
    YoutubeMetadata m = Youtube_metadata(s, "Title", c.tags, c.description, c.isPrivate);
    json j = json::parse(Youtube_metadataJSON(m));
    EXPECT_EQ(j["snippet"]["title"], "Title");
    EXPECT_EQ(j["snippet"]["description"], c.wantDescription);
    EXPECT_EQ(j["snippet"]["tags"].get<std::vector<std::string>>(), c.wantTags);
    EXPECT_EQ(j["snippet"]["categoryId"], "27");
    EXPECT_EQ(j["status"]["privacyStatus"], c.wantPrivacy);
  }
}

// The id is joined with a question mark, or with an ampersand when the base already has a query,
// and is escaped so that it cannot add parameters of its own.
TEST(YoutubeFields, WatchPageIsBuiltFromTheId) {
  const struct {
    const char *base, *id, *url;
  } cases[] = {
      {"https://www.youtube.com/watch", "dQw4w9WgXcQ", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch", "a-b_c", "https://www.youtube.com/watch?v=a-b_c"},
      {"https://example.com/w?lang=en", "xyz", "https://example.com/w?lang=en&v=xyz"},
      {"https://www.youtube.com/watch", "a&b=c", "https://www.youtube.com/watch?v=a%26b%3Dc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Youtube_watchURL(c.base, c.id), c.url);
  }
}

// The percentage is rounded down: 429 of 1000 is 42.9 and shows 42, and 999 shows 99. So 100 is
// reached only when every byte is sent, and the text then changes, as the service still has to
// answer.
TEST(YoutubeFields, ProgressTexts) {
  int p = 0;
  EXPECT_EQ(Youtube_progressText(0, 1000, &p), "uploading Video...0%");
  EXPECT_EQ(Youtube_progressText(429, 1000, &p), "uploading Video...42%");
  EXPECT_EQ(p, 42);
  EXPECT_EQ(Youtube_progressText(999, 1000, &p), "uploading Video...99%");
  EXPECT_EQ(Youtube_progressText(1000, 1000, &p), "Finishing, please wait");
  EXPECT_EQ(p, 100);
}

// The challenge is the SHA-256 of the verifier in base64url without padding, so 32 bytes become 43
// characters. A verifier must have 43 to 128 characters from the set below, and two calls must
// differ, or one sign-in's secret would fit another.
TEST(YoutubeSignInParts, PkceChallengeOfTheStandardExample) {
  EXPECT_EQ(Youtube_codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::string v1 = Youtube_codeVerifier(), v2 = Youtube_codeVerifier();
  EXPECT_GE(v1.size(), 43u);
  EXPECT_LE(v1.size(), 128u);
  EXPECT_NE(v1, v2);
  EXPECT_EQ(v1.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos);
  EXPECT_NE(Youtube_randomState(), Youtube_randomState());
}

// The consent page and the token endpoint, as the service would run them.
class YoutubeService : public ::testing::Test {
protected:
  // The routes are registered before the start, but the settings are filled after it, because
  // base() has no usable port until the service is bound.
  void SetUp() override {
    auto &srv = google.server;
    srv.Get("/auth", [this](const httplib::Request &req, httplib::Response &res) {
      std::lock_guard<std::mutex> hold(lock);
      // Kept for the token endpoint, which checks the code against the consent it came from.
      consent = req.params;
      std::string redirect = req.get_param_value("redirect_uri");
      std::string state = consentState.empty() ? req.get_param_value("state") : consentState;
      std::string query = consentError.empty() ? "code=granted-code" : "error=" + consentError;
      // The extra scope parameter makes the client pick out the ones it needs instead of relying
      // on the whole query string.
      res.set_redirect(redirect + "?" + query + "&state=" + state + "&scope=x");
    });
    srv.Post("/token", [this](const httplib::Request &req, httplib::Response &res) {
      std::lock_guard<std::mutex> hold(lock);
      token = req.params;
      std::string challenge;
      auto it = consent.find("code_challenge");
      if (it != consent.end()) challenge = it->second;
      // The challenge is recomputed from the verifier with the client's own function, which the
      // standard example above pins down. The order matters: with no consent recorded, challenge
      // is empty and the comparison fails before the redirect_uri lookup is dereferenced.
      bool good = req.get_param_value("code") == "granted-code" &&
                  Youtube_codeChallenge(req.get_param_value("code_verifier")) == challenge &&
                  req.get_param_value("redirect_uri") == consent.find("redirect_uri")->second &&
                  req.get_param_value("grant_type") == "authorization_code";
      if (good) {
        res.set_content("{\"access_token\":\"ya29.token\",\"expires_in\":3599,\"token_type\":\"Bearer\"}",
                        "application/json");
      } else {
        res.status = 400;
        res.set_content("{\"error\":\"invalid_grant\",\"error_description\":\"Bad Request\"}", "application/json");
      }
    });
    srv.Post("/upload", [this](const httplib::Request &req, httplib::Response &res) {
      res.status = startStatus;
      // With 200 the client finds the session address in the Location header; with another status
      // it gets a JSON error whose message it has to pass on.
      if (startStatus == 200) {
        res.set_header("Location", (sessionURL.empty() ? google.base() + "/session" : sessionURL).c_str());
      } else {
        res.set_content("{\"error\":{\"code\":" + std::to_string(startStatus) +
                            ",\"message\":\"The request cannot be completed because you have exceeded your quota.\"}}",
                        "application/json");
      }
    });
    // Without a ContentReader httplib collects the whole body in the request, so the log holds the
    // movie's bytes for comparison.
    srv.Put("/session", [this](const httplib::Request &req, httplib::Response &res) {
      res.status = 200;
      res.set_content("{\"id\":\"vid-42\",\"kind\":\"youtube#video\"}", "application/json");
    });
    google.start();
    s = TAVShare_defaultSettings();
    s.youtubeClientId = "client.apps";
    s.youtubeClientSecret = "shh";
    s.youtubeAuthURL = google.base() + "/auth";
    s.youtubeTokenURL = google.base() + "/token";
    s.youtubeUploadURL = google.base() + "/upload";
    // The browser stand-in: follows the consent page's redirect to our listener.
    s.browser = "curl -s -L -o /dev/null --max-time 20";
    // A sign-in that hangs ends after 20 seconds, and the 10 ms retry delay keeps the tests with
    // lost connections quick.
    s.signInTimeoutSeconds = 20;
    s.retryDelayMs = 10;
    movie = dir.file("reel.mov");
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats, zeros and line
    // ends included, so treating the movie as text would show.
    for (int i = 0; i < 200000; i++) bytes += (char)(i * 7);
    ASSERT_TRUE(daxtest::writeFile(movie, bytes));
  }

  // Folder and name are given apart; the folder is the boundary that the linked movie test holds
  // the client to.
  TAVShareMovie where() const { return {dir.path(), "reel.mov"}; }

  // Guards consent and token, which the handlers write on the service's threads.
  std::mutex lock;
  LocalService google;
  TAVShareSettings s;
  httplib::Params consent, token;
  // Left empty, these give a service that behaves. Set, they replace the returned state, turn the
  // code into an error, or send the upload to another address.
  std::string consentState, consentError, sessionURL;
  int startStatus = 200;
  daxtest::TempDir dir;
  std::string movie, bytes;
};

TEST_F(YoutubeService, SignInThroughTheBrowserAndTheLoopback) {
  TAVShareHooks hooks;
  YoutubeSignIn r = Youtube_signIn(s, hooks);
  ASSERT_EQ(r.result, YT_SIGNED_IN) << r.error;
  EXPECT_EQ(r.accessToken, "ya29.token");
  // Taken only after the sign-in has returned: held during the call, it would block /auth and
  // /token and the sign-in could not finish.
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(consent.find("client_id")->second, "client.apps");
  EXPECT_EQ(consent.find("response_type")->second, "code");
  EXPECT_EQ(consent.find("scope")->second, "https://www.googleapis.com/auth/youtube.upload");
  EXPECT_EQ(consent.find("code_challenge_method")->second, "S256");
  EXPECT_GE(consent.find("state")->second.size(), 20u);
  std::string redirect = consent.find("redirect_uri")->second;
  // The prefix is 17 characters long; the port after it is not fixed, so it is left out of the
  // comparison.
  EXPECT_EQ(redirect.compare(0, 17, "http://127.0.0.1:"), 0) << redirect;
  EXPECT_EQ(token.find("client_secret")->second, "shh");
  EXPECT_EQ(token.count("code_verifier"), 1u);
}

TEST_F(YoutubeService, AnswerWithAnotherStateIsIgnored) {
  consentState = "forged";
  // Cut from 20 seconds, so that a client which goes on waiting for the right state ends soon.
  s.signInTimeoutSeconds = 3;
  YoutubeSignIn r = Youtube_signIn(s, TAVShareHooks());
  EXPECT_EQ(r.result, YT_SIGN_IN_FAILED);
  EXPECT_EQ(r.accessToken, "");
  EXPECT_TRUE(token.empty());  // no code was ever redeemed
}

TEST_F(YoutubeService, RefusedConsent) {
  // The state is still the right one here, so the client accepts the answer as its own and reports
  // the refusal in its own words.
  consentError = "access_denied";
  YoutubeSignIn r = Youtube_signIn(s, TAVShareHooks());
  EXPECT_EQ(r.result, YT_SIGN_IN_FAILED);
  EXPECT_EQ(r.error, "The sign-in was not allowed.");
}

TEST_F(YoutubeService, SignInCanBeCancelledWhileWaiting) {
  TAVShareHooks hooks;
  int calls = 0;
  // Returning true from the hook cancels. The fourth call is the first to do so, which shows that
  // the client keeps calling it while it waits.
  hooks.progress = [&](double, double) { return ++calls > 3; };
  // A browser that never comes back.
  YoutubeSignIn r = Youtube_signIn(s, hooks, [](const std::string &) { return true; });
  EXPECT_EQ(r.result, YT_SIGN_IN_CANCELLED);
}

TEST_F(YoutubeService, UploadSendsTheVideoAndItsFields) {
  YoutubeMetadata m = Youtube_metadata(s, "Clay cats", "cats", "", true);
  std::vector<double> seen;
  TAVShareHooks hooks;
  hooks.progress = [&](double done, double total) {
    // Calls without a known total are skipped, as they would divide by zero.
    if (total > 0) seen.push_back(done / total);
    return false;
  };
  YoutubeUpload r = Youtube_upload(s, "ya29.token", m, where(), hooks);
  ASSERT_EQ(r.result, YT_UPLOADED) << r.message;
  EXPECT_EQ(r.videoId, "vid-42");
  EXPECT_EQ(r.resumes, 0);
  Seen start = google.find("POST", "/upload");
  EXPECT_EQ(start.params.find("uploadType")->second, "resumable");
  EXPECT_EQ(start.params.find("part")->second, "snippet,status");
  EXPECT_EQ(start.header("Authorization"), "Bearer ya29.token");
  EXPECT_EQ(start.header("X-Upload-Content-Length"), std::to_string(bytes.size()));
  EXPECT_EQ(start.header("X-Upload-Content-Type"), "video/quicktime");
  json j = json::parse(start.body);
  EXPECT_EQ(j["status"]["privacyStatus"], "private");
  EXPECT_EQ(j["snippet"]["title"], "Clay cats");
  Seen put = google.find("PUT", "/session");
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 200000 binary bytes.
  EXPECT_TRUE(put.body == bytes) << "the service got " << put.body.size() << " bytes";
  EXPECT_EQ(put.header("Authorization"), "Bearer ya29.token");
  ASSERT_FALSE(seen.empty());
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
}

// 401 and 403 have results of their own, while 400 falls under the general failure. The service
// runs on through the loop, as startStatus changes only between calls.
TEST_F(YoutubeService, RefusalsKeepTheServiceMessage) {
  const struct {
    int status, result;
  } cases[] = {{401, YT_UNAUTHORIZED}, {403, YT_FORBIDDEN}, {400, YT_FAILED}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    startStatus = c.status;
    YoutubeUpload r = Youtube_upload(s, "ya29.token", Youtube_metadata(s, "t", "", "", false), where(), TAVShareHooks());
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.message, "The request cannot be completed because you have exceeded your quota.");
  }
}

// The movie keeps its name in the project folder but becomes a link to a readable file elsewhere,
// so a plain open would succeed. The client has to refuse before it contacts the service, which is
// why the log must hold no POST.
TEST_F(YoutubeService, MovieLinkedFromOutsideTheProjectIsNotRead) {
  daxtest::TempDir outside;
  ASSERT_TRUE(daxtest::writeFile(outside.file("private.mov"), "not yours"));
  ASSERT_EQ(unlink(movie.c_str()), 0);
  ASSERT_EQ(symlink(outside.file("private.mov").c_str(), movie.c_str()), 0);
  YoutubeUpload r = Youtube_upload(s, "ya29.token", Youtube_metadata(s, "t", "", "", false), where(), TAVShareHooks());
  EXPECT_EQ(r.result, YT_FAILED);
  EXPECT_EQ(r.message, "The movie could not be read.");
  EXPECT_TRUE(google.find("POST", "/upload").method.empty());  // nothing was started
}

// The session address comes from the service's answer, yet it falls under the same rule as the
// configured ones: plain http is for loopback only. Otherwise the movie and the bearer token would
// travel unencrypted.
TEST_F(YoutubeService, SessionAddressOffThisMachineOverHttpIsRefused) {
  sessionURL = "http://upload.example.com/session";
  YoutubeUpload r = Youtube_upload(s, "ya29.token", Youtube_metadata(s, "t", "", "", false), where(), TAVShareHooks());
  EXPECT_EQ(r.result, YT_FAILED);
  EXPECT_TRUE(google.find("PUT", "/session").method.empty());
}

// The upload session, served by hand so that a connection can be dropped mid-body.
class DroppingSession {
public:
  // The zeroed port lets the system choose one, and getsockname reads it back. The thread starts
  // last because serve needs the listening socket; a client that connects earlier waits in the
  // queue.
  explicit DroppingSession(size_t size) : size_(size) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd_, (sockaddr *)&a, sizeof a);
    listen(fd_, 8);
    getsockname(fd_, (sockaddr *)&a, &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag is set first so that the loop ends, then shutdown wakes an accept that is blocking on
  // Linux. Joining comes last, since the thread uses this object until serve returns.
  ~DroppingSession() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/session"; }

  std::mutex lock;
  std::string kept;                 // what the service holds
  std::vector<std::string> ranges;  // Content-Range of every request
  // Set this and keep before the client gets the address, because serve reads both without the
  // lock.
  size_t dropAfter = 0;             // bytes of the first body read before the drop
  size_t keep = 0;                  // of those, what the service says it has

private:
  // The name must be given in lower case, as it is sought in a lowered copy; the value is cut from
  // the original. The line break in the key stops content-length from matching inside
  // x-upload-content-length.
  static std::string header(const std::string &head, const char *name) {
    std::string lower = head;
    for (char &c : lower) c = (char)tolower((unsigned char)c);
    std::string key = std::string("\r\n") + name + ":";
    size_t at = lower.find(key);
    if (at == std::string::npos) return "";
    size_t start = at + key.size(), end = head.find("\r\n", start);
    std::string v = head.substr(start, end - start);
    while (!v.empty() && v[0] == ' ') v.erase(0, 1);
    return v;
  }
  // Closing after each answer makes the client connect anew, which serve relies on because it
  // reads one request per connection. MSG_NOSIGNAL turns a write to a vanished client into an
  // error instead of a signal that would end the test program.
  static void answer(int c, const std::string &status, const std::string &extra, const std::string &body) {
    std::string r = "HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
    send(c, r.data(), r.size(), MSG_NOSIGNAL);
  }
  void serve() {
    bool first = true;
    while (!stop_) {
      int c = accept(fd_, NULL, NULL);
      if (c < 0) return;
      std::string data;
      char buf[65536];
      // The head can arrive in pieces, and the last read may already contain the start of the
      // body, which is split off below.
      while (data.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, (size_t)n);
      }
      size_t headEnd = data.find("\r\n\r\n");
      // A connection that ends before its head is complete is neither recorded nor taken for the
      // first request.
      if (headEnd == std::string::npos) {
        close(c);
        continue;
      }
      // Two more bytes keep the line break of the last header, which header() needs to find where
      // its value ends.
      std::string head = data.substr(0, headEnd + 2);
      std::string body = data.substr(headEnd + 4);
      size_t length = (size_t)atol(header(head, "content-length").c_str());
      std::string range = header(head, "content-range");
      {
        std::lock_guard<std::mutex> hold(lock);
        // Requests without the header add an empty string, so the index in ranges is the order of
        // the requests.
        ranges.push_back(range);
      }
      // Only the first request with a body is dropped, so a status query without one would not use
      // up the drop.
      if (first && length > 0) {
        first = false;
        // Reads at least dropAfter bytes, possibly some more from the last recv; kept is then cut
        // to exactly keep bytes.
        while (body.size() < dropAfter) {
          ssize_t n = recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          body.append(buf, (size_t)n);
        }
        std::lock_guard<std::mutex> hold(lock);
        kept = body.substr(0, keep);
        // Gone without an answer, with unread bytes: the client sees a reset.
        linger l = {1, 0};
        // Linger switched on with a zero time makes close abort the connection instead of ending
        // it in order.
        setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(c);
        continue;
      }
      while (body.size() < length) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        body.append(buf, (size_t)n);
      }
      std::lock_guard<std::mutex> hold(lock);
      // This form asks how much has arrived. The range's end is inclusive, so 1500000 bytes held
      // are reported as 0-1499999. With nothing held the header is left out, as no range can say
      // zero bytes and the subtraction would wrap.
      if (range.compare(0, 8, "bytes */") == 0) {
        std::string extra = kept.empty() ? "" : "Range: bytes=0-" + std::to_string(kept.size() - 1) + "\r\n";
        answer(c, "308 Resume Incomplete", extra, "");
      } else {
        kept += body;
        // The upload is complete once the total matches: 1500000 kept and 4791456 sent later make
        // 6291456.
        if (kept.size() == size_) answer(c, "200 OK", "Content-Type: application/json\r\n", "{\"id\":\"resumed-7\"}");
        else answer(c, "308 Resume Incomplete", "Range: bytes=0-" + std::to_string(kept.size() - 1) + "\r\n", "");
      }
      close(c);
    }
  }
  size_t size_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(YoutubeService, DroppedUploadResumesFromTheServersOffset) {
  bytes.clear();
  // The shift adds one to the pattern every 4096 bytes, so a block resumed at the wrong offset
  // differs from the right one even where the plain pattern would repeat.
  for (int i = 0; i < 6 * 1024 * 1024; i++) bytes += (char)(i * 31 + (i >> 12));
  ASSERT_TRUE(daxtest::writeFile(movie, bytes));
  DroppingSession session(bytes.size());
  session.dropAfter = 2 * 1024 * 1024;
  session.keep = 1500000;  // less than was read: the service decides where to go on
  sessionURL = session.url();
  YoutubeUpload r = Youtube_upload(s, "ya29.token", Youtube_metadata(s, "t", "", "", false), where(), TAVShareHooks());
  ASSERT_EQ(r.result, YT_UPLOADED) << r.message;
  EXPECT_EQ(r.videoId, "resumed-7");
  EXPECT_EQ(r.resumes, 1);
  std::lock_guard<std::mutex> hold(session.lock);
  // The whole file without a range, the status query, then the rest: bytes 1500000 to 6291455 of
  // 6291456. The count is asserted first because the lines below index the vector.
  ASSERT_EQ(session.ranges.size(), 3u);
  EXPECT_EQ(session.ranges[0], "");
  EXPECT_EQ(session.ranges[1], "bytes */" + std::to_string(bytes.size()));
  EXPECT_EQ(session.ranges[2], "bytes 1500000-" + std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()));
  EXPECT_TRUE(session.kept == bytes);  // whole and in order
}

TEST_F(YoutubeService, UploadGivesUpWhenTheServiceStaysAway) {
  // The session address answers nothing at all: a port nobody listens on.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(probe, (sockaddr *)&a, sizeof a), 0);
  getsockname(probe, (sockaddr *)&a, &len);
  sessionURL = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/session";
  // The socket was bound just to learn a free port and never listened, so after this close a
  // connection there is refused.
  close(probe);
  // Few retries, each after a short delay, let the client reach its limit quickly.
  s.maxRetries = 2;
  YoutubeUpload r = Youtube_upload(s, "ya29.token", Youtube_metadata(s, "t", "", "", false), where(), TAVShareHooks());
  EXPECT_EQ(r.result, YT_FAILED);
  EXPECT_EQ(r.message, "The connection to YouTube was lost.");
}

TEST_F(YoutubeService, CancelStopsTheUpload) {
  bytes.assign(4 * 1024 * 1024, 'x');
  ASSERT_TRUE(daxtest::writeFile(movie, bytes));
  TAVShareHooks hooks;
  // Cancels at the first report of bytes sent, so the upload has really begun; the 4 MB leave
  // plenty unsent at that point.
  hooks.progress = [](double done, double total) { return total > 0 && done > 0; };
  YoutubeUpload r = Youtube_upload(s, "ya29.token", Youtube_metadata(s, "t", "", "", false), where(), hooks);
  EXPECT_EQ(r.result, YT_CANCELLED);
}

}  // namespace
