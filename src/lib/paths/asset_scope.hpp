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

// The name of the folder, inside the configuration folder, that holds the live preview's
// documents.
inline constexpr const char* kPreviewFolderName = "preview";

// The one folder of the configuration folder that documents may load from the endpoint: the
// live preview's documents. Settings, the session and the logs stay outside the scope.
std::string preview_documents_folder(const std::string& config_dir);

// The content security policy of every answer of the endpoint. A document shown from it runs as a
// sandboxed document of its own opaque origin, whatever frame shows it, and may load only its
// own folder's files, inline scripts and styles, and pictures: no connections, workers, frames,
// forms, or outside scripts, styles and fonts. Sent as a header, it holds for every document the
// preview moves on to (a sibling page), not only the first one, which carries the same policy as
// a tag (frontend/src/previews/frameScript.ts). Sub-resources ignore it.
inline constexpr const char* kLocalFilePolicy =
    "sandbox allow-scripts; default-src 'none'; script-src asset: 'unsafe-inline' 'unsafe-eval'; "
    "style-src asset: 'unsafe-inline'; img-src asset: data: blob: http: https:; media-src asset: data: blob:; "
    "font-src asset: data:; connect-src 'none'; worker-src 'none'; frame-src 'none'; object-src 'none'; "
    "form-action 'none'";

class AssetScope;

// The scope the endpoint starts with, for the configuration folder `config_dir`: its live
// preview folder is served, and the rest of it (settings, the session, the logs) is kept out
// whatever folder is added later (a workspace or a document's folder above it).
void open_start_scope(AssetScope& scope, const std::string& config_dir);

class AssetScope {
 public:
  // Adds a folder and everything below it. A folder that does not exist yet (the
  // configuration folder at start) is resolved when requests are checked. A folder already in
  // the scope (or below one of its folders) adds nothing; the folders below a new one give way
  // to it, so the scope holds one open folder for each branch it covers.
  void add(std::string folder);
  // The folders as they were added.
  std::vector<std::string> folders() const;
  // Keeps `folder` and everything below it out of the scope, whatever added folder covers it,
  // except what lies in `except` (a folder inside it, added on its own).
  void keep_out(std::string folder, std::string except);
  // The handle to a canonical path that lies in a folder of the scope.
  std::optional<AllowedPath> find(const std::string& canonical_path) const;

 private:
  struct KeptOut {
    std::string folder, except;
  };
  std::vector<KeptOut> kept_out_;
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
