// YouTube sign-in and resumable upload over libcurl.
#include "share/YoutubeClient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gio/gio.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "share/ShareFiles.h"

using nlohmann::json;

// ---- fields ----
static std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  // Text of nothing but white space ends here; substr would throw if given npos as its start.
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Cuts at commas, trims each piece and drops empty ones; duplicates stay. For "a, ,b" the pieces
// are "a", " " and "b", so the result is a and b. The last piece sets comma to the text's length,
// which moves start past the end and stops the loop.
std::vector<std::string> Youtube_splitTags(const std::string &text) {
  std::vector<std::string> tags;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string tag = trim(text.substr(start, comma - start));
    if (!tag.empty()) tags.push_back(tag);
    start = comma + 1;
  }
  return tags;
}

YoutubeMetadata Youtube_metadata(const TAVShareSettings &s, const std::string &title, const std::string &tags,
                                 const std::string &description, bool isPrivate) {
  YoutubeMetadata m;
  m.title = title;
  m.description = description + s.descriptionSuffix;
  // The suffix is joined before splitting, so with no user tags its leading comma only yields an
  // empty piece, which is dropped.
  m.tags = Youtube_splitTags(tags + s.keywordSuffix);
  m.categoryId = s.youtubeCategoryId;
  m.privacyStatus = isPrivate ? "private" : "public";
  return m;
}

std::string Youtube_metadataJSON(const YoutubeMetadata &m) {
  json body = {{"snippet",
                {{"title", m.title}, {"description", m.description}, {"tags", m.tags}, {"categoryId", m.categoryId}}},
               {"status", {{"privacyStatus", m.privacyStatus}}}};
  // Invalid UTF-8 in a title or description becomes the replacement character; the default handler
  // would throw instead.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Youtube_watchURL(const std::string &base, const std::string &videoId) {
  return base + (base.find('?') == std::string::npos ? "?v=" : "&v=") + TAVShare_formValue(videoId);
}

// ---- sign-in ----
static bool random_bytes(unsigned char *out, size_t n) {
  size_t got = 0;
  while (got < n) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what it already has.
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += (size_t)r;
  }
  return true;
}

// Base64 in the alphabet that needs no escaping in a URL, with the padding removed. A 32-byte
// digest gives 44 characters ending in one '=', so 43 remain.
static std::string base64url(const unsigned char *data, size_t n) {
  gchar *b = g_base64_encode(data, n);
  std::string s = b;
  g_free(b);
  for (char &c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// Empty when the system gives no random bytes; Youtube_signIn refuses to go on with an empty state
// or verifier.
static std::string random_text(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (!random_bytes(buf.data(), bytes)) return "";
  return base64url(buf.data(), bytes);
}

std::string Youtube_codeVerifier(void) { return random_text(48); }  // 64 characters
std::string Youtube_randomState(void) { return random_text(24); }

// Hashes the verifier's text, not the random bytes behind it. The consent address carries only
// this challenge; redeem_code later sends the verifier itself, which lets the service match the
// two steps.
std::string Youtube_codeChallenge(const std::string &verifier) {
  GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, (const guchar *)verifier.data(), (gssize)verifier.size());
  guint8 digest[32];
  // In: the room in digest. Out: the number of bytes written.
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  return base64url(digest, len);
}

static std::string with_query(const std::string &url, const TAVFormFields &fields) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + TAVShare_formEncode(fields);
}

// The redirect given here must be the same text that redeem_code sends later, as OAuth compares
// them. The state comes back in the answer, where take_answer checks it.
std::string Youtube_consentURL(const TAVShareSettings &s, const std::string &redirect, const std::string &state,
                               const std::string &challenge) {
  return with_query(s.youtubeAuthURL, {{"client_id", s.youtubeClientId},
                                       {"redirect_uri", redirect},
                                       {"response_type", "code"},
                                       {"scope", s.youtubeScope},
                                       {"state", state},
                                       {"code_challenge", challenge},
                                       {"code_challenge_method", "S256"}});
}

// Uses the desktop's handler when no command is set, otherwise runs that command with the address
// as its last argument. True means that the launch worked, not that the page was shown.
bool Youtube_openBrowser(const TAVShareSettings &s, const std::string &url) {
  GError *error = NULL;
  if (s.browser.empty()) {
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), NULL, &error);
    if (!ok) fprintf(stderr, "youtube: cannot open the browser: %s\n", error ? error->message : "");
    g_clear_error(&error);
    return ok;
  }
  gint argc = 0;
  gchar **argv = NULL;
  // Splits by shell quoting rules without running a shell: "viewer --new" gives two arguments and
  // the address becomes the third.
  if (!g_shell_parse_argv(s.browser.c_str(), &argc, &argv, &error)) {
    fprintf(stderr, "youtube: the browser setting is not a command: %s\n", error ? error->message : "");
    g_clear_error(&error);
    return false;
  }
  // The address is one argument of its own: nothing in it reaches a shell.
  std::vector<gchar *> args(argv, argv + argc);
  args.push_back((gchar *)url.c_str());
  // g_spawn_async finds the end of the arguments by this NULL. The array only borrows the strings
  // of argv and url, so argv is freed after the call.
  args.push_back(NULL);
  gboolean ok = g_spawn_async(NULL, args.data(), NULL,
                              (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), NULL, NULL,
                              NULL, &error);
  if (!ok) fprintf(stderr, "youtube: cannot start the browser: %s\n", error ? error->message : "");
  g_clear_error(&error);
  g_strfreev(argv);
  return ok;
}

// The one-shot listener on 127.0.0.1 that the consent page redirects to.
struct Listener {
  // -1 means no socket yet; the destructor closes any other value, so each way out of
  // Youtube_signIn releases the port.
  int fd = -1;
  int port = 0;
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  // On failure after socket() the descriptor stays in fd for the destructor to close.
  bool open_any() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname then reads the choice back, and
    // Youtube_signIn puts it in the redirect address.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, (sockaddr *)&a, &len) != 0)
      return false;
    port = ntohs(a.sin_port);
    return true;
  }
};

// Decodes a query into names and values. The first of a repeated name wins, a name without '='
// gets an empty value, and a pair with a malformed escape is dropped. For example,
// "code=a%2Bb&code=c" gives code the value "a+b".
static std::map<std::string, std::string> parse_query(const std::string &q) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < q.size()) {
    size_t amp = q.find('&', start);
    if (amp == std::string::npos) amp = q.size();
    std::string pair = q.substr(start, amp - start);
    size_t eq = pair.find('=');
    std::string k = pair.substr(0, eq), v = eq == std::string::npos ? "" : pair.substr(eq + 1);
    // Must come before the percent-decoding, or a real plus sign sent as %2B would turn into a
    // space.
    std::replace(k.begin(), k.end(), '+', ' ');
    std::replace(v.begin(), v.end(), '+', ' ');
    gchar *ku = g_uri_unescape_string(k.c_str(), NULL), *vu = g_uri_unescape_string(v.c_str(), NULL);
    if (ku && vu && !out.count(ku)) out[ku] = vu;
    g_free(ku);
    g_free(vu);
    start = amp + 1;
  }
  return out;
}

// The text goes into the page as it is, without HTML escaping, so pass fixed texts only. A failed
// send is ignored; the sign-in does not depend on the browser getting the page.
static void reply(int fd, int status, const char *text) {
  char head[256];
  const char *reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
  std::string body = std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>DAX Animation</title></head>"
                                 "<body style=\"font-family:sans-serif\"><p>") + text + "</p></body></html>";
  snprintf(head, sizeof head,
           "HTTP/1.1 %d %s\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %zu\r\n"
           "Connection: close\r\n\r\n",
           status, reason, body.size());
  std::string all = head + body;
  size_t sent = 0;
  while (sent < all.size()) {
    // send may take only part of the data. MSG_NOSIGNAL turns a connection closed by the browser
    // into an error return instead of a SIGPIPE, which would end the process by default.
    ssize_t n = send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += (size_t)n;
  }
}

// Reads one request's head from a fresh connection (a few seconds at most).
static std::string read_head(int fd) {
  std::string head;
  char buf[2048];
  // One deadline for the whole head, so a sender that trickles bytes cannot extend it.
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
    gint64 left = (deadline - g_get_monotonic_time()) / 1000;
    if (left <= 0) break;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, (int)left) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, (size_t)n);
  }
  return head;
}

// What one connection to the listener said: nothing useful, an answer for us, or an error.
enum { ANSWER_NONE, ANSWER_CODE, ANSWER_ERROR };
// Reads one request, answers it and says whether the sign-in is decided; the caller closes fd.
// ANSWER_NONE keeps Youtube_signIn listening, so a stray request, such as a browser asking for
// /favicon.ico, gets a 404 and does no harm to the wait.
static int take_answer(int fd, const std::string &state, std::string *code, std::string *error) {
  std::string head = read_head(fd);
  size_t eol = head.find("\r\n");
  std::string line = head.substr(0, eol);
  if (line.compare(0, 4, "GET ") != 0) {
    reply(fd, 400, "This address only takes the sign-in answer.");
    return ANSWER_NONE;
  }
  size_t sp = line.find(' ', 4);
  // From "GET /?state=x&code=y HTTP/1.1" this takes "/?state=x&code=y"; below, the path is "/" and
  // the query "state=x&code=y".
  std::string target = line.substr(4, sp == std::string::npos ? std::string::npos : sp - 4);
  size_t qm = target.find('?');
  std::string path = target.substr(0, qm);
  if (path != "/") {
    reply(fd, 404, "Not here.");
    return ANSWER_NONE;
  }
  auto q = parse_query(qm == std::string::npos ? "" : target.substr(qm + 1));
  // Only the page we opened knows the state; anything else is not our answer.
  if (!q.count("state") || q["state"] != state) {
    reply(fd, 400, "This sign-in answer was not for this request.");
    return ANSWER_NONE;
  }
  // Looked at only after the state matched, so an error from elsewhere cannot end the sign-in.
  if (q.count("error")) {
    *error = q["error"];
    reply(fd, 200, "The sign-in did not complete. You can close this window and return to DAX Animation.");
    return ANSWER_ERROR;
  }
  if (!q.count("code") || q["code"].empty()) {
    reply(fd, 400, "The sign-in answer carried no code.");
    return ANSWER_NONE;
  }
  *code = q["code"];
  reply(fd, 200, "You are signed in. You can close this window and return to DAX Animation.");
  return ANSWER_CODE;
}

// Understands two shapes of error: an object with a message, and a plain string with an optional
// error_description. {"error":"invalid_grant","error_description":"Bad Request"} becomes
// "invalid_grant: Bad Request". Anything else falls back on the status, where a negative one means
// that no whole answer came.
static std::string error_message(const std::string &body, long status) {
  // With exceptions off, text that is not JSON gives a discarded value instead of a throw.
  json j = json::parse(body, nullptr, false);
  if (!j.is_discarded() && j.is_object()) {
    auto e = j.find("error");
    if (e != j.end()) {
      if (e->is_object() && e->contains("message") && (*e)["message"].is_string())
        return (*e)["message"].get<std::string>();
      if (e->is_string()) {
        std::string text = e->get<std::string>();
        auto d = j.find("error_description");
        if (d != j.end() && d->is_string()) text += ": " + d->get<std::string>();
        return text;
      }
    }
  }
  if (status < 0) return "The connection to YouTube failed.";
  return "The service answered with status " + std::to_string(status) + ".";
}

// Trades the code for an access token. An empty return means failure, with the reason in *error;
// that reason is empty when the progress hook stopped the request.
static std::string redeem_code(const TAVShareSettings &s, const std::string &code, const std::string &verifier,
                               const std::string &redirect, const TAVShareHooks &hooks, std::string *error) {
  TAVFormFields fields = {{"code", code},
                          {"client_id", s.youtubeClientId},
                          {"code_verifier", verifier},
                          {"grant_type", "authorization_code"},
                          {"redirect_uri", redirect}};
  if (!s.youtubeClientSecret.empty()) fields.emplace_back("client_secret", s.youtubeClientSecret);
  std::string form = TAVShare_formEncode(fields);
  TAVResponseBuffer body;
  init_string(&body);
  CURL *curl = body.failed ? NULL : TAVShare_newRequest(s.youtubeTokenURL, &body, &hooks);
  long status = -1;
  bool aborted = false;
  if (curl) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at once.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)form.size());
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form.c_str());
    status = TAVShare_perform(curl, &aborted);
    curl_easy_cleanup(curl);
  }
  // The form holds the code, the verifier and any client secret, so this copy is overwritten once
  // the request is over.
  std::fill(form.begin(), form.end(), '\0');
  // Copies the answer before the buffer is freed. A failed buffer counts as empty, so a cut-off
  // answer is not parsed.
  std::string token, text = body.ptr && !body.failed ? std::string(body.ptr, body.len) : std::string();
  free_string(&body);
  if (status == 200) {
    json j = json::parse(text, nullptr, false);
    if (!j.is_discarded() && j.is_object() && j.contains("access_token") && j["access_token"].is_string())
      token = j["access_token"].get<std::string>();
  }
  if (token.empty()) *error = aborted ? "" : error_message(text, status);
  std::fill(text.begin(), text.end(), '\0');
  return token;
}

// Opens the listener, sends the browser to the consent page, waits for the redirect and redeems
// its code. The caller's open function, when given, replaces Youtube_openBrowser. The listener
// comes first because the redirect address needs its port, and an early answer can then wait in
// its queue.
YoutubeSignIn Youtube_signIn(const TAVShareSettings &s, const TAVShareHooks &hooks,
                             std::function<bool(const std::string &url)> open) {
  YoutubeSignIn out;
  Listener listener;
  if (!listener.open_any()) {
    out.error = "The sign-in could not listen for the browser's answer on this computer.";
    return out;
  }
  std::string redirect = "http://127.0.0.1:" + std::to_string(listener.port) + "/";
  std::string state = Youtube_randomState(), verifier = Youtube_codeVerifier();
  if (state.empty() || verifier.empty()) {
    out.error = "The sign-in could not be prepared.";
    return out;
  }
  std::string consent = Youtube_consentURL(s, redirect, state, Youtube_codeChallenge(verifier));
  bool opened = open ? open(consent) : Youtube_openBrowser(s, consent);
  if (!opened) {
    out.error = "The web browser could not be opened for the sign-in.";
    return out;
  }
  // The monotonic clock is not moved by changes to the system time.
  gint64 deadline = g_get_monotonic_time() + (gint64)s.signInTimeoutSeconds * G_USEC_PER_SEC;
  std::string code, error;
  int got = ANSWER_NONE;
  while (got == ANSWER_NONE) {
    // Called on each turn, and the poll below waits at most 50 ms, so a cancel is noticed quickly
    // while no browser is connected. Zero totals mean that there is no amount to show.
    if (hooks.progress && hooks.progress(0, 0)) {
      out.result = YT_SIGN_IN_CANCELLED;
      return out;
    }
    if (g_get_monotonic_time() > deadline) {
      out.error = "The sign-in took too long. Please try again.";
      return out;
    }
    pollfd p = {listener.fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listener.fd, NULL, NULL, SOCK_CLOEXEC);
    if (fd < 0) continue;
    got = take_answer(fd, state, &code, &error);
    close(fd);
  }
  if (got == ANSWER_ERROR) {
    // access_denied is the OAuth code for a user or service that said no; other codes are shown as
    // they came.
    out.error = error == "access_denied" ? "The sign-in was not allowed." : "The sign-in failed: " + error;
    return out;
  }
  bool cancelled = false;
  TAVShareHooks watch = hooks;
  // redeem_code returns no separate sign of a cancel, so this wrapper records it. It captures
  // locals by reference, which holds because the request finishes before redeem_code returns.
  watch.progress = [&](double a, double b) { return cancelled = hooks.progress && hooks.progress(a, b); };
  out.accessToken = redeem_code(s, code, verifier, redirect, watch, &out.error);
  std::fill(code.begin(), code.end(), '\0');
  std::fill(verifier.begin(), verifier.end(), '\0');
  if (out.accessToken.empty()) {
    out.result = cancelled ? YT_SIGN_IN_CANCELLED : YT_SIGN_IN_FAILED;
    return out;
  }
  out.result = YT_SIGNED_IN;
  return out;
}

// ---- upload ----
std::string Youtube_progressText(uint64_t delivered, uint64_t total, int *percent) {
  // A total of 0 gives 0 percent instead of a division by zero. The cast cuts the fraction off, so
  // 999 of 1000 bytes is 99 and the finishing text waits for the full count.
  int p = total ? (int)((double)delivered / (double)total * 100.0) : 0;
  if (p > 100) p = 100;
  if (percent) *percent = p;
  if (p >= 100) return "Finishing, please wait";
  char text[64];
  snprintf(text, sizeof text, "uploading Video...%d%%", p);
  return text;
}

// What call returns. The defaults stand when no request could be made, and transient treats that
// -1 like a lost connection.
struct Answer {
  long status = -1;
  bool aborted = false;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// libcurl calls this once for each header line and fails the transfer unless all n bytes are
// reported as taken. Lower-case names make lookups independent of the server's spelling; a
// repeated header keeps its last value.
static size_t on_header(char *data, size_t size, size_t nitems, void *user) {
  Answer *a = (Answer *)user;
  size_t n = size * nitems;
  // The data is not zero-terminated, so the length must be given.
  std::string line(data, n);
  // A new status line (after 100 Continue, or a 308) starts a fresh set.
  if (line.compare(0, 5, "HTTP/") == 0) a->headers.clear();
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return (char)g_ascii_tolower(c); });
    a->headers[name] = trim(line.substr(colon + 1));
  }
  return n;
}

// One request of the upload. body: JSON to POST; movie: file bytes to PUT from offset;
// neither: an empty PUT. extra: further headers.
static Answer call(const std::string &url, const std::string *json_body, TAVShareFile *movie, uint64_t offset,
                   const std::vector<std::string> &extra, const TAVShareHooks *hooks) {
  Answer a;
  TAVResponseBuffer body;
  init_string(&body);
  CURL *curl = body.failed ? NULL : TAVShare_newRequest(url, &body, hooks);
  if (!curl) {
    free_string(&body);
    return a;
  }
  struct curl_slist *headers = NULL;
  for (const std::string &h : extra) headers = curl_slist_append(headers, h.c_str());
  // An empty value removes libcurl's own "Expect: 100-continue" header, and with it the wait for
  // an interim answer before the body is sent.
  headers = curl_slist_append(headers, "Expect:");
  // libcurl keeps the list by pointer, so it is freed only after the transfer.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &a);
  if (json_body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)json_body->size());
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, json_body->c_str());
  } else {
    // Makes the request a PUT whose body comes from the read callback.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    if (movie && TAVShareFile_seek(movie, offset)) {
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, TAVShareFile_read);
      curl_easy_setopt(curl, CURLOPT_READDATA, movie);
      // Only the rest of the file is announced: with size 1000 and offset 400 that is 600 bytes.
      curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, (curl_off_t)(movie->size - offset));
    } else {
      // A body of 0 bytes is the form in which Youtube_upload asks for the upload position.
      curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, (curl_off_t)0);
    }
  }
  a.status = TAVShare_perform(curl, &a.aborted);
  if (body.failed) a.status = -1;  // the answer is not whole
  if (body.ptr && !body.failed) a.body.assign(body.ptr, body.len);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  free_string(&body);
  return a;
}

// Waits ms while the interface keeps going; false when the user cancelled meanwhile.
static bool pause_for(int ms, const TAVShareHooks &hooks) {
  gint64 end = g_get_monotonic_time() + (gint64)ms * 1000;
  while (g_get_monotonic_time() < end) {
    // A negative amount means that nothing is being sent; the wrapper in Youtube_upload then
    // reports the bytes already delivered, so the display does not jump back.
    if (hooks.progress && hooks.progress(-1, -1)) return false;
    g_usleep(20000);
  }
  return true;
}

// The server's offset from a 308's Range header ("bytes=0-N" -> N + 1; absent -> 0).
static bool next_offset(const Answer &a, uint64_t *offset) {
  auto it = a.headers.find("range");
  if (it == a.headers.end()) {
    *offset = 0;
    return true;
  }
  unsigned long long first = 0, last = 0;
  // The range must start at 0, since the upload can only continue after an unbroken beginning.
  // "bytes=0-524287" gives 524288; any other form is refused.
  if (sscanf(it->second.c_str(), "bytes=%llu-%llu", &first, &last) != 2 || first != 0) return false;
  *offset = (uint64_t)last + 1;
  return true;
}

// Takes the result so far by value, which keeps its count of resumes. A success status without a
// video id is still a failure, as there would be no video to point to.
static YoutubeUpload finished(const Answer &a, YoutubeUpload out) {
  json j = json::parse(a.body, nullptr, false);
  if (!j.is_discarded() && j.is_object() && j.contains("id") && j["id"].is_string()) {
    out.videoId = j["id"].get<std::string>();
    out.result = YT_UPLOADED;
  } else {
    out.result = YT_FAILED;
    out.message = "YouTube did not say which video it made.";
  }
  return out;
}

// 401 and 403 get results of their own, so the caller can tell a token that was not accepted from
// an action that is not permitted.
static YoutubeUpload refused(const Answer &a, YoutubeUpload out) {
  out.message = error_message(a.body, a.status);
  out.result = a.status == 401 ? YT_UNAUTHORIZED : a.status == 403 ? YT_FORBIDDEN : YT_FAILED;
  return out;
}

// Failures worth another try. A cancelled transfer also has status -1, so callers must test for a
// cancel before asking this.
static bool transient(const Answer &a) {
  return a.status == -1 || a.status == 500 || a.status == 502 || a.status == 503 || a.status == 504;
}

// Opens a resumable session with the video's fields, then sends the movie to the address it got.
// After a drop it pauses, asks how many bytes arrived and sends the rest, until the service names
// the video, refuses, the user cancels or the tries run out.
YoutubeUpload Youtube_upload(const TAVShareSettings &s, const std::string &token, const YoutubeMetadata &m,
                             const TAVShareMovie &where, const TAVShareHooks &hooks) {
  YoutubeUpload out;
  TAVShareFile movie;
  if (!TAVShare_openMovie(where, &movie)) {
    out.message = "The movie could not be read.";
    return out;
  }
  const uint64_t size = movie.size;
  std::string auth = "Authorization: Bearer " + token;
  bool cancelled = false;
  uint64_t base = 0;  // what the service had when the current request began
  TAVShareHooks watch;
  // libcurl counts only the current request, so base is added: with base 400, 100 bytes sent and
  // size 1000 the user sees 500 of 1000. Once cancelled is set it stays set, even if a later call
  // of the hook returns false.
  watch.progress = [&](double done, double total) {
    double have = done >= 0 ? (double)base + done : (double)base;
    if (hooks.progress && hooks.progress(have > (double)size ? (double)size : have, (double)size)) cancelled = true;
    return cancelled;
  };
  // Every return after the movie is opened goes through here, which overwrites the header with the
  // token and closes the file.
  auto give_up = [&](YoutubeUpload r) {
    std::fill(auth.begin(), auth.end(), '\0');
    TAVShareFile_close(&movie);
    return r;
  };

  // 1. Start the session with the video's fields.
  std::string resource = Youtube_metadataJSON(m);
  std::string start = with_query(s.youtubeUploadURL, {{"uploadType", "resumable"}, {"part", "snippet,status"}});
  Answer a = call(start, &resource, NULL, 0,
                  {auth, "Content-Type: application/json; charset=UTF-8",
                   "X-Upload-Content-Length: " + std::to_string(size), "X-Upload-Content-Type: video/quicktime"},
                  &watch);
  if (cancelled || a.aborted) {
    out.result = YT_CANCELLED;
    return give_up(out);
  }
  // The session start is not retried: a 503 or a lost connection ends the upload here as well.
  // Resuming needs the session address that this answer carries.
  if (a.status != 200 && a.status != 201) return give_up(refused(a, out));
  std::string session = a.headers.count("location") ? a.headers["location"] : "";
  // This address comes from the answer and will receive the token, so it must pass the same
  // policy. TAVShare_newRequest would refuse it too, but as a -1 that the loop below would retry
  // in vain.
  if (session.empty() || !TAVShare_urlAllowed(session)) {
    out.message = "YouTube did not give an upload address.";
    return give_up(out);
  }

  // 2. Send the file; after a drop ask how much arrived and go on from there.
  uint64_t offset = 0;
  // Counts questions to the service since the upload last moved forward, across both kinds of
  // request.
  int tries = 0;
  // False: send from offset. True: leave out the sending and only ask for the position.
  bool ask = false;
  while (true) {
    if (!ask) {
      base = offset;
      std::vector<std::string> headers = {auth, "Content-Type: video/quicktime"};
      // The first request sends the whole file and needs no range. Resuming at 400 of 1000 bytes
      // gives "bytes 400-999/1000", where the end is inclusive.
      if (offset > 0)
        headers.push_back("Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(size - 1) + "/" +
                          std::to_string(size));
      a = call(session, NULL, &movie, offset, headers, &watch);
      // Tested before the status, because a cancelled transfer would otherwise look like a lost
      // connection and be retried.
      if (cancelled || a.aborted) {
        out.result = YT_CANCELLED;
        return give_up(out);
      }
      if (a.status == 200 || a.status == 201) return give_up(finished(a, out));
      // A 308 here means that the service has only part of the file, so it leads to the question
      // below, like a dropped connection.
      if (!transient(a) && a.status != 308) return give_up(refused(a, out));
      ask = true;
    }
    // Ask the service what it has.
    if (++tries > s.maxRetries) {
      out.message = a.status == -1 ? "The connection to YouTube was lost." : error_message(a.body, a.status);
      return give_up(out);
    }
    // The pause doubles with each fruitless try: with the default 1000 ms and 5 tries it is 1, 2,
    // 4, 8 and 16 seconds. The shift stops at 6, which limits a pause to 64 times the base delay.
    if (!pause_for(s.retryDelayMs * (1 << std::min(tries - 1, 6)), watch)) {
      out.result = YT_CANCELLED;
      return give_up(out);
    }
    a = call(session, NULL, NULL, 0, {auth, "Content-Range: bytes */" + std::to_string(size)}, &watch);
    if (cancelled || a.aborted) {
      out.result = YT_CANCELLED;
      return give_up(out);
    }
    // The whole file had arrived and only the answer was lost; this one carries the video's id.
    if (a.status == 200 || a.status == 201) return give_up(finished(a, out));
    if (a.status == 308) {
      uint64_t have = 0;
      // An offset past the end would make the remaining size in call wrap around to a huge
      // unsigned number.
      if (!next_offset(a, &have) || have > size) {
        out.message = "YouTube reported an upload position that does not fit the movie.";
        return give_up(out);
      }
      if (have > offset) tries = 0;  // it moved on: the count of fruitless tries starts again
      // The service's count wins even when it is lower than ours; the file is then sent again from
      // there, with the tries still counting.
      offset = have;
      base = offset;
      out.resumes++;
      ask = false;
      continue;
    }
    // After a passing failure ask stays true, so the next turn pauses longer and repeats the
    // question without sending any of the file.
    if (!transient(a)) return give_up(refused(a, out));
  }
}
