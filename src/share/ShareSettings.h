// Where the sharing services live and who we are to them. Every value has a build-time
// default (CMake cache; the client ids and secrets are empty in this repository) and can
// be replaced from the environment, which is how the tests point the studio at their own
// local services. Nothing here is ever written to a file or a log.
#pragma once

#include <string>

struct TAVShareSettings {
  // YouTube (Data API v3, OAuth 2.0 for installed applications)
  std::string youtubeClientId;       // empty: YouTube uploads are not set up
  std::string youtubeClientSecret;   // sent to the token endpoint when not empty
  std::string youtubeAuthURL;        // consent page
  std::string youtubeTokenURL;       // code -> access token
  std::string youtubeUploadURL;      // videos.insert upload address
  std::string youtubeWatchURL;       // a video's page is <this>?v=<id>
  std::string youtubeScope;          // the one permission asked for
  std::string youtubeCategoryId;     // "Education"
  std::string descriptionSuffix;     // appended to the user's description
  std::string keywordSuffix;         // appended to the user's tags; starts with ", "
  std::string browser;               // command that opens the consent page; empty: the desktop's
  int signInTimeoutSeconds;          // how long the loopback listener waits for the browser
  int retryDelayMs;                  // first pause before a dropped upload is resumed
  int maxRetries;                    // consecutive resumes without progress before giving up
  // Creatubbles
  std::string creatubblesAPIBase;       // "https://" + host; every path is appended to it
  std::string creatubblesClientId;      // empty: Creatubbles is not set up
  std::string creatubblesClientSecret;
};

// The process's settings: build defaults, then DAX_* environment variables.
const TAVShareSettings &TAVShare_settings(void);
// The build defaults alone (tests start from these).
TAVShareSettings TAVShare_defaultSettings(void);

// A service is set up when its client id (and, for Creatubbles, its secret) is known.
bool TAVShare_youtubeSetUp(const TAVShareSettings &s);
bool TAVShare_creatubblesSetUp(const TAVShareSettings &s);
