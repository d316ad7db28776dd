/*
 * Checks an address in stages, where the first failed stage decides the verdict: the scheme as
 * written, the parts of the parsed URI, then the host against the allowed domains.
 */
#include "services/web/download_url.hpp"

#include <glib.h>

namespace tovrin {
namespace {

// A null from GLib becomes an empty string, so a URI without a host is caught by host.empty().
std::string lower_ascii(const char* s) {
  std::string out = s ? s : "";
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

UrlVerdict check_download_url(const std::string& url, const std::vector<std::string>& domains, bool local_test_server) {
  // The scheme is judged on the text as written: "https:/x" parses as https without a host.
  std::string lower = lower_ascii(url.c_str());
  if (!lower.starts_with("https://") && !(local_test_server && lower.starts_with("http://"))) return UrlVerdict::NotHttps;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return UrlVerdict::HostRefused;
  std::string scheme = lower_ascii(g_uri_get_scheme(uri));
  std::string host = lower_ascii(g_uri_get_host(uri));
  bool has_userinfo = g_uri_get_userinfo(uri) != nullptr;
  int port = g_uri_get_port(uri);
  // The strings from the getters belong to uri, so they are copied or tested before this call.
  g_uri_unref(uri);
  if (scheme != "https" && !(local_test_server && scheme == "http")) return UrlVerdict::NotHttps;
  if (has_userinfo || host.empty()) return UrlVerdict::HostRefused;
  // GLib reports -1 when the URI names no port.
  if (port != -1 && port != 443 && !local_test_server) return UrlVerdict::HostRefused;
  for (const std::string& domain : domains) {
    std::string d = lower_ascii(domain.c_str());
    if (d.empty()) continue;
    // For example.com, a.example.com has a dot at 13 - 11 - 1 = 1 and passes; badexample.com has
    // 'd' at 2 and is refused.
    if (host == d || (host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.'))
      return UrlVerdict::Allowed;
  }
  return UrlVerdict::HostRefused;
}

}  // namespace tovrin
