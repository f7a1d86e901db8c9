// Stand-in for both sharing services, for the end-to-end runs of the studio: the Google
// consent page, token and upload endpoints, and the Creatubbles API. It listens on
// 127.0.0.1, prints its port on the first line, then one line per request. Uploads are
// read slowly, so the studio's progress can be seen moving.
//   share_stand_in            (runs until killed)
#include <httplib.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

// Plays both services with fixed answers on one port, remembering nothing between requests. Its
// answers lead the client from step to step: /auth redirects with the code that /token accepts,
// /upload names /session for the bytes, and the uploads answer names /store/movie and /store/ping.
// Those addresses are built from g_base, which main fills after binding and before listening. The
// handlers just read it, so httplib's worker threads share it without a lock.
static std::string g_base;

static void logline(const httplib::Request &req) {
  printf("%s %s\n", req.method.c_str(), req.path.c_str());
  // Output to a pipe is buffered in blocks, so without the flush a reader would wait for lines
  // that were already printed.
  fflush(stdout);
}

// Reads a body a chunk at a time with a pause, like a slow line would take it.
static size_t slow_read(const httplib::ContentReader &reader) {
  size_t total = 0;
  // Returning true asks for the next chunk. The 20 ms pause holds back further reading, so 100
  // chunks take about two seconds, and the bytes are counted and dropped.
  reader([&](const char *, size_t n) {
    total += n;
    usleep(20000);
    return true;
  });
  return total;
}

int main() {
  httplib::Server s;
  s.Get("/auth", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_redirect(req.get_param_value("redirect_uri") + "?code=granted&state=" + req.get_param_value("state"));
  });
  s.Post("/token", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    // The verifier is tested for presence only, since /auth kept no challenge to compare it with.
    if (req.get_param_value("code") == "granted" && !req.get_param_value("code_verifier").empty())
      res.set_content("{\"access_token\":\"stand-in-token\",\"token_type\":\"Bearer\"}", "application/json");
    else
      res.status = 400;
  });
  s.Post("/upload", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_header("Location", (g_base + "/session").c_str());
  });
  // Taking a ContentReader makes httplib hand over the body as a stream; otherwise it would read
  // all of it before the handler ran and the pauses would slow nothing. The request is logged
  // after its body, so its line marks the end of the upload.
  s.Put("/session", [](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
    size_t n = slow_read(reader);
    logline(req);
    printf("received %zu bytes\n", n);
    fflush(stdout);
    res.set_content("{\"id\":\"standin42\"}", "application/json");
  });

  s.Post("/v2/oauth/token", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    // The password holds both form separators on purpose: sent unescaped it would be cut at the
    // ampersand to "secret" and answered with 401.
    if (req.get_param_value("password") == "secret&=word")
      res.set_content("{\"access_token\":\"ctb-token\"}", "application/json");
    else
      res.status = 401;
  });
  s.Get("/v2/users/me", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_content("{\"data\":{\"id\":\"u1\",\"attributes\":{\"list_name\":\"Ann Example\"}}}", "application/json");
  });
  s.Get("/v2/galleries", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_content("{\"data\":[{\"id\":\"g1\",\"attributes\":{\"name\":\"Class 4\"}}]}", "application/json");
  });
  s.Get("/v2/users", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_content("{\"data\":[{\"id\":\"u2\",\"attributes\":{\"list_name\":\"Ben\"}},"
                    "{\"id\":\"u3\",\"attributes\":{\"list_name\":\"Cy\"}}]}",
                    "application/json");
  });
  s.Post("/v2/creations", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    printf("creation %s\n", req.body.c_str());
    fflush(stdout);
    res.status = 201;
    res.set_content("{\"data\":{\"id\":\"c7\"}}", "application/json");
  });
  // The path can be fixed because /v2/creations hands out the id c7 every time.
  s.Post("/v2/creations/c7/uploads", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_content("{\"data\":{\"attributes\":{\"url\":\"" + g_base + "/store/movie\",\"ping_url\":\"" + g_base +
                        "/store/ping\"}}}",
                    "application/json");
  });
  s.Put("/store/movie", [](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
    size_t n = slow_read(reader);
    logline(req);
    printf("received %zu bytes\n", n);
    fflush(stdout);
  });
  s.Put("/store/ping", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.status = 204;
  });
  s.Get("/v2/creations/c7", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_content("{\"data\":{\"id\":\"c7\"}}", "application/json");
  });
  s.Post("/v2/gallery_submissions", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    printf("submission %s\n", req.body.c_str());
    fflush(stdout);
    res.status = 201;
  });
  s.Get("/v2/creations/c7/landing_url", [](const httplib::Request &req, httplib::Response &res) {
    logline(req);
    res.set_content("{\"data\":{\"attributes\":{\"url\":\"https://creatubbles.example/c7\"}}}", "application/json");
  });

  // Binding comes first because the port is known only then. The socket already queues
  // connections, so a client that reads the port line and connects at once is served when
  // listen_after_bind starts accepting.
  int port = s.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  g_base = "http://127.0.0.1:" + std::to_string(port);
  printf("%d\n", port);
  fflush(stdout);
  s.listen_after_bind();
  return 0;
}
