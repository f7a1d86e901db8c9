// The plumbing every sharing request goes through: the response buffer, the address
// policy (TLS always verified; plain http only to this machine), the form encoding, and
// a libcurl handle set up with a progress hook that keeps the interface alive and lets
// the user cancel.
#pragma once

#include <curl/curl.h>
#include <stddef.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Response buffer: a heap text with its length, always zero-terminated.
struct TAVResponseBuffer {
  char *ptr;    // the bytes received so far
  size_t len;   // their count
  int failed;   // 1 when memory ran out: the request then fails
};
// Empties the buffer (an allocated, zero-terminated text of length 0).
void init_string(struct TAVResponseBuffer *s);
void free_string(struct TAVResponseBuffer *s);
// libcurl write callback: appends a chunk. When memory runs out it reports it, marks the
// buffer failed and returns 0, which makes libcurl fail this request (nothing else).
size_t writefunc(void *ptr, size_t size, size_t nmemb, struct TAVResponseBuffer *s);

// What a transfer reports while it runs. progress gets the bytes sent (or received) and
// the total (0 when unknown); it returns true when the user asked to stop.
struct TAVShareHooks {
  std::function<bool(double done, double total)> progress;
};

// Whether a request may go to this address: https anywhere, http only to a loopback
// host (127.0.0.0/8, ::1 or localhost).
bool TAVShare_urlAllowed(const std::string &url);

// application/x-www-form-urlencoded body of name/value pairs, in their order.
typedef std::vector<std::pair<std::string, std::string>> TAVFormFields;
std::string TAVShare_formEncode(const TAVFormFields &fields);
// One value percent-encoded for a form or a query.
std::string TAVShare_formValue(const std::string &value);

// A handle for url with the common settings: peer and host verification, http(s) only,
// no redirects, connect time-out, a stall limit, the response into body and the hooks'
// progress. NULL when the address is refused or libcurl cannot make a handle.
CURL *TAVShare_newRequest(const std::string &url, struct TAVResponseBuffer *body, const TAVShareHooks *hooks);
// Performs it; the HTTP status, or -1 when the transfer did not complete. *aborted is
// set when the progress hook stopped it.
long TAVShare_perform(CURL *curl, bool *aborted = nullptr);
