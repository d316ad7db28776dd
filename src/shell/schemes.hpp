#pragma once
// The two custom schemes: the page origin tovrin://localhost/ (embedded files) and the
// local-file endpoint asset://localhost/<percent-encoded path>.
#include <webkit2/webkit2.h>

#include <string>

#include "lib/paths/asset_scope.hpp"

namespace tovrin::shell {

struct SchemeData {
  std::string csp;   // sent with every HTML answer of the page origin
  AssetScope scope;  // of the local-file endpoint
};

// `data` must outlive the context.
void register_schemes(WebKitWebContext* context, const SchemeData& data);

}  // namespace tovrin::shell
