// The Creatubbles client without its windows: sign-in, registration link, the upload
// form's data, and the upload of a creation with its movie, request by request through
// CURLRun. The dialogs (CreatubblesAuth, CreatubblesUpload) give it their hooks: how to
// show a failed step, how to show progress, and how to notice a cancel.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "share/ShareFiles.h"
#include "share/ShareHTTP.h"
#include "share/ShareSettings.h"
#include "share/TableData.h"

// Step codes of CURLRun: which part of the work a request belongs to.
enum {
  CTB_STEP_CREATION = 0,
  CTB_STEP_CREATORS = 1,
  CTB_STEP_GALLERIES = 2,
  CTB_STEP_NEW_GALLERY = 3,
  CTB_STEP_UPLOAD_LINK = 4,
  CTB_STEP_UPLOAD = 5,
  CTB_STEP_GALLERY_SUBMISSION = 6,
  CTB_STEP_VIDEO_URL = 7,
  CTB_STEP_CONNECT = 17
};

// The sign-in's bearer token: in memory only, shared by every dialog, until log-out or quit.
const std::string &CreatubblesAuth_access_token(void);
void CreatubblesAuth_set_access_token(const std::string &token);
void CreatubblesAuth_unset_access_token(void);

struct CreatubblesService {
  TAVShareSettings settings;                              // API base, client id and secret
  TAVShareHooks hooks;                                    // progress and cancel during transfers
  std::function<void(const std::string &message)> failed; // shows a failed step's message
  long lastStatus = 0;                                    // HTTP status of the last request (-1: none)
  bool cancelled = false;                                 // the user stopped the work
};

// The message of a failed step (the status matters for the creation step: 422).
std::string CURLRun_message(int step, long status);
// Performs a prepared request. 1 when it completed with 200, 201, 202 or 204; otherwise
// the step's message goes to service->failed (unless the user cancelled) and 0.
int CURLRun(CreatubblesService *service, CURL *request, int step);

// Request 1: the user's token, empty when refused or unreachable (the cause is not told).
std::string Creatubbles_signIn(CreatubblesService *service, const std::string &user,
                               const std::string &password);
// Requests 2 and 3: the registration page's address, empty when it could not be had.
std::string Creatubbles_registrationURL(CreatubblesService *service);

struct CreatubblesForm {
  std::string user_id;                                           // the signed-in user
  std::string listName;                                          // their display name
  std::vector<std::pair<std::string, std::string>> galleries;   // (name, id), as received
  std::vector<std::pair<std::string, std::string>> creators;    // (name, id); 0 is the user
  TableData creatorsTable;                                       // the creators' names
};
// Requests 4, 5 and 6, stopping at the first that fails. 1 when the form is complete.
int Creatubbles_loadForm(CreatubblesService *service, CreatubblesForm *form);

// Which gallery a typed name means: none (empty text), an existing one (exact name, first
// match), or a new one to create.
enum { CTB_GALLERY_NONE = 0, CTB_GALLERY_EXISTING = 1, CTB_GALLERY_NEW = 2 };
int Creatubbles_galleryChoice(const CreatubblesForm &form, const std::string &text, std::string *galleryId);
// The creator ids for the selected rows, in ascending row order, joined with ","; the
// user's own id when no (valid) row is selected.
std::string Creatubbles_creatorIds(const CreatubblesForm &form, std::vector<int> selectedRows);

struct CreatubblesUploadInput {
  std::string title;
  std::string galleryText;
  std::string description;
  std::vector<int> selectedRows;  // rows of the creators table
  TAVShareMovie movie;            // the exported movie
};
struct CreatubblesUploadUI {
  std::function<void(const char *status)> setStatus;  // the progress window's text
  std::function<void(double delta)> advance;          // moves its bar on (0..100 in all)
};
enum { CTB_UPLOADED = 0, CTB_FAILED = 1, CTB_CANCELLED = 2 };
struct CreatubblesUploadOutcome {
  int result = CTB_FAILED;
  std::string creationId;     // set once the creation exists on the service
  bool galleryCreated = false;
  bool movieSent = false;     // the file upload and its ping both succeeded
  bool filed = false;         // assigned to its gallery
};
// Requests 7 to 13 in order. Every failure has already been shown through failed.
CreatubblesUploadOutcome Creatubbles_upload(CreatubblesService *service, const CreatubblesForm &form,
                                            const CreatubblesUploadInput &input,
                                            const CreatubblesUploadUI &ui);
// What exists on the service after a cancelled upload, in the user's words.
std::string Creatubbles_cancelNote(const CreatubblesUploadOutcome &outcome);
// Request 14: the creation's page, empty when it could not be had.
std::string Creatubbles_landingURL(CreatubblesService *service, const std::string &creationId);
