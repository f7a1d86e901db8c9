// Build defaults of the sharing services and their environment overrides.
#include "share/ShareSettings.h"

#include <stdlib.h>
#include "share/share_build_settings.h"


// Provides the sharing settings in two layers: fixed and build-time defaults first, then
// environment variables laid over some of them. TAVShare_settings does this once and hands out the
// same constant object afterwards, while the two set-up tests work on whichever settings they are
// given.
TAVShareSettings TAVShare_defaultSettings(void) {
  TAVShareSettings s;
  s.youtubeClientId = TAV_YOUTUBE_CLIENT_ID;
  s.youtubeClientSecret = TAV_YOUTUBE_CLIENT_SECRET;
  s.youtubeAuthURL = "https://accounts.google.com/o/oauth2/v2/auth";
  s.youtubeTokenURL = "https://oauth2.googleapis.com/token";
  s.youtubeUploadURL = "https://www.googleapis.com/upload/youtube/v3/videos";
  s.youtubeWatchURL = "https://www.youtube.com/watch";
  s.youtubeScope = "https://www.googleapis.com/auth/youtube.upload";
  s.youtubeCategoryId = "27";
  s.descriptionSuffix = "\n\nMade with DAX Animation, the stop-motion and time-lapse studio.";
  s.keywordSuffix = ", stop motion, stop-motion, animation, time-lapse, DAX Animation";
  s.browser = "";
  s.signInTimeoutSeconds = 300;
  s.retryDelayMs = 1000;
  s.maxRetries = 5;
  s.creatubblesAPIBase = TAV_CREATUBBLES_API;
  s.creatubblesClientId = TAV_CREATUBBLES_CLIENT_ID;
  s.creatubblesClientSecret = TAV_CREATUBBLES_CLIENT_SECRET;
  return s;
}

// An unset variable keeps the default, but one set to nothing replaces it with an empty text. An
// empty DAX_YOUTUBE_CLIENT_ID therefore makes TAVShare_youtubeSetUp false.
static void take(std::string &value, const char *name) {
  const char *env = getenv(name);
  if (env) value = env;
}

// The scope, category, suffixes, time-out and retry values have no variable and keep their
// defaults.
static TAVShareSettings load(void) {
  TAVShareSettings s = TAVShare_defaultSettings();
  take(s.youtubeClientId, "DAX_YOUTUBE_CLIENT_ID");
  take(s.youtubeClientSecret, "DAX_YOUTUBE_CLIENT_SECRET");
  take(s.youtubeAuthURL, "DAX_YOUTUBE_AUTH_URL");
  take(s.youtubeTokenURL, "DAX_YOUTUBE_TOKEN_URL");
  take(s.youtubeUploadURL, "DAX_YOUTUBE_UPLOAD_URL");
  take(s.youtubeWatchURL, "DAX_YOUTUBE_WATCH_URL");
  take(s.browser, "DAX_BROWSER");
  take(s.creatubblesAPIBase, "DAX_CREATUBBLES_API");
  take(s.creatubblesClientId, "DAX_CREATUBBLES_CLIENT_ID");
  take(s.creatubblesClientSecret, "DAX_CREATUBBLES_CLIENT_SECRET");
  return s;
}

const TAVShareSettings &TAVShare_settings(void) {
  // Loaded on the first call, which C++ guards against concurrent callers; later changes to the
  // environment are not seen.
  static const TAVShareSettings settings = load();
  return settings;
}

bool TAVShare_youtubeSetUp(const TAVShareSettings &s) { return !s.youtubeClientId.empty(); }
bool TAVShare_creatubblesSetUp(const TAVShareSettings &s) {
  return !s.creatubblesClientId.empty() && !s.creatubblesClientSecret.empty();
}
