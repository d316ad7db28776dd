#pragma once
// HTTP GET over the network: a whole small body, or a body streamed part by part. Every
// request has time-outs and a size cap; redirects are followed one by one, and only to
// addresses the caller accepts.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin::platform {

struct HttpRequest {
  std::string url;
  std::string user_agent;
  std::vector<std::pair<std::string, std::string>> headers;
  // Whether a redirect may go to this (absolute) address; redirects are refused without it.
  std::function<bool(const std::string& url)> allow_redirect;
  // Longest wait for the answer's status line and headers, connecting included.
  unsigned connect_timeout_s = 15;
  // Longest silence while the body arrives.
  unsigned idle_timeout_s = 30;
};

enum class HttpFailure {
  Send,      // not sent, no answer, or the answer's headers did not arrive in time
  Status,    // an answer outside 200..299 (after redirects)
  Redirect,  // a redirect to an address the caller refused; `text` is that address
  Read,      // the body broke off or stalled
  TooLarge,  // the body (or its announced length) is above the cap
  Sink,      // the receiver of the parts failed; `os_error` is its errno
};

struct HttpError {
  HttpFailure kind;
  unsigned status = 0;
  std::string text;
  int os_error = 0;
};

// The whole body, at most `limit` bytes.
std::expected<std::string, HttpError> http_get(const HttpRequest& request, std::size_t limit);

// Hands each part of the body to `sink` (which answers 0 or an errno) and then reports
// progress(received so far, announced length or 0). Returns the number of bytes received.
using HttpSink = std::function<int(std::string_view part)>;
using HttpProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;
std::expected<std::uint64_t, HttpError> http_stream(const HttpRequest& request, std::uint64_t limit,
                                                    const HttpSink& sink, const HttpProgress& progress);

}  // namespace tovrin::platform
