// YouTube without its window: the sign-in (OAuth 2.0 for installed applications: the
// system browser at the consent page, a one-shot listener on 127.0.0.1 for the redirect,
// state and PKCE), and the resumable upload of videos.insert, which picks up from the
// server's offset after a dropped connection.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "share/ShareFiles.h"
#include "share/ShareHTTP.h"
#include "share/ShareSettings.h"

// ---- the video's fields ----
struct YoutubeMetadata {
  std::string title;
  std::string description;        // the user's text followed by the description suffix
  std::vector<std::string> tags;  // the user's tags followed by the keyword suffix's
  std::string categoryId;         // "Education"
  std::string privacyStatus;      // "private" or "public"
};
YoutubeMetadata Youtube_metadata(const TAVShareSettings &s, const std::string &title, const std::string &tags,
                                 const std::string &description, bool isPrivate);
// The video resource sent when the upload starts (snippet and status parts).
std::string Youtube_metadataJSON(const YoutubeMetadata &m);
// Comma-separated text as tags: each trimmed, empty ones left out.
std::vector<std::string> Youtube_splitTags(const std::string &text);
// The video's page: <base>?v=<id> ("&v=" when the base already has a query).
std::string Youtube_watchURL(const std::string &base, const std::string &videoId);

// ---- sign-in ----
// PKCE (S256): a fresh verifier, and its challenge.
std::string Youtube_codeVerifier(void);
std::string Youtube_codeChallenge(const std::string &verifier);
// Unguessable text for the state parameter.
std::string Youtube_randomState(void);
// The consent page's address for a redirect, state and challenge.
std::string Youtube_consentURL(const TAVShareSettings &s, const std::string &redirect, const std::string &state,
                               const std::string &challenge);
// Opens a URL with the browser setting (a command, given the URL as its last argument; no
// shell), or with the desktop's default browser when the setting is empty.
bool Youtube_openBrowser(const TAVShareSettings &s, const std::string &url);

enum { YT_SIGNED_IN = 0, YT_SIGN_IN_FAILED = 1, YT_SIGN_IN_CANCELLED = 2 };
struct YoutubeSignIn {
  int result = YT_SIGN_IN_FAILED;
  std::string accessToken;  // on success
  std::string error;        // on failure, for the user
};
// The whole sign-in. hooks.progress is called about every 50 ms while it waits (its
// return value cancels); open opens the consent page (Youtube_openBrowser when empty).
YoutubeSignIn Youtube_signIn(const TAVShareSettings &s, const TAVShareHooks &hooks,
                             std::function<bool(const std::string &url)> open = nullptr);

// ---- upload ----
enum { YT_UPLOADED = 0, YT_UNAUTHORIZED = 1, YT_FORBIDDEN = 2, YT_FAILED = 3, YT_CANCELLED = 4 };
struct YoutubeUpload {
  int result = YT_FAILED;
  std::string videoId;   // on success
  std::string message;   // the service's own message, or what went wrong
  int resumes = 0;       // times the upload picked up again after a drop
};
// hooks.progress gets the bytes of the movie the service has so far and the movie's size.
YoutubeUpload Youtube_upload(const TAVShareSettings &s, const std::string &accessToken, const YoutubeMetadata &m,
                             const TAVShareMovie &movie, const TAVShareHooks &hooks);
// "uploading Video...%d%%" or, at 100, "Finishing, please wait".
std::string Youtube_progressText(uint64_t delivered, uint64_t total, int *percent);
