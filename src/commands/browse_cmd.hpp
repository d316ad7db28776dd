#pragma once
// browse_dirs: one folder of the file system at a time for the page's own file and folder picker.
// It checks no authorisation: browsing is how the user reaches folders not authorised yet, and it
// only reads names.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error/app_error.hpp"
#include "lib/core/command_entry.hpp"
#include "lib/json/json.hpp"

namespace tovrin {

inline constexpr std::size_t kBrowseEntryCap = 1000;

// A well-known folder or a volume root; kind "home", "documents", "desktop", "downloads" or "root".
struct BrowsePlace {
  std::string name;
  std::string path;
  std::string kind;
};

struct BrowseRequest {
  std::optional<std::string> path;  // trimmed; none for "start where the user usually works"
  bool include_files = false;
  bool allow_missing = false;
  std::string default_start;
  std::vector<BrowsePlace> places;
  std::vector<BrowsePlace> roots;
};

// "." dropped, ".." removes the last kept component but never climbs above "/", repeated and
// trailing "/" dropped. The path must be absolute (leading "/").
std::string normalize_browse_path(std::string_view absolute);

// The listing of the request as a BrowseResult.
std::expected<Json, AppError> browse_dirs_body(const BrowseRequest& request);

// The existing places in the order home, documents, desktop, downloads.
std::vector<BrowsePlace> browse_places();
// "/" and the user-visible mount points.
std::vector<BrowsePlace> browse_roots();
// Documents, else home, else the current folder, else "/".
std::string browse_default_start();

std::vector<CommandEntry> browse_commands();

}  // namespace tovrin
