// The request plumbing of the sharing clients: which addresses may be used, the form
// encoding, and the response buffer (including running out of memory).
#include <gtest/gtest.h>
#include <stdint.h>

#include "share/ShareHTTP.h"
#include "share/ShareSettings.h"

namespace {

// Calls the request helpers directly and performs no transfer, so nothing here needs a network or
// a server. The address and form tests walk tables of input and expected result, with SCOPED_TRACE
// naming the row that failed. The response tests play libcurl's part by calling writefunc by hand
// on a buffer framed by init_string and free_string. The settings tests start from the defaults
// and overwrite just the fields they judge.
struct UrlCase {
  const char *url;
  bool allowed;
};
static const UrlCase kUrls[] = {
    {"https://api.example.com/v2/users/me", true},
    {"https://upload.example.org:8443/x?y=1", true},
    {"http://127.0.0.1:8080/v2/oauth/token", true},
    {"http://127.9.9.9/", true},
    {"http://localhost:9000/", true},
    {"http://[::1]:9000/", true},
    {"http://api.example.com/v2/users/me", false},
    {"http://127.0.0.1.example.com/", false},
    {"http://10.0.0.1/", false},
    {"ftp://127.0.0.1/file", false},
    {"file:///etc/passwd", false},
    {"not a url", false},
    {"", false},
};

TEST(ShareAddresses, OnlyHttpsOrLoopbackHttp) {
  for (const UrlCase &c : kUrls) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(TAVShare_urlAllowed(c.url), c.allowed);
  }
}

TEST(ShareAddresses, RefusedAddressGetsNoRequest) {
  TAVResponseBuffer body;
  init_string(&body);
  // Refusal shows as a null handle, so there is nothing to clean up for this call, unlike the
  // accepted one below.
  EXPECT_EQ(TAVShare_newRequest("http://example.com/", &body, nullptr), nullptr);
  CURL *ok = TAVShare_newRequest("https://example.com/", &body, nullptr);
  ASSERT_NE(ok, nullptr);
  curl_easy_cleanup(ok);
  free_string(&body);
}

struct FormCase {
  TAVFormFields fields;
  const char *encoded;
};

// A space becomes %20 and a literal plus %2B, UTF-8 is escaped byte by byte, and fields keep the
// order they were given in.
TEST(ShareForm, EncodesEveryValue) {
  const FormCase cases[] = {
      {{{"grant_type", "password"}, {"username", "a&b=c"}}, "grant_type=password&username=a%26b%3Dc"},
      {{{"name", "My film; part 1/2?"}}, "name=My%20film%3B%20part%201%2F2%3F"},
      {{{"reflection_text", "caf\xc3\xa9 + {x}<y>,$@:"}},
       "reflection_text=caf%C3%A9%20%2B%20%7Bx%7D%3Cy%3E%2C%24%40%3A"},
      {{{"open_for_all", "0"}, {"owner_id", "42"}}, "open_for_all=0&owner_id=42"},
      {{}, ""},
  };
  for (const FormCase &c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(TAVShare_formEncode(c.fields), c.encoded);
  }
}

TEST(ShareResponse, AppendsChunksAndKeepsTheZero) {
  TAVResponseBuffer s;
  init_string(&s);
  ASSERT_NE(s.ptr, nullptr);
  EXPECT_EQ(s.len, 0u);
  EXPECT_STREQ(s.ptr, "");
  char a[] = "{\"data\":", b[] = "1}";
  // The chunk length is the product of the two numbers: 1 * 8 takes the eight characters of a, 2 *
  // 1 the two of b, which makes 10.
  EXPECT_EQ(writefunc(a, 1, 8, &s), 8u);
  EXPECT_EQ(writefunc(b, 2, 1, &s), 2u);
  EXPECT_EQ(s.len, 10u);
  EXPECT_STREQ(s.ptr, "{\"data\":1}");
  EXPECT_EQ(s.failed, 0);
  free_string(&s);
  init_string(&s);  // empty again
  EXPECT_EQ(s.len, 0u);
  EXPECT_STREQ(s.ptr, "");
  free_string(&s);
}

// SIZE_MAX / 2 cannot be allocated, yet adding the 3 bytes already held does not overflow, so it
// is the allocation that fails. The chunk really has 4 bytes, so the callback must refuse before
// it copies.
TEST(ShareResponse, RunningOutOfMemoryFailsTheRequestNotTheProgram) {
  TAVResponseBuffer s;
  init_string(&s);
  char chunk[] = "abc";
  ASSERT_EQ(writefunc(chunk, 1, 3, &s), 3u);
  // A chunk whose size cannot be allocated: the callback refuses it (libcurl then ends
  // the transfer with a write error) and the buffer keeps what it had.
  EXPECT_EQ(writefunc(chunk, 1, SIZE_MAX / 2, &s), 0u);
  // The flag stays set, because taking a later chunk after a lost one would leave a hole in the
  // body.
  EXPECT_EQ(s.failed, 1);
  EXPECT_STREQ(s.ptr, "abc");
  // Once failed, it takes nothing more.
  EXPECT_EQ(writefunc(chunk, 1, 3, &s), 0u);
  free_string(&s);
}

TEST(ShareSettings, EmptyClientIdMeansNotSetUp) {
  TAVShareSettings s = TAVShare_defaultSettings();
  s.youtubeClientId = "";
  s.creatubblesClientId = "";
  EXPECT_FALSE(TAVShare_youtubeSetUp(s));
  EXPECT_FALSE(TAVShare_creatubblesSetUp(s));
  s.youtubeClientId = "id.apps";
  s.creatubblesClientId = "abc";
  s.creatubblesClientSecret = "";
  EXPECT_TRUE(TAVShare_youtubeSetUp(s));
  EXPECT_FALSE(TAVShare_creatubblesSetUp(s));
  s.creatubblesClientSecret = "def";
  EXPECT_TRUE(TAVShare_creatubblesSetUp(s));
}

TEST(ShareSettings, YoutubeDefaults) {
  TAVShareSettings s = TAVShare_defaultSettings();
  EXPECT_EQ(s.youtubeCategoryId, "27");
  EXPECT_EQ(s.keywordSuffix.compare(0, 2, ", "), 0);
  EXPECT_EQ(s.descriptionSuffix.compare(0, 2, "\n\n"), 0);
}

}  // namespace
