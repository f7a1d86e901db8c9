// The start-up update check: one synchronous GET to the update service, whose JSON
// object answer (if any) means "a newer version exists". Every failure is "no update".
#include "settings/Platform.h"
#include "settings/SUtility.h"

#include <curl/curl.h>
#include <gio/gio.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

std::string update_download_url;

#define TAV_UPDATE_SOFTWARE "animation"
#define TAV_UPDATE_PLATFORM "Linux"
#define TAV_UPDATE_DEFAULT_TIMEOUT_MS 60000L
// An update answer is a few lines of JSON; anything far larger is not one.
#define TAV_UPDATE_MAX_ANSWER (1L << 20)

static SUtility::URILauncher g_uri_launcher = nullptr;

// The service wants four dotted numbers; the build's version may carry fewer.
static std::string four_part_version() {
  std::string v = TAV_VERSION;
  int dots = 0;
  for (char c : v) dots += c == '.';
  for (; dots < 3; dots++) v += ".0";
  return v;
}

std::string SUtility::updateServiceAddress() {
  const char *env = getenv("DAX_UPDATE_URL");
  if (env) return env;
  return TAV_UPDATE_URL;
}

long SUtility::updateTimeoutMs() {
  const char *env = getenv("DAX_UPDATE_TIMEOUT_MS");
  if (env && *env) {
    char *end = nullptr;
    long ms = strtol(env, &end, 10);
    if (end && *end == '\0' && ms > 0) return ms;
  }
  return TAV_UPDATE_DEFAULT_TIMEOUT_MS;
}

// Adds percent escapes for bytes that may not appear in a URL, leaving the URL's own
// delimiters and any escapes already present alone.
static std::string escape_url(const std::string &url) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < url.size(); i++) {
    unsigned char c = (unsigned char)url[i];
    bool keep = c != '\0' && (g_ascii_isalnum(c) || strchr("-._~:/?#[]@!$&'()*+,;=", c));
    if (c == '%' && i + 2 < url.size() && g_ascii_isxdigit(url[i + 1]) && g_ascii_isxdigit(url[i + 2]))
      keep = true;
    if (keep) {
      out += (char)c;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string SUtility::updateRequestURL(const std::string &serviceAddress) {
  std::string query = "version=" + four_part_version() + "&instance=" + Platform::getUID() +
                      "&software=" TAV_UPDATE_SOFTWARE "&platform=" TAV_UPDATE_PLATFORM;
  std::string url = serviceAddress;
  // The address normally ends in "?"; tolerate one written without it.
  if (!url.empty() && url.back() != '?' && url.back() != '&')
    url += url.find('?') == std::string::npos ? '?' : '&';
  return escape_url(url + query);
}

static size_t collect_answer(char *data, size_t size, size_t count, void *user) {
  std::string *answer = static_cast<std::string *>(user);
  size_t n = size * count;
  if (answer->size() + n > (size_t)TAV_UPDATE_MAX_ANSWER) return 0; // aborts the transfer
  answer->append(data, n);
  return n;
}

bool SUtility::checkForUpdate() { return checkForUpdate(updateServiceAddress(), updateTimeoutMs()); }

bool SUtility::checkForUpdate(const std::string &serviceAddress, long timeoutMs) {
  if (serviceAddress.empty()) return false; // this build has no update service

  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CURL *curl = curl_easy_init();
  if (!curl) {
    fprintf(stderr, "update: cannot start a request\n");
    return false;
  }
  std::string url = updateRequestURL(serviceAddress);
  std::string answer;
  struct curl_slist *headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs > 0 ? timeoutMs : TAV_UPDATE_DEFAULT_TIMEOUT_MS);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_answer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);

  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (rc != CURLE_OK) {
    fprintf(stderr, "update: no answer from the update service (%s)\n", curl_easy_strerror(rc));
    return false;
  }
  // An error page, even one written in JSON, says nothing about a newer version.
  if (status < 200 || status > 299) {
    fprintf(stderr, "update: update service answered with status %ld\n", status);
    return false;
  }
  if (answer.empty() || !g_utf8_validate(answer.data(), (gssize)answer.size(), nullptr)) return false;

  nlohmann::json doc = nlohmann::json::parse(answer, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;

  auto it = doc.find("download_url");
  update_download_url = (it != doc.end() && it->is_string()) ? it->get<std::string>() : std::string();
  return true;
}

void SUtility::setURILauncher(URILauncher launcher) { g_uri_launcher = launcher; }

static bool launch_default(const char *uri) {
  GError *err = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &err);
  if (!ok) {
    fprintf(stderr, "update: cannot open the download address (%s)\n", err ? err->message : "unknown error");
    if (err) g_error_free(err);
  }
  return ok;
}

TAVUpdateAction SUtility::doUpdate(bool yesChosen) {
  if (!yesChosen || update_download_url.empty()) return TAV_UPDATE_NOTHING;
  // The address comes from the network: hand only web addresses to the desktop, so an
  // answer cannot make us open a local file or start some other handler.
  char *scheme = g_uri_parse_scheme(update_download_url.c_str());
  bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  g_free(scheme);
  if (!web) {
    fprintf(stderr, "update: refusing to open a download address that is not a web address\n");
    return TAV_UPDATE_OPEN_FAILED;
  }
  URILauncher launch = g_uri_launcher ? g_uri_launcher : launch_default;
  return launch(update_download_url.c_str()) ? TAV_UPDATE_OPENED : TAV_UPDATE_OPEN_FAILED;
}
