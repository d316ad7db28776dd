/*
 * Serves canned answers through libsoup on a thread that owns the server and runs its main loop.
 * The constructor returns once that thread has reported its port; requests then travel from handle
 * to serve, which logs them and answers by route. The test's thread and the server's thread share
 * routes_ and requests_, both guarded by mutex_. The destructor stops the loop and joins the
 * thread before it releases the loop and context.
 */
#include "local_http_server.hpp"

#include <libsoup/soup.h>

#include <future>
#include <stdexcept>

namespace tovrin::test {
namespace {

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  static_cast<LocalHttpServer*>(self)->serve(path, message);
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  std::promise<unsigned> ready;
  auto port = ready.get_future();
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this, &ready] {
    // Must come before the server is made: its sockets attach to the thread's default context, and
    // that is the one the loop below runs.
    g_main_context_push_thread_default(context_);
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, handle, this, nullptr);
    GError* error = nullptr;
    unsigned bound = 0;
    // Port 0 lets the system pick a free port, which is then read back from the server's address.
    if (soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      GSList* uris = soup_server_get_uris(server_);
      if (uris) bound = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      g_error_free(error);
    }
    // Set on success and failure alike, as the constructor is blocked on it; 0 stands for failure.
    ready.set_value(bound);
    g_main_loop_run(loop_);
    soup_server_disconnect(server_);
    g_object_unref(server_);
    g_main_context_pop_thread_default(context_);
  });
  port_ = port.get();
  if (port_ == 0) throw std::runtime_error("local http server did not start");
}

LocalHttpServer::~LocalHttpServer() {
  g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop_);
  // The thread still uses the loop and the context while it disconnects the server, so both are
  // released only after the join.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void LocalHttpServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::string LocalHttpServer::host_port() const { return "127.0.0.1:" + std::to_string(port_); }
std::string LocalHttpServer::url(const std::string& path) const { return "http://" + host_port() + path; }

std::vector<std::string> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::serve(const std::string& path, void* raw) {
  auto* msg = static_cast<SoupServerMessage*>(raw);
  SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(msg);
  auto header = [&](const char* name) {
    const char* v = soup_message_headers_get_one(request_headers, name);
    return std::string(v ? v : "");
  };
  const Route* found_route = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Logged before the lookup, so paths that get 404 appear too. An absent header leaves its
    // field empty.
    requests_.push_back(path + "|" + header("User-Agent") + "|" + header("Accept"));
    auto found = routes_.find(path);
    if (found == routes_.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    // The pointer outlives the lock because a map does not move its entries when others are added.
    found_route = &found->second;
  }
  // Routes are set before the requests that use them and stay until the server goes.
  const Route& route = *found_route;
  if (route.never_answer) {
    soup_server_message_pause(msg);
    return;
  }
  soup_server_message_set_status(msg, route.status, nullptr);
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(msg);
  for (const auto& [name, value] : route.headers) soup_message_headers_append(response_headers, name.c_str(), value.c_str());
  if (!route.chunked && route.stall_after == std::string::npos && route.repeat == 1) {
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, route.body.data(), route.body.size());
    return;
  }
  soup_message_headers_set_encoding(response_headers, SOUP_ENCODING_CHUNKED);
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  // npos gives the whole body. With 40000 bytes and stall_after 20000, the pieces are 16384 and
  // 3616 bytes.
  std::size_t end = std::min(route.stall_after, route.body.size());
  for (std::size_t round = 0; round < route.repeat; round++)
    for (std::size_t at = 0; at < end; at += 16 * 1024)
      soup_message_body_append(body, SOUP_MEMORY_STATIC, route.body.data() + at, std::min<std::size_t>(16 * 1024, end - at));
  // Without this call the chunked answer has no end, so the client goes on waiting after the last
  // piece.
  if (route.stall_after == std::string::npos) soup_message_body_complete(body);
}

}  // namespace tovrin::test
