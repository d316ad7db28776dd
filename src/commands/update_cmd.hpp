#pragma once
// check_update, download_update and apply_update: the latest release of the release
// repository, its installer streamed into a private folder with progress events, and the
// verified hand-off to the system.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/command_entry.hpp"
#include "platform/self_replace.hpp"

namespace tovrin {

// Where releases come from and how far a download may go.
struct ReleaseSource {
  std::string release_api;   // the latest-release resource (JSON)
  std::string release_page;  // the releases page, for releases without an address of their own
  // Download hosts: these domains and their subdomains, over https on the default port.
  std::vector<std::string> download_domains;
  // A plain-http test server on a port of its own; never set in the application.
  bool local_test_server = false;
  unsigned connect_timeout_s = 15;
  unsigned idle_timeout_s = 30;
  std::uint64_t download_cap = 512ull * 1024 * 1024;
};

// The addresses the build was configured with.
ReleaseSource built_in_release_source();

std::vector<CommandEntry> update_commands();
std::vector<CommandEntry> update_commands(ReleaseSource source, std::shared_ptr<platform::SelfReplace> handoff);

}  // namespace tovrin
