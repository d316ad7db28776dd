/*
 * Fetches over libsoup with blocking calls on the caller's thread. Both entry points build an
 * Exchange, let open() send the request and follow redirects, then pass it to stream_body(), which
 * reads the body part by part, checks the size cap and hands each part to a sink. A helper thread
 * in Deadline bounds the waits: open() and read() arm it before they block, and it cancels the
 * GCancellable they share once the due time passes. Errors travel back as HttpError values.
 */
#include "platform/http_client.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tovrin::platform {
namespace {

constexpr int kMaxRedirects = 10;
constexpr std::size_t kPartSize = 64 * 1024;

template <class T>
struct GObjectUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Cancels a request when it stays silent past its due time; each arm() sets a new due time.
class Deadline {
 public:
  explicit Deadline(GCancellable* cancellable) : cancellable_(cancellable), thread_([this] { run(); }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, which run() holds from its test of stop_ until it waits, so the
      // wake-up cannot fall in between and leave join() hanging.
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void arm(unsigned seconds) {
    {
      std::lock_guard lock(mutex_);
      due_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      generation_++;
    }
    cv_.notify_all();
  }
  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (generation_ == 0) {
        cv_.wait(lock);
        continue;
      }
      std::uint64_t seen = generation_;
      // True means that a newer arm() or the destructor ended the wait, and the loop starts over;
      // false means this generation's time ran out. Armed for 15 s and again 2 s later, the
      // generation goes from 1 to 2 and the first due time is dropped. After firing the thread
      // ends, so a later arm() has no effect.
      if (cv_.wait_until(lock, due_, [&] { return stop_ || generation_ != seen; })) continue;
      fired_ = true;
      g_cancellable_cancel(cancellable_);
      return;
    }
  }

  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::chrono::steady_clock::time_point due_{};
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  bool fired_ = false;
  // Must stay the last member: the thread starts during construction and run() uses the other
  // members at once.
  std::thread thread_;
};

// One request's session, on a main context of its own so that nothing of it runs on the
// application's main loop.
class Exchange {
 public:
  explicit Exchange(const HttpRequest& request)
      : request_(request), context_(g_main_context_new()), cancellable_(g_cancellable_new()), deadline_(cancellable_.get()) {
    g_main_context_push_thread_default(context_);
    unsigned longest = std::max(request.connect_timeout_s, request.idle_timeout_s);
    // The session's own socket time-out lies one second above the longer limit, 31 s for the
    // defaults 15 and 30, so that Deadline normally ends a wait first.
    session_.reset(soup_session_new_with_options("user-agent", request.user_agent.c_str(), "timeout", longest + 1, nullptr));
  }
  ~Exchange() {
    // The libsoup objects are released before their context. The pop must happen on the thread
    // that did the push, so an Exchange has to be created and destroyed on the same thread.
    stream_.reset();
    message_.reset();
    session_.reset();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Sends the request and follows accepted redirects; on success the body stream is open.
  std::expected<void, HttpError> open() {
    std::string url = request_.url;
    for (int hop = 0;; hop++) {
      message_.reset(soup_message_new("GET", url.c_str()));
      if (!message_) return std::unexpected(HttpError{HttpFailure::Send, 0, "invalid address: " + url});
      soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
      SoupMessageHeaders* headers = soup_message_get_request_headers(message_.get());
      for (const auto& [name, value] : request_.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());

      // Armed anew for each hop, so the limit holds per request and not for the whole chain of
      // redirects.
      deadline_.arm(request_.connect_timeout_s);
      GError* raw = nullptr;
      stream_.reset(soup_session_send(session_.get(), message_.get(), cancellable_.get(), &raw));
      if (!stream_) return std::unexpected(HttpError{HttpFailure::Send, 0, failure_text(raw)});

      unsigned status = soup_message_get_status(message_.get());
      const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message_.get()), "Location");
      // A redirect status without a Location also counts as opened; stream_body() then turns it
      // down as a Status failure.
      if (!SOUP_STATUS_IS_REDIRECTION(status) || !location) return {};
      // Hops count from 0, so ten redirects are followed and an eleventh fails, before the caller
      // is asked about its address.
      if (hop >= kMaxRedirects) return std::unexpected(HttpError{HttpFailure::Send, 0, "too many redirects"});
      GUri* next = g_uri_parse_relative(soup_message_get_uri(message_.get()), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
      // A Location that cannot be parsed is kept as it came, to be reported in the Redirect error.
      std::string target = next ? ptr_text(g_uri_to_string(next)) : location;
      if (next) g_uri_unref(next);
      if (!next || !request_.allow_redirect || !request_.allow_redirect(target))
        return std::unexpected(HttpError{HttpFailure::Redirect, status, target});
      g_input_stream_close(stream_.get(), nullptr, nullptr);
      url = target;
    }
  }

  unsigned status() const { return soup_message_get_status(message_.get()); }
  std::uint64_t announced_length() const {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message_.get());
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return 0;
    goffset length = soup_message_headers_get_content_length(headers);
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
  }

  // The next part of the body: empty at its end.
  std::expected<std::string_view, HttpError> read() {
    deadline_.arm(request_.idle_timeout_s);
    GError* raw = nullptr;
    gssize n = g_input_stream_read(stream_.get(), buffer_, sizeof buffer_, cancellable_.get(), &raw);
    if (n < 0) return std::unexpected(HttpError{HttpFailure::Read, 0, failure_text(raw)});
    // The view points into buffer_ and is valid only until the next read().
    return std::string_view(buffer_, static_cast<std::size_t>(n));
  }

 private:
  static std::string ptr_text(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  std::string failure_text(GError* raw) {
    ErrorPtr error(raw);
    // After a cancel by Deadline the GError speaks only of a cancelled operation, so the time-out
    // is named here instead.
    if (deadline_.fired()) return "timed out";
    return error ? error->message : "unknown error";
  }

  // Held by reference: the caller's request must outlive the Exchange.
  const HttpRequest& request_;
  GMainContext* context_;
  GPtr<GCancellable> cancellable_;
  // Declared after cancellable_ and so destroyed before it: the thread is joined while the
  // cancellable still exists.
  Deadline deadline_;
  GPtr<SoupSession> session_;
  GPtr<SoupMessage> message_;
  GPtr<GInputStream> stream_;
  char buffer_[kPartSize];
};

std::expected<std::uint64_t, HttpError> stream_body(Exchange& exchange, std::uint64_t limit, const HttpSink& sink,
                                                    const HttpProgress& progress) {
  unsigned status = exchange.status();
  if (status < 200 || status > 299) return std::unexpected(HttpError{HttpFailure::Status, status, {}});
  std::uint64_t total = exchange.announced_length();
  if (total > limit) return std::unexpected(HttpError{HttpFailure::TooLarge, status, "too large"});
  std::uint64_t received = 0;
  for (;;) {
    auto part = exchange.read();
    if (!part) return std::unexpected(part.error());
    if (part->empty()) return received;
    received += part->size();
    // Checked before the sink sees the part. With a limit of 100 and parts of 60 and 50 bytes, the
    // sink gets the first 60 and the second part fails at 110; exactly 100 bytes would pass.
    if (received > limit) return std::unexpected(HttpError{HttpFailure::TooLarge, status, "too large"});
    if (int err = sink(*part); err != 0) return std::unexpected(HttpError{HttpFailure::Sink, status, {}, err});
    if (progress) progress(received, total);
  }
}

}  // namespace

std::expected<std::string, HttpError> http_get(const HttpRequest& request, std::size_t limit) {
  // On the heap because the Exchange contains its 64 KiB read buffer.
  auto exchange = std::make_unique<Exchange>(request);
  if (auto opened = exchange->open(); !opened) return std::unexpected(opened.error());
  std::string body;
  auto received = stream_body(*exchange, limit, [&body](std::string_view part) {
    body.append(part);
    return 0;
  }, nullptr);
  if (!received) return std::unexpected(received.error());
  return body;
}

std::expected<std::uint64_t, HttpError> http_stream(const HttpRequest& request, std::uint64_t limit,
                                                    const HttpSink& sink, const HttpProgress& progress) {
  auto exchange = std::make_unique<Exchange>(request);
  if (auto opened = exchange->open(); !opened) return std::unexpected(opened.error());
  return stream_body(*exchange, limit, sink, progress);
}

}  // namespace tovrin::platform
