// Response buffer, address policy, form encoding and the common request set-up.
#include "share/ShareHTTP.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "settings/SUtility.h"

// Runs the common part of a sharing request: it vets the address, configures a libcurl handle,
// collects the response in a growing text buffer and turns the outcome into one status number. A
// caller first empties a buffer with init_string, gets a handle from TAVShare_newRequest, adds its
// own options and passes the handle to TAVShare_perform. The handle keeps plain pointers to the
// buffer and the hooks, so both must outlive the transfer. The caller then cleans up the handle
// and frees the buffer.
void init_string(struct TAVResponseBuffer *s) {
  s->len = 0;
  s->failed = 0;
  s->ptr = (char *)malloc(1);
  if (!s->ptr) {
    fprintf(stderr, "malloc() failed\n");
    s->failed = 1;
    return;
  }
  s->ptr[0] = '\0';
}

void free_string(struct TAVResponseBuffer *s) {
  free(s->ptr);
  s->ptr = NULL;
  s->len = 0;
}

size_t writefunc(void *ptr, size_t size, size_t nmemb, struct TAVResponseBuffer *s) {
  if (s->failed || !s->ptr) return 0;
  // Dividing instead of multiplying keeps the test itself from overflowing, and the 1 reserves
  // room for the terminator. With len 10 and size 1, nmemb may be at most SIZE_MAX - 11.
  if (size && nmemb > (SIZE_MAX - 1 - s->len) / size) {  // the new length would not fit
    fprintf(stderr, "realloc() failed\n");
    s->failed = 1;
    return 0;
  }
  size_t n = size * nmemb;
  // The result goes to a separate pointer because a failed realloc leaves the old block allocated;
  // s->ptr still owns it and free_string releases it.
  char *grown = (char *)realloc(s->ptr, s->len + n + 1);
  if (!grown) {
    fprintf(stderr, "realloc() failed\n");
    s->failed = 1;
    return 0;
  }
  s->ptr = grown;
  memcpy(s->ptr + s->len, ptr, n);
  s->len += n;
  s->ptr[s->len] = '\0';
  return n;
}

// Splits with libcurl's own URL parser. An address without a scheme is an error here, since no
// flag asks for guessing.
static bool url_parts(const std::string &url, std::string *scheme, std::string *host) {
  CURLU *u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char *part = NULL;
  if (ok && curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    *scheme = part;
    curl_free(part);
  } else {
    ok = false;
  }
  part = NULL;
  if (ok && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    *host = part;
    curl_free(part);
  } else {
    ok = false;
  }
  curl_url_cleanup(u);
  return ok;
}

static bool loopback_host(const std::string &host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 written as a dotted quad.
  unsigned a, b, c, d;
  char tail;
  if (sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4)
    return a == 127 && b < 256 && c < 256 && d < 256;
  return false;
}

bool TAVShare_urlAllowed(const std::string &url) {
  std::string scheme, host;
  if (!url_parts(url, &scheme, &host)) return false;
  if (scheme == "https") return true;
  return scheme == "http" && loopback_host(host);
}

std::string TAVShare_formValue(const std::string &value) { return SUtility::encodeString(value); }

std::string TAVShare_formEncode(const TAVFormFields &fields) {
  std::string body;
  for (const auto &f : fields) {
    if (!body.empty()) body += '&';
    body += TAVShare_formValue(f.first);
    body += '=';
    body += TAVShare_formValue(f.second);
  }
  return body;
}

// A return of 1 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which TAVShare_perform reports
// through *aborted.
static int on_progress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                       curl_off_t ulnow) {
  const TAVShareHooks *hooks = (const TAVShareHooks *)user;
  if (!hooks || !hooks->progress) return 0;
  // An upload reports what it has sent; anything else what it has received.
  bool up = ultotal > 0 || ulnow > 0;
  return hooks->progress(up ? (double)ulnow : (double)dlnow, up ? (double)ultotal : (double)dltotal) ? 1 : 0;
}

static size_t write_string(char *data, size_t size, size_t nmemb, void *user) {
  return writefunc(data, size, nmemb, (struct TAVResponseBuffer *)user);
}

CURL *TAVShare_newRequest(const std::string &url, struct TAVResponseBuffer *body, const TAVShareHooks *hooks) {
  static std::once_flag ready;
  std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!TAVShare_urlAllowed(url)) {
    fprintf(stderr, "share: refusing an address that is neither https nor this machine\n");
    return NULL;
  }
  CURL *curl = curl_easy_init();
  if (!curl) {
    fprintf(stderr, "share: cannot start a request\n");
    return NULL;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // The address check covers only the given url, so a redirect is not followed but returned as a
  // status. Youtube_upload also relies on seeing 308 itself.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for time-outs, which is not sound in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that moves nothing for a minute has stalled (a movie can take long).
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // Without a body, libcurl's default applies and the response goes to standard output.
  if (body) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_string);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
  }
  // Progress reporting is off by default in libcurl; on_progress would not be called without this.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, (void *)hooks);
  return curl;
}

// An HTTP error such as 404 is still a completed transfer and comes back as its status.
long TAVShare_perform(CURL *curl, bool *aborted) {
  if (aborted) *aborted = false;
  if (!curl) return -1;
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    if (aborted) *aborted = rc == CURLE_ABORTED_BY_CALLBACK;
    if (rc != CURLE_ABORTED_BY_CALLBACK)
      fprintf(stderr, "share: request did not complete (%s)\n", curl_easy_strerror(rc));
    return -1;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}
