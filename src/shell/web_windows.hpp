#pragma once
// Windows showing web addresses from documents' links. Each is a stranger's page: it runs in
// its own ephemeral web context, without the page origin, the local-file endpoint or any
// bridge to the host; it navigates only to web addresses, and its downloads and requests for
// new windows go to the default browser. Main thread only.
#include <webkit2/webkit2.h>

#include <expected>
#include <set>
#include <string>

#include "lib/core/shell_port.hpp"

namespace tovrin::shell {

class WebWindows {
 public:
  WebWindows() = default;
  ~WebWindows();
  WebWindows(const WebWindows&) = delete;
  WebWindows& operator=(const WebWindows&) = delete;

  // Fails when a window with that label is open.
  std::expected<void, std::string> open(GtkApplication* application, const WebWindowRequest& request);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_download(WebKitWebContext*, WebKitDownload*, gpointer);

  WebKitWebContext* context_ = nullptr;  // shared by the web windows, never by window main
  std::set<std::string> labels_;         // of the open windows
};

}  // namespace tovrin::shell
