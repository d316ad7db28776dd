#pragma once
// A plain-http server on 127.0.0.1 for host tests, on a thread and main loop of its own.
// Each path answers as its route says; unknown paths get 404.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace tovrin::test {

struct Route {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool chunked = false;  // no Content-Length: the body goes in chunks of 16 KiB
  // Only this many bytes of the body (chunked), then silence; npos: the whole body.
  std::size_t stall_after = std::string::npos;
  bool never_answer = false;  // headers are never sent
  std::size_t repeat = 1;     // the body sent this many times over (chunked), without copies
};

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  void route(const std::string& path, Route route);
  // http://127.0.0.1:<port><path>
  std::string url(const std::string& path) const;
  std::string host_port() const;
  // The User-Agent and Accept headers of every request, in arrival order, as "path|agent|accept".
  std::vector<std::string> requests() const;

  // Answers one request (a SoupServerMessage) on the server's thread.
  void serve(const std::string& path, void* message);

 private:

  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SoupServer* server_ = nullptr;
  unsigned port_ = 0;
  std::thread thread_;
};

}  // namespace tovrin::test
