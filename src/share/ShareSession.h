// What the sharing services hand us for the life of the process: their tokens. Kept in
// memory only; never written to a file, a log or a command line.
#pragma once

#include <string>

struct TAVShareSession {
  std::string creatubblesToken;  // bearer token of the Creatubbles sign-in; empty: signed out
  std::string youtubeToken;      // OAuth access token for uploads; empty: not signed in
};

TAVShareSession &TAVShare_session(void);
void TAVShare_resetSession(void);  // forgets both tokens
