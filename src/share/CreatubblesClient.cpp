// Creatubbles requests 1 to 14 with libcurl, the form's gallery and creator rules, and the
// upload sequence of a creation and its movie.
#include "share/CreatubblesClient.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "share/ShareSession.h"
#include "share/ShareFiles.h"

using nlohmann::json;

// Requests are described in a Call and sent by run_call, which goes through perform_request and
// hands back the answer as JSON; at_path and text_at then pick out fields, with empty text for an
// absent one. The movie and ping PUTs use perform_request directly, as they send no form. The
// requests share the static session's token and the caller's CreatubblesService, whose cancelled
// flag is set here but not cleared. Creatubbles_loadForm has to succeed before an upload, because
// gallery names, creator rows and the user's id are looked up in the form it fills.
TAVShareSession &TAVShare_session(void) {
  static TAVShareSession session;
  return session;
}

// The token characters are overwritten before the session is replaced, since the assignment may
// free or reuse their buffers without clearing them. The object keeps its address, so references
// from TAVShare_session stay valid.
void TAVShare_resetSession(void) {
  TAVShareSession &s = TAVShare_session();
  std::fill(s.creatubblesToken.begin(), s.creatubblesToken.end(), '\0');
  std::fill(s.youtubeToken.begin(), s.youtubeToken.end(), '\0');
  s = TAVShareSession();
}

// Returns the live session string and not a copy, so a caller that keeps the reference also sees a
// later sign-in or log-out.
const std::string &CreatubblesAuth_access_token(void) { return TAVShare_session().creatubblesToken; }
void CreatubblesAuth_set_access_token(const std::string &token) { TAVShare_session().creatubblesToken = token; }
void CreatubblesAuth_unset_access_token(void) {
  std::string &t = TAVShare_session().creatubblesToken;
  std::fill(t.begin(), t.end(), '\0');
  t.clear();
}

// The status changes the text in one case only: 422 on the creation step blames the title, while
// 422 on the gallery step gives the usual gallery message. CTB_STEP_CONNECT has no case and takes
// the default.
std::string CURLRun_message(int step, long status) {
  switch (step) {
    case CTB_STEP_CREATION:
      return status == 422 ? "Failed to create creation. The title is invalid." : "Failed to create creation.";
    case CTB_STEP_CREATORS: return "Failed to get creators.";
    case CTB_STEP_GALLERIES: return "Failed to get galleries";
    case CTB_STEP_NEW_GALLERY: return "Failed to create new gallery.";
    case CTB_STEP_UPLOAD_LINK: return "Failed to get upload link";
    case CTB_STEP_UPLOAD: return "Upload failed.";
    case CTB_STEP_GALLERY_SUBMISSION: return "Failed to assign video to gallery.";
    case CTB_STEP_VIDEO_URL: return "Failed to get video URL.";
    default: return "Failed to connect to creatubbles";
  }
}

// Other codes fail, even within the success range: 206 is refused like 404 or -1.
static bool status_ok(long status) { return status == 200 || status == 201 || status == 202 || status == 204; }

int CURLRun(CreatubblesService *service, CURL *request, int step) {
  bool aborted = false;
  long status = TAVShare_perform(request, &aborted);
  service->lastStatus = status;
  // The flag is only switched on, so after an abort the message below is held back, as are those
  // of later CURLRun calls on the same service.
  if (aborted) service->cancelled = true;
  if (status_ok(status)) return 1;
  if (status != -1) fprintf(stderr, "creatubbles: step %d answered with status %ld\n", step, status);
  if (!service->cancelled && service->failed) service->failed(CURLRun_message(step, status));
  return 0;
}

// One request: method, address, optional form body, optional bearer token. The JSON of
// the answer goes to *answer (null when it is not JSON).
struct Call {
  const char *method = "GET";
  std::string url;
  std::string form;           // sent as the body of a POST
  bool hasForm = false;
  // Borrowed: the token must outlive run_call. Null sends no Authorization header, as in
  // token_request.
  const std::string *bearer = nullptr;
};

// Performs one request: prepare sets its headers (returned, freed here), method and body.
// With report set, a failure is told through service->failed with the step's message. When
// answerText is given it gets the answer's bytes, and an answer cut short by a lack of memory
// counts as a failure.
static int perform_request(CreatubblesService *service, const std::string &url, int step, bool report,
                           const std::function<curl_slist *(CURL *)> &prepare, std::string *answerText) {
  TAVResponseBuffer body;
  init_string(&body);
  CURL *curl = body.failed ? NULL : TAVShare_newRequest(url, &body, &service->hooks);
  int ok = 0;
  if (!curl) {
    service->lastStatus = -1;
    if (report && service->failed) service->failed(CURLRun_message(step, -1));
  } else {
    // libcurl does not copy the header list, so it must stay alive through the transfer and is
    // freed only after the perform.
    curl_slist *headers = prepare(curl);
    if (report) {
      ok = CURLRun(service, curl, step);
    } else {
      bool aborted = false;
      service->lastStatus = TAVShare_perform(curl, &aborted);
      if (aborted) service->cancelled = true;
      ok = status_ok(service->lastStatus);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Only a request that had succeeded is turned into a failure here; one that failed has already
    // been reported, so the user does not get a second message.
    if (answerText && body.failed && ok) {
      ok = 0;
      if (report && service->failed) service->failed(CURLRun_message(step, service->lastStatus));
    }
  }
  // The text is handed over after a failure too, so run_call can still parse the JSON of an error
  // answer.
  if (answerText && body.ptr) answerText->assign(body.ptr, body.len);
  free_string(&body);
  return ok;
}

// A header holding the bearer token; the copy made for it is cleared at once.
static curl_slist *with_bearer(curl_slist *headers, const std::string &token) {
  std::string auth = "Authorization: Bearer " + token;
  headers = curl_slist_append(headers, auth.c_str());
  std::fill(auth.begin(), auth.end(), '\0');
  return headers;
}

// The result rests on the request and its status: an answer that is not JSON leaves *answer null
// without failing the call. With checked false a failure shows no message.
static int run_call(CreatubblesService *service, const Call &call, int step, json *answer, bool checked) {
  // Reset first, because callers reuse one json variable for several requests and must not find
  // the previous answer in it.
  if (answer) *answer = json();
  std::string text;
  int ok = perform_request(service, call.url, step, checked, [&](CURL *curl) {
    curl_slist *headers = call.bearer ? with_bearer(nullptr, *call.bearer) : nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (strcmp(call.method, "POST") == 0) {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // The size has to be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at
      // once; otherwise libcurl measures the text up to its terminating zero.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)call.form.size());
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, call.form.c_str());
    } else if (strcmp(call.method, "GET") != 0) {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method);
    }
    return headers;
  }, &text);
  if (answer && !text.empty()) *answer = json::parse(text, nullptr, false);
  if (answer && answer->is_discarded()) *answer = json();
  return ok;
}

static std::string api(const CreatubblesService *service, const std::string &path) {
  // Trailing slashes go because the paths passed in start with one: a base ending in "host//" and
  // "/v2/users/me" give "host/v2/users/me".
  std::string base = service->settings.creatubblesAPIBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

// A JSON value as text: strings as they are, numbers written out (ids come as either).
static std::string text_at(const json &j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number_integer()) return std::to_string(j.get<long long>());
  if (j.is_number_unsigned()) return std::to_string(j.get<unsigned long long>());
  return "";
}

// Goes down one object level per key: {"data", "id"} on {"data": {"id": 7}} yields 7. An absent
// key, or an array or plain value on the way, yields the shared null and no exception. The result
// refers into j and must not outlive it.
static const json &at_path(const json &j, std::initializer_list<const char *> keys) {
  static const json missing;
  const json *cur = &j;
  for (const char *k : keys) {
    if (!cur->is_object()) return missing;
    auto it = cur->find(k);
    if (it == cur->end()) return missing;
    cur = &*it;
  }
  return *cur;
}

// The status is not looked at: success means that the answer carries an access_token. An answer
// without one, or no answer at all, gives an empty string and no message.
static std::string token_request(CreatubblesService *service, const TAVFormFields &fields) {
  Call call;
  call.method = "POST";
  call.url = api(service, "/v2/oauth/token");
  call.form = TAVShare_formEncode(fields);
  json answer;
  run_call(service, call, CTB_STEP_CONNECT, &answer, false);
  // The encoded form holds the client secret and, for a sign-in, the password, so it is
  // overwritten once the request is over.
  std::fill(call.form.begin(), call.form.end(), '\0');
  return text_at(at_path(answer, {"access_token"}));
}

std::string Creatubbles_signIn(CreatubblesService *service, const std::string &user, const std::string &password) {
  return token_request(service, {{"grant_type", "password"},
                                 {"client_id", service->settings.creatubblesClientId},
                                 {"client_secret", service->settings.creatubblesClientSecret},
                                 {"username", user},
                                 {"password", password}});
}

// Needs no signed-in user: the application's own token is fetched, kept local and cleared after
// use, so the session is untouched. The token request is quiet and the second one is sent even
// with an empty token, so a failure is reported there.
std::string Creatubbles_registrationURL(CreatubblesService *service) {
  std::string appToken = token_request(service, {{"grant_type", "client_credentials"},
                                                 {"client_id", service->settings.creatubblesClientId},
                                                 {"client_secret", service->settings.creatubblesClientSecret}});
  Call call;
  call.url = api(service, "/v2/landing_urls/ctb-registration");
  call.bearer = &appToken;
  json answer;
  std::string url;
  if (run_call(service, call, CTB_STEP_CONNECT, &answer, true))
    url = text_at(at_path(answer, {"data", "attributes", "url"}));
  std::fill(appToken.begin(), appToken.end(), '\0');
  return url;
}

// The user's id comes first because both lists are requested with it. Fields are filled as answers
// arrive, so after a 0 the form may be only partly filled.
int Creatubbles_loadForm(CreatubblesService *service, CreatubblesForm *form) {
  const std::string &token = CreatubblesAuth_access_token();
  json answer;
  Call me;
  me.url = api(service, "/v2/users/me");
  me.bearer = &token;
  if (!run_call(service, me, CTB_STEP_CREATORS, &answer, true)) return 0;
  form->user_id = text_at(at_path(answer, {"data", "id"}));
  form->listName = text_at(at_path(answer, {"data", "attributes", "list_name"}));

  Call galleries;
  galleries.url = api(service, "/v2/galleries?user_id=" + TAVShare_formValue(form->user_id));
  galleries.bearer = &token;
  if (!run_call(service, galleries, CTB_STEP_GALLERIES, &answer, true)) return 0;
  form->galleries.clear();
  // gdata refers into answer and is valid only until the next run_call resets it.
  const json &gdata = at_path(answer, {"data"});
  if (gdata.is_array())
    for (const json &g : gdata)
      form->galleries.emplace_back(text_at(at_path(g, {"attributes", "name"})), text_at(at_path(g, {"id"})));

  Call users;
  users.url = api(service, "/v2/users?user_id=" + TAVShare_formValue(form->user_id));
  users.bearer = &token;
  if (!run_call(service, users, CTB_STEP_CREATORS, &answer, true)) return 0;
  form->creators.clear();
  form->creatorsTable.clear();
  // The user takes row 0. With user id 7 and received creators 8 and 9, rows 0, 1 and 2 stand for
  // 7, 8 and 9; the table below keeps this order because selected rows index creators.
  form->creators.emplace_back(form->listName, form->user_id);
  const json &udata = at_path(answer, {"data"});
  if (udata.is_array())
    for (const json &u : udata)
      form->creators.emplace_back(text_at(at_path(u, {"attributes", "list_name"})), text_at(at_path(u, {"id"})));
  for (const auto &c : form->creators) form->creatorsTable.addObjectString(c.first);
  return 1;
}

// *galleryId is filled only for an existing gallery; for a new one Creatubbles_upload sets it from
// the service's answer. Names are compared byte for byte, so "art" does not match "Art" and means
// a new gallery.
int Creatubbles_galleryChoice(const CreatubblesForm &form, const std::string &text, std::string *galleryId) {
  galleryId->clear();
  if (text.empty()) return CTB_GALLERY_NONE;
  for (const auto &g : form.galleries)
    if (g.first == text) {
      *galleryId = g.second;
      return CTB_GALLERY_EXISTING;
    }
  return CTB_GALLERY_NEW;
}

std::string Creatubbles_creatorIds(const CreatubblesForm &form, std::vector<int> rows) {
  // std::unique removes only neighbours, hence the sort. With creator ids 7, 8 and 9, rows {2, 0,
  // 2, 5} become 0, 2, 5; row 5 is out of range and skipped, giving "7,9".
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::string ids;
  for (int r : rows) {
    if (r < 0 || (size_t)r >= form.creators.size()) continue;
    if (!ids.empty()) ids += ',';
    ids += form.creators[r].second;
  }
  return ids.empty() ? form.user_id : ids;
}

// The movie upload (request 10): a PUT of the file's bytes with only its type header.
static int put_movie(CreatubblesService *service, const std::string &url, const TAVShareMovie &path) {
  // Stays open until perform_request returns, because libcurl reads the file through a pointer to
  // this local object.
  TAVShareFile movie;
  if (!TAVShare_openMovie(path, &movie)) {
    service->lastStatus = -1;
    if (service->failed) service->failed(CURLRun_message(CTB_STEP_UPLOAD, -1));
    return 0;
  }
  int ok = perform_request(service, url, CTB_STEP_UPLOAD, true, [&](CURL *curl) {
    curl_slist *headers = curl_slist_append(NULL, "Content-Type: video/quicktime");
    // The empty header keeps libcurl from sending "Expect: 100-continue" and waiting for a
    // go-ahead before the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, TAVShareFile_read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &movie);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, (curl_off_t)movie.size);
    return headers;
  }, nullptr);
  TAVShareFile_close(&movie);
  return ok;
}

// The ping (request 11): an empty PUT to the ping address.
static int put_ping(CreatubblesService *service, const std::string &url, bool report) {
  return perform_request(service, url, CTB_STEP_UPLOAD, report, [&](CURL *curl) {
    curl_slist *headers = with_bearer(nullptr, CreatubblesAuth_access_token());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Declares an empty body, so no read callback is set.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, (curl_off_t)0);
    return headers;
  }, nullptr);
}

CreatubblesUploadOutcome Creatubbles_upload(CreatubblesService *service, const CreatubblesForm &form,
                                            const CreatubblesUploadInput &in, const CreatubblesUploadUI &ui) {
  CreatubblesUploadOutcome out;
  const std::string &token = CreatubblesAuth_access_token();
  auto status = [&](const char *text) { if (ui.setStatus) ui.setStatus(text); };
  auto advance = [&](double d) { if (ui.advance) ui.advance(d); };
  // Between requests a cancel also counts: the hooks are asked once more.
  auto stop_asked = [&]() {
    // The zero amounts make this call a mere question. A true answer is kept in
    // service->cancelled, so the hook is not asked again.
    if (!service->cancelled && service->hooks.progress && service->hooks.progress(0, 0)) service->cancelled = true;
    return service->cancelled;
  };
  // Hands back the outcome as filled so far, which Creatubbles_cancelNote depends on. A cancel
  // takes precedence over a failure.
  auto give_up = [&]() {
    out.result = service->cancelled ? CTB_CANCELLED : CTB_FAILED;
    return out;
  };

  std::string galleryId;
  int gallery = Creatubbles_galleryChoice(form, in.galleryText, &galleryId);
  std::string creators = Creatubbles_creatorIds(form, in.selectedRows);

  if (stop_asked()) return give_up();
  TAVFormFields fields = {{"name", in.title}, {"creator_ids", creators}};
  if (!in.description.empty()) fields.emplace_back("reflection_text", in.description);
  Call creation;
  creation.method = "POST";
  creation.url = api(service, "/v2/creations");
  creation.form = TAVShare_formEncode(fields);
  creation.bearer = &token;
  json answer;
  if (!run_call(service, creation, CTB_STEP_CREATION, &answer, true)) return give_up();
  advance(20);
  // Recorded before the next stop check, so a later cancel can still tell that the creation
  // exists.
  out.creationId = text_at(at_path(answer, {"data", "id"}));

  if (gallery == CTB_GALLERY_NEW) {
    if (stop_asked()) return give_up();
    status("Creating New Gallery...");
    Call g;
    g.method = "POST";
    g.url = api(service, "/v2/galleries");
    g.form = TAVShare_formEncode({{"name", in.galleryText}, {"owner_id", form.user_id}, {"open_for_all", "0"}});
    g.bearer = &token;
    if (!run_call(service, g, CTB_STEP_NEW_GALLERY, &answer, true)) return give_up();
    galleryId = text_at(at_path(answer, {"data", "id"}));
    out.galleryCreated = true;
  }

  if (stop_asked()) return give_up();
  Call link;
  link.method = "POST";
  link.url = api(service, "/v2/creations/" + TAVShare_formValue(out.creationId) + "/uploads");
  link.form = TAVShare_formEncode({{"extension", "mov"}});
  link.bearer = &token;
  if (!run_call(service, link, CTB_STEP_UPLOAD_LINK, &answer, true)) return give_up();
  std::string uploadURL = text_at(at_path(answer, {"data", "attributes", "url"}));
  std::string pingURL = text_at(at_path(answer, {"data", "attributes", "ping_url"}));

  status("Uploading Creation...");
  advance(10);
  if (!put_movie(service, uploadURL, in.movie)) {
    if (service->cancelled) return give_up();
    // The service is told the upload ended even though it failed.
    advance(30);
    // Quiet, since the failed upload has already been shown. A cancel during this ping still turns
    // the result into CTB_CANCELLED.
    put_ping(service, pingURL, false);
    return give_up();
  }
  if (stop_asked()) return give_up();
  if (!put_ping(service, pingURL, true)) return give_up();
  // Set only after the ping, so a cancel between the two PUTs is told as a creation without its
  // movie.
  out.movieSent = true;

  advance(10);
  if (stop_asked()) return give_up();
  Call check;
  check.url = api(service, "/v2/creations/" + TAVShare_formValue(out.creationId));
  check.bearer = &token;
  // Only the status counts, so no answer is kept. The request runs under the upload step, and its
  // failure reads "Upload failed."
  if (!run_call(service, check, CTB_STEP_UPLOAD, nullptr, true)) return give_up();

  advance(10);
  // Empty when no gallery was typed; the upload then ends as CTB_UPLOADED with filed still false.
  if (!galleryId.empty()) {
    if (stop_asked()) return give_up();
    status("Assigning to gallery...");
    Call sub;
    sub.method = "POST";
    sub.url = api(service, "/v2/gallery_submissions");
    sub.form = TAVShare_formEncode({{"gallery_id", galleryId}, {"creation_id", out.creationId}});
    sub.bearer = &token;
    if (!run_call(service, sub, CTB_STEP_GALLERY_SUBMISSION, nullptr, true)) return give_up();
    out.filed = true;
  }
  advance(20);
  out.result = CTB_UPLOADED;
  return out;
}

// The tests rely on the order in which Creatubbles_upload sets the fields: creationId,
// galleryCreated, movieSent. A cancel during the movie transfer, after a new gallery was made,
// gives the "without its movie" sentence followed by the gallery one.
std::string Creatubbles_cancelNote(const CreatubblesUploadOutcome &o) {
  if (o.creationId.empty()) return "The upload was cancelled. Nothing was created on Creatubbles.";
  std::string note;
  if (!o.movieSent)
    note = "The upload was cancelled. The creation exists on Creatubbles without its movie.";
  else
    note = "The upload was cancelled. The creation and its movie are on Creatubbles, but it was not added to the gallery.";
  if (o.galleryCreated) note += " The new gallery was created.";
  return note;
}

// Empty text also results from a successful answer that holds no address, and then no message has
// been shown.
std::string Creatubbles_landingURL(CreatubblesService *service, const std::string &creationId) {
  const std::string &token = CreatubblesAuth_access_token();
  Call call;
  call.url = api(service, "/v2/creations/" + TAVShare_formValue(creationId) + "/landing_url");
  call.bearer = &token;
  json answer;
  if (!run_call(service, call, CTB_STEP_VIDEO_URL, &answer, true)) return "";
  return text_at(at_path(answer, {"data", "attributes", "url"}));
}
