// A stand-in for a web service, run by a test on 127.0.0.1: cpp-httplib with a log of
// every request it was sent.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sharetest {

struct Seen {
  std::string method, path, body;
  httplib::Headers headers;
  httplib::Params params;
  std::string header(const char *name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  bool has(const char *name) const { return headers.find(name) != headers.end(); }
};

class LocalService {
public:
  LocalService() {
    // A proxy from the environment would swallow requests meant for 127.0.0.1.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // Recorded before the answer goes out, so a client that has its answer sees the entry.
    server.set_post_routing_handler([this](const httplib::Request &req, httplib::Response &) {
      std::lock_guard<std::mutex> hold(lock);
      Seen s;
      s.method = req.method;
      s.path = req.path;
      s.body = req.body;
      s.headers = req.headers;
      s.params = req.params;
      seen.push_back(s);
    });
  }
  ~LocalService() { stop(); }

  void start() {
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server.is_running());
  }
  void stop() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::vector<Seen> log() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const Seen &s : log()) out.push_back(s.method + " " + s.path);
    return out;
  }
  // The first request to method + path (empty method/path when there was none).
  Seen find(const std::string &method, const std::string &path) {
    for (const Seen &s : log())
      if (s.method == method && s.path == path) return s;
    return Seen();
  }

  httplib::Server server;
  int port = 0;

private:
  std::thread thread;
  std::mutex lock;
  std::vector<Seen> seen;
};

}  // namespace sharetest
