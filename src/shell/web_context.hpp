#pragma once

#include <webkit2/webkit2.h>

namespace tovrin::shell {

// A new web context for the application's windows (the caller owns the reference); `ephemeral`
// keeps no website data on disk.
WebKitWebContext* new_web_context(bool ephemeral);

}  // namespace tovrin::shell
