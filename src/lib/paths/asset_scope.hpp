#pragma once
// The scope of the local-file endpoint (asset://localhost/<percent-encoded path>): the folders
// whose files the page may load by URL. Safe to use from any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/paths/allowed_path.hpp"

namespace tovrin {

class AssetScope {
 public:
  // Adds a folder and everything below it. A folder that does not exist yet (the
  // configuration folder at start) is resolved when requests are checked.
  void add(std::string folder);
  // The handle to a canonical path that lies in a folder of the scope.
  std::optional<AllowedPath> find(const std::string& canonical_path) const;

 private:
  struct Folder {
    std::string given;
    mutable std::optional<KeptRoot> root;  // opened once the folder exists
  };
  mutable std::mutex mutex_;
  std::vector<Folder> folders_;
};

struct AssetAnswer {
  int status = 404;         // 200, 403 or 404
  std::string path;         // 200: the canonical file
  UniqueFd file;            // 200: the file, open for reading from the start
  std::uint64_t size = 0;   // 200: its size
};

// Maps the path of an endpoint address (still percent-encoded) to the file it names, opened
// below its scope folder (see lib/paths/allowed_path.hpp). 404 for a bad address, a missing file or
// anything but a regular file; 403 for a file outside the scope or a link met on the way.
AssetAnswer resolve_asset_request(const AssetScope& scope, std::string_view encoded_path);

}  // namespace tovrin
