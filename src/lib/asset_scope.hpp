#pragma once
// The scope of the local-file endpoint (asset://localhost/<percent-encoded path>): the folders
// whose files the page may load by URL. Safe to use from any thread.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class AssetScope {
 public:
  // Adds a folder and everything below it. A folder that does not exist yet (the
  // configuration folder at start) is resolved when requests are checked.
  void add(std::string folder);
  // True when the canonical path lies in a folder of the scope.
  bool covers(const std::string& canonical_path) const;

 private:
  struct Folder {
    std::string given;
    mutable std::optional<std::string> canonical;  // resolved once the folder exists
  };
  mutable std::mutex mutex_;
  std::vector<Folder> folders_;
};

struct AssetAnswer {
  int status;         // 200, 403 or 404
  std::string path;   // 200: the canonical file to serve
};

// Maps the path of an endpoint address (still percent-encoded) to the file it names.
// 404 for a bad address, a missing file or a folder; 403 for a file outside the scope.
AssetAnswer resolve_asset_request(const AssetScope& scope, std::string_view encoded_path);

}  // namespace tovrin
