// The Creatubbles client against a stand-in service on 127.0.0.1: the status rule of
// CURLRun, the step messages, sign-in and registration, the upload form's data, and the
// upload with its gallery and creator rules, the ping after a failed file upload, and a
// cancel in the middle.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "local_service.h"
#include "share/CreatubblesClient.h"
#include "share/ShareSession.h"
#include "support/test_util.h"

namespace {

using sharetest::LocalService;
using sharetest::Seen;

// Registers every route the client uses on a local service and points a CreatubblesService at it.
// Tests steer the replies through members such as movieStatus and uploadURL, which the handlers
// read when a request arrives, so a change after SetUp still takes effect.
class Creatubbles : public ::testing::Test {
protected:
  void SetUp() override {
    // The access token is kept outside the fixture, so a token left by an earlier test would
    // otherwise carry over. TearDown clears it again.
    TAVShare_resetSession();
    auto &srv = service.server;
    // Two grants are accepted: a user's password, checked against user and password as the test
    // has set them, and the application's own credentials. The two return different tokens, so a
    // test can tell which one a later request carried.
    srv.Post("/v2/oauth/token", [this](const httplib::Request &req, httplib::Response &res) {
      std::string grant = req.get_param_value("grant_type");
      if (grant == "password" && req.get_param_value("username") == user && req.get_param_value("password") == password &&
          req.get_param_value("client_id") == "cid" && req.get_param_value("client_secret") == "csecret")
        res.set_content("{\"access_token\":\"user-token\",\"token_type\":\"bearer\"}", "application/json");
      else if (grant == "client_credentials" && req.get_param_value("client_id") == "cid")
        res.set_content("{\"access_token\":\"app-token\"}", "application/json");
      else {
        res.status = 401;
        res.set_content("{\"error\":\"invalid_grant\"}", "application/json");
      }
    });
    srv.Get("/v2/landing_urls/ctb-registration", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("{\"data\":{\"attributes\":{\"url\":\"https://example.com/register\"}}}", "application/json");
    });
    srv.Get("/v2/users/me", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("{\"data\":{\"id\":\"u1\",\"attributes\":{\"list_name\":\"Ann\"}}}", "application/json");
    });
    // The body is sent even when galleriesStatus is an error, so a client that ignored the status
    // would still find galleries in it.
    srv.Get("/v2/galleries", [this](const httplib::Request &, httplib::Response &res) {
      res.status = galleriesStatus;
      res.set_content("{\"data\":[{\"id\":\"g1\",\"attributes\":{\"name\":\"Summer\"}},"
                      "{\"id\":\"g2\",\"attributes\":{\"name\":\"Class 4\"}}]}",
                      "application/json");
    });
    srv.Get("/v2/users", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("{\"data\":[{\"id\":\"u2\",\"attributes\":{\"list_name\":\"Ben\"}},"
                      "{\"id\":\"u3\",\"attributes\":{\"list_name\":\"Cy\"}}]}",
                      "application/json");
    });
    srv.Post("/v2/creations", [this](const httplib::Request &, httplib::Response &res) {
      res.status = creationStatus;
      res.set_content("{\"data\":{\"id\":\"c9\"}}", "application/json");
    });
    srv.Post("/v2/galleries", [](const httplib::Request &, httplib::Response &res) {
      res.status = 201;
      res.set_content("{\"data\":{\"id\":\"g-new\"}}", "application/json");
    });
    srv.Post("/v2/creations/c9/uploads", [this](const httplib::Request &, httplib::Response &res) {
      // By default the movie goes to this same service. A test may name another address in
      // uploadURL, while the ping address always stays local and can still be observed.
      std::string url = uploadURL.empty() ? service.base() + "/store/movie" : uploadURL;
      res.set_content("{\"data\":{\"attributes\":{\"url\":\"" + url + "\",\"ping_url\":\"" + service.base() +
                          "/store/ping\"}}}",
                      "application/json");
    });
    srv.Put("/store/movie", [this](const httplib::Request &, httplib::Response &res) { res.status = movieStatus; });
    srv.Put("/store/ping", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
    srv.Get("/v2/creations/c9", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("{\"data\":{\"id\":\"c9\"}}", "application/json");
    });
    srv.Post("/v2/gallery_submissions", [](const httplib::Request &, httplib::Response &res) { res.status = 201; });
    srv.Get("/v2/creations/c9/landing_url", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("{\"data\":{\"attributes\":{\"url\":\"https://example.com/c9\"}}}", "application/json");
    });
    // Answers with the status named in the path, so /status/404 gives 404. A 204 reply must have
    // no body, so none is set for it.
    srv.Get(R"(/status/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
      res.status = std::stoi(req.matches[1]);
      if (res.status != 204) res.set_content("{}", "application/json");
    });
    // The routes are all in place before the service starts, so none is added while requests are
    // being handled.
    service.start();

    ctb.settings = TAVShare_defaultSettings();
    ctb.settings.creatubblesAPIBase = service.base();
    ctb.settings.creatubblesClientId = "cid";
    ctb.settings.creatubblesClientSecret = "csecret";
    // Collects the messages reported as failures, so that tests can check both their text and that
    // there were none.
    ctb.failed = [this](const std::string &m) { failures.push_back(m); };

    movie = dir.file("reel.mov");
    movieBytes.clear();
    // The repeating alphabet makes lost or shifted bytes show up in a comparison. The 300000 bytes
    // also set the movie apart from the small form posts, which the cancel test relies on.
    for (int i = 0; i < 300000; i++) movieBytes += (char)('a' + i % 26);
    ASSERT_TRUE(daxtest::writeFile(movie, movieBytes));
  }
  void TearDown() override {
    service.stop();
    TAVShare_resetSession();
  }

  // Stores the token directly instead of signing in, then loads the form, which upload() and the
  // gallery and creator tests need. Loading it sends requests of its own, and these are already in
  // the service's log when the test goes on.
  void signedIn() {
    CreatubblesAuth_set_access_token("user-token");
    ASSERT_EQ(Creatubbles_loadForm(&ctb, &form), 1);
  }

  // Runs one upload with the form loaded by signedIn(). The UI callbacks write down each status
  // text and add up the steps of the progress bar, so bar ends as the total advanced.
  CreatubblesUploadOutcome upload(const std::string &title, const std::string &gallery, const std::string &desc,
                                  std::vector<int> rows = {}) {
    CreatubblesUploadInput in;
    in.title = title;
    in.galleryText = gallery;
    in.description = desc;
    in.selectedRows = rows;
    in.movie = {dir.path(), "reel.mov"};
    CreatubblesUploadUI ui;
    ui.setStatus = [this](const char *t) { statuses.push_back(t); };
    ui.advance = [this](double d) { bar += d; };
    return Creatubbles_upload(&ctb, form, in, ui);
  }

  LocalService service;
  CreatubblesService ctb;
  CreatubblesForm form;
  std::vector<std::string> failures, statuses;
  double bar = 0;
  daxtest::TempDir dir;
  std::string movie, movieBytes;
  std::string user = "ann", password = "pw";
  int galleriesStatus = 200, creationStatus = 201, movieStatus = 200;
  std::string uploadURL;
};

// Only 200, 201, 202 and 204 count as success. 203 is refused although it is a 2xx status, and so
// is a redirect such as 301. The status is kept in lastStatus in either case.
TEST_F(Creatubbles, StatusRuleOfCURLRun) {
  const struct {
    int status;
    int ok;
  } cases[] = {{200, 1}, {201, 1}, {202, 1}, {203, 0}, {204, 1}, {301, 0}, {400, 0}, {404, 0}, {500, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    failures.clear();
    TAVResponseBuffer body;
    init_string(&body);
    CURL *curl = TAVShare_newRequest(service.base() + "/status/" + std::to_string(c.status), &body, &ctb.hooks);
    ASSERT_NE(curl, nullptr);
    EXPECT_EQ(CURLRun(&ctb, curl, CTB_STEP_GALLERIES), c.ok);
    EXPECT_EQ(ctb.lastStatus, c.status);
    if (c.ok) EXPECT_TRUE(failures.empty());
    else EXPECT_EQ(failures, std::vector<std::string>{"Failed to get galleries"});
    // The request was given a pointer to the body buffer, so the handle goes first and the buffer
    // after it.
    curl_easy_cleanup(curl);
    free_string(&body);
  }
}

TEST_F(Creatubbles, NoConnectionCountsAsStatusMinusOne) {
  // The port is noted while the service runs. Once it has stopped, nobody listens there and the
  // connection fails. The -1 cannot be confused with an HTTP status.
  int port = service.port;
  service.stop();
  TAVResponseBuffer body;
  init_string(&body);
  CURL *curl = TAVShare_newRequest("http://127.0.0.1:" + std::to_string(port) + "/status/200", &body, &ctb.hooks);
  EXPECT_EQ(CURLRun(&ctb, curl, CTB_STEP_CONNECT), 0);
  EXPECT_EQ(ctb.lastStatus, -1);
  EXPECT_EQ(failures, std::vector<std::string>{"Failed to connect to creatubbles"});
  curl_easy_cleanup(curl);
  free_string(&body);
}

// A 422 changes the text only for step 0, where it adds the sentence about the title; with step 9
// it makes no difference. Steps 9 and 17 both give the connection message. Some texts end in a
// full stop and others do not, and the comparison is exact.
TEST(CreatubblesMessages, EveryStepHasItsText) {
  const struct {
    int step;
    long status;
    const char *text;
  } cases[] = {
      {0, 422, "Failed to create creation. The title is invalid."},
      {0, 500, "Failed to create creation."},
      {0, -1, "Failed to create creation."},
      {1, 500, "Failed to get creators."},
      {2, 500, "Failed to get galleries"},
      {3, 500, "Failed to create new gallery."},
      {4, 500, "Failed to get upload link"},
      {5, 500, "Upload failed."},
      {6, 500, "Failed to assign video to gallery."},
      {7, 500, "Failed to get video URL."},
      {17, 500, "Failed to connect to creatubbles"},
      {9, 422, "Failed to connect to creatubbles"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(CURLRun_message(c.step, c.status), c.text);
  }
}

TEST_F(Creatubbles, SignInSendsTheFieldsInOrderAndKeepsTheToken) {
  // Both values contain the characters that separate form fields. Unescaped, "a&b=c" would be read
  // as user "a" plus a field b. Sent as a%26b%3Dc, it decodes back to the value the token route
  // compares.
  user = "a&b=c";
  password = "p=w&rd";
  std::string token = Creatubbles_signIn(&ctb, user, password);
  EXPECT_EQ(token, "user-token");
  Seen s = service.find("POST", "/v2/oauth/token");
  EXPECT_EQ(s.body, "grant_type=password&client_id=cid&client_secret=csecret&username=a%26b%3Dc&password=p%3Dw%26rd");
  EXPECT_FALSE(s.has("Authorization"));  // token requests carry no bearer
  EXPECT_TRUE(failures.empty());
}

// A refused password and a dead connection both come back as an empty token, so the return value
// does not tell the caller which it was.
TEST_F(Creatubbles, WrongPasswordGivesNoToken) {
  EXPECT_EQ(Creatubbles_signIn(&ctb, "ann", "wrong"), "");
  service.stop();
  EXPECT_EQ(Creatubbles_signIn(&ctb, "ann", "pw"), "");  // nobody answering: the same
  EXPECT_TRUE(failures.empty());                         // the dialog says it, not CURLRun
}

// Registering happens before there is a user, so the client first gets a token with its own
// credentials and sends it as the bearer of the second request.
TEST_F(Creatubbles, RegistrationUsesAnApplicationToken) {
  EXPECT_EQ(Creatubbles_registrationURL(&ctb), "https://example.com/register");
  std::vector<Seen> log = service.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].body, "grant_type=client_credentials&client_id=cid&client_secret=csecret");
  EXPECT_EQ(log[1].path, "/v2/landing_urls/ctb-registration");
  EXPECT_EQ(log[1].header("Authorization"), "Bearer app-token");
  EXPECT_EQ(CreatubblesAuth_access_token(), "");  // the application token is not kept
}

TEST_F(Creatubbles, FormHoldsGalleriesAndCreatorsInOrder) {
  signedIn();
  EXPECT_EQ(form.user_id, "u1");
  ASSERT_EQ(form.galleries.size(), 2u);
  EXPECT_EQ(form.galleries[0], std::make_pair(std::string("Summer"), std::string("g1")));
  EXPECT_EQ(form.galleries[1], std::make_pair(std::string("Class 4"), std::string("g2")));
  // The signed-in user from /v2/users/me comes first, followed by the two from /v2/users. Table
  // rows use the same order, so row 1 is Ben, and a selected row can serve as an index into
  // creators.
  ASSERT_EQ(form.creators.size(), 3u);
  EXPECT_EQ(form.creators[0], std::make_pair(std::string("Ann"), std::string("u1")));
  EXPECT_EQ(form.creators[2], std::make_pair(std::string("Cy"), std::string("u3")));
  EXPECT_EQ(form.creatorsTable.numberOfRows(), 3u);
  EXPECT_EQ(form.creatorsTable.objectValue(1), "Ben");
  Seen g = service.find("GET", "/v2/galleries");
  EXPECT_EQ(g.params.find("user_id")->second, "u1");
  EXPECT_EQ(g.header("Authorization"), "Bearer user-token");
}

TEST_F(Creatubbles, FormStopsAtTheFirstFailedRequest) {
  galleriesStatus = 500;
  // The token is set by hand because signedIn() expects the form to load, and here it must fail.
  CreatubblesAuth_set_access_token("user-token");
  EXPECT_EQ(Creatubbles_loadForm(&ctb, &form), 0);
  EXPECT_EQ(failures, std::vector<std::string>{"Failed to get galleries"});
  // The user request succeeds and the gallery request fails, so the request for the creators is
  // never sent.
  EXPECT_EQ(service.paths(), (std::vector<std::string>{"GET /v2/users/me", "GET /v2/galleries"}));
}

// The ids come out in row order whatever the order of selection: {2, 0} gives "u1,u3". With
// nothing selected the signed-in user is used, and row 7 of a three-row table leads to the same
// result.
TEST_F(Creatubbles, CreatorIdsFollowRowOrder) {
  signedIn();
  EXPECT_EQ(Creatubbles_creatorIds(form, {}), "u1");
  EXPECT_EQ(Creatubbles_creatorIds(form, {2, 0}), "u1,u3");
  EXPECT_EQ(Creatubbles_creatorIds(form, {1}), "u2");
  EXPECT_EQ(Creatubbles_creatorIds(form, {7}), "u1");  // a row that does not exist
}

// The same id variable is used throughout, so the last check shows that the choice of a new
// gallery clears the "g1" left by the call before it.
TEST_F(Creatubbles, GalleryNamesMatchExactly) {
  signedIn();
  std::string id;
  EXPECT_EQ(Creatubbles_galleryChoice(form, "", &id), CTB_GALLERY_NONE);
  EXPECT_EQ(Creatubbles_galleryChoice(form, "Summer", &id), CTB_GALLERY_EXISTING);
  EXPECT_EQ(id, "g1");
  EXPECT_EQ(Creatubbles_galleryChoice(form, "summer", &id), CTB_GALLERY_NEW);
  EXPECT_EQ(id, "");
}

TEST_F(Creatubbles, UploadRunsEveryStepInOrder) {
  signedIn();
  // The log already holds the requests that loaded the form. Their number is noted here so they
  // can be cut off before the order of the upload's steps is compared.
  size_t before = service.log().size();
  CreatubblesUploadOutcome out = upload("My film", "Class 4", "It moves", {2, 0});
  EXPECT_EQ(out.result, CTB_UPLOADED);
  EXPECT_EQ(out.creationId, "c9");
  EXPECT_TRUE(failures.empty());
  std::vector<std::string> paths = service.paths();
  paths.erase(paths.begin(), paths.begin() + before);
  // Each step needs something from before: the creation's id leads to the upload address, that
  // reply names the movie and ping addresses, and the gallery is assigned only after the file is
  // sent and the creation has been fetched again.
  EXPECT_EQ(paths, (std::vector<std::string>{"POST /v2/creations", "POST /v2/creations/c9/uploads", "PUT /store/movie",
                                             "PUT /store/ping", "GET /v2/creations/c9", "POST /v2/gallery_submissions"}));
  Seen c = service.find("POST", "/v2/creations");
  // The comma between the creator ids is escaped as %2C like any other reserved character in a
  // value.
  EXPECT_EQ(c.body, "name=My%20film&creator_ids=u1%2Cu3&reflection_text=It%20moves");
  Seen up = service.find("POST", "/v2/creations/c9/uploads");
  // The extension is taken from the file name, here reel.mov, and sent without its dot.
  EXPECT_EQ(up.body, "extension=mov");
  Seen m = service.find("PUT", "/store/movie");
  // Compared as a plain truth value, because EXPECT_EQ would print both 300000-byte strings on a
  // mismatch.
  EXPECT_TRUE(m.body == movieBytes) << "the service got " << m.body.size() << " bytes";
  EXPECT_EQ(m.header("Content-Type"), "video/quicktime");
  EXPECT_EQ(m.header("Content-Length"), std::to_string(movieBytes.size()));
  EXPECT_FALSE(m.has("Authorization"));  // the upload address carries its own permission
  Seen p = service.find("PUT", "/store/ping");
  EXPECT_EQ(p.body, "");
  EXPECT_EQ(p.header("Content-Length"), "0");
  Seen s = service.find("POST", "/v2/gallery_submissions");
  EXPECT_EQ(s.body, "gallery_id=g2&creation_id=c9");
  EXPECT_EQ(statuses, (std::vector<std::string>{"Uploading Creation...", "Assigning to gallery..."}));
  // The sum of all steps for a complete upload into an existing gallery, ten more than when the
  // file upload fails.
  EXPECT_DOUBLE_EQ(bar, 70);
  // Nothing asks for the creation's page unless the user wants it.
  EXPECT_TRUE(service.find("GET", "/v2/creations/c9/landing_url").method.empty());
  EXPECT_EQ(Creatubbles_landingURL(&ctb, "c9"), "https://example.com/c9");
}

// An empty description leaves the field out altogether instead of sending it with no value. With
// no rows selected, the creator is the signed-in user.
TEST_F(Creatubbles, EmptyDescriptionSendsNoReflectionText) {
  signedIn();
  EXPECT_EQ(upload("Film", "", "").result, CTB_UPLOADED);
  EXPECT_EQ(service.find("POST", "/v2/creations").body, "name=Film&creator_ids=u1");
  // No gallery named: nothing is filed.
  EXPECT_TRUE(service.find("POST", "/v2/gallery_submissions").method.empty());
}

// "summer" does not match the existing "Summer", so a gallery is created with the signed-in user
// as owner. The submission must then use the id from that reply, g-new, and not g1.
TEST_F(Creatubbles, GalleryDifferingInCaseIsCreated) {
  signedIn();
  EXPECT_EQ(upload("Film", "summer", "").result, CTB_UPLOADED);
  EXPECT_EQ(service.find("POST", "/v2/galleries").body, "name=summer&owner_id=u1&open_for_all=0");
  EXPECT_EQ(service.find("POST", "/v2/gallery_submissions").body, "gallery_id=g-new&creation_id=c9");
  EXPECT_EQ(statuses.front(), "Creating New Gallery...");
}

// The refusal comes from the service's status and turns into the longer message. Without a
// creation there is no id to upload to, so the upload address must not be requested.
TEST_F(Creatubbles, TitleRefusedWith422) {
  signedIn();
  creationStatus = 422;
  CreatubblesUploadOutcome out = upload("", "", "");
  EXPECT_EQ(out.result, CTB_FAILED);
  EXPECT_EQ(failures, std::vector<std::string>{"Failed to create creation. The title is invalid."});
  EXPECT_TRUE(service.find("POST", "/v2/creations/c9/uploads").method.empty());
}

// The ping goes out although the file was refused, but the steps after it are skipped. Only one
// failure is reported, so the ping adds no message of its own.
TEST_F(Creatubbles, FailedFileUploadStillPings) {
  signedIn();
  movieStatus = 500;
  CreatubblesUploadOutcome out = upload("Film", "Summer", "");
  EXPECT_EQ(out.result, CTB_FAILED);
  EXPECT_EQ(failures, std::vector<std::string>{"Upload failed."});
  EXPECT_FALSE(service.find("PUT", "/store/ping").method.empty());
  EXPECT_TRUE(service.find("GET", "/v2/creations/c9").method.empty());
  EXPECT_DOUBLE_EQ(bar, 60);
}

TEST_F(Creatubbles, UploadAddressThatIsNotSafeIsNotUsed) {
  signedIn();
  uploadURL = "http://uploads.example.com/movie";  // plain http off this machine
  CreatubblesUploadOutcome out = upload("Film", "", "");
  EXPECT_EQ(out.result, CTB_FAILED);
  EXPECT_EQ(failures, std::vector<std::string>{"Upload failed."});
  EXPECT_FALSE(service.find("PUT", "/store/ping").method.empty());
}

TEST_F(Creatubbles, CancelDuringTheFileLeavesACreationWithoutItsMovie) {
  signedIn();
  bool sending = false;
  // Returning true asks for a cancel. The flag stays set once the movie has begun, so every later
  // call keeps asking. Only the movie has a total above 100000, so the small form posts pass and
  // the creation exists by the time of the cancel.
  ctb.hooks.progress = [&](double done, double total) {
    if (total > 100000 && done > 0) sending = true;
    return sending;  // cancel as soon as the movie (not a small form) starts going
  };
  CreatubblesUploadOutcome out = upload("Film", "", "");
  EXPECT_EQ(out.result, CTB_CANCELLED);
  EXPECT_EQ(out.creationId, "c9");
  EXPECT_FALSE(out.movieSent);
  EXPECT_TRUE(failures.empty());  // a cancel is not reported as a failure
  // Unlike a failed file upload, a cancelled one sends no ping.
  EXPECT_TRUE(service.find("PUT", "/store/ping").method.empty());
  EXPECT_EQ(Creatubbles_cancelNote(out),
            "The upload was cancelled. The creation exists on Creatubbles without its movie.");
}

TEST_F(Creatubbles, CancelBeforeAnythingCreatesNothing) {
  signedIn();
  // Installed only after signedIn(), since this hook cancels any request that uses it, the ones
  // loading the form included.
  ctb.hooks.progress = [](double, double) { return true; };
  CreatubblesUploadOutcome out = upload("Film", "", "");
  EXPECT_EQ(out.result, CTB_CANCELLED);
  EXPECT_TRUE(service.find("POST", "/v2/creations").method.empty());
  // The note differs from that of a cancel during the movie, because here no creation was made on
  // the service.
  EXPECT_EQ(Creatubbles_cancelNote(out), "The upload was cancelled. Nothing was created on Creatubbles.");
}

// Logging out leaves an empty token, the same value that is read when nobody has signed in.
TEST_F(Creatubbles, TokenIsClearedOnLogOut) {
  CreatubblesAuth_set_access_token("user-token");
  EXPECT_EQ(CreatubblesAuth_access_token(), "user-token");
  CreatubblesAuth_unset_access_token();
  EXPECT_EQ(CreatubblesAuth_access_token(), "");
}

}  // namespace
