#pragma once
// Whether an installer address may be fetched: parsed as a URI, https on the default port,
// no user information, and a host that is one of the allowed domains or below one.
#include <string>
#include <vector>

namespace tovrin {

enum class UrlVerdict { Allowed, NotHttps, HostRefused };

// `local_test_server` also accepts plain http and any port (a test's own local server).
UrlVerdict check_download_url(const std::string& url, const std::vector<std::string>& domains,
                              bool local_test_server = false);

}  // namespace tovrin
