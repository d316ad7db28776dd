#pragma once
// Parsing of http and https addresses as the URL Standard (WHATWG) does: the host, with
// internationalised names in their ASCII form (UTS #46), IPv4 and IPv6 addresses in their
// serialised form, and the port.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

struct WebUrl {
  std::string scheme;               // "http" or "https"
  std::string host;                 // serialised host, without port; IPv6 in brackets
  std::optional<std::uint16_t> port;  // none for the scheme's default port
};

// Parses an absolute http or https address. The error is the parser's text, such as
// "empty host" or "invalid port number".
std::expected<WebUrl, std::string> parse_web_url(std::string_view input);

}  // namespace tovrin
