/*
 * Answers one folder listing for a picker. prepare_browse turns the arguments into a BrowseRequest
 * and returns a body that fills in places, roots and the starting folder, then hands it to
 * browse_dirs_body. That function settles which folder to show, reads its entries into two lists,
 * sorts and cuts each one, and builds the JSON. Names stay as raw bytes up to the JSON step, so
 * paths are joined from what the disk really holds, and the lowercased text serves for ordering
 * only.
 */
#include "commands/browse_cmd.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/paths/path_auth.hpp"
#include "lib/text/utf8.hpp"
#include "platform/folders.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {

namespace {

// stat follows links, so a link to a folder counts as a folder, and a dangling link counts as
// missing here and in exists.
bool is_dir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// The folder's last component, or the whole path for "/".
std::string display_name(const std::string& path) { return last_name(path).value_or(path); }

// A folder or file of the listing.
Json entry_json(const std::string& name, const std::string& path, bool hidden) {
  Json e = Json::object();
  e["name"] = to_bridge_name(name);
  e["path"] = to_bridge_name(path);
  e["hidden"] = hidden;
  return e;
}

// The places and roots of the side column, each with its kind.
Json place_list(const std::vector<BrowsePlace>& list) {
  Json out = Json::array();
  for (const auto& p : list) {
    Json e = Json::object();
    e["name"] = to_bridge_name(p.name);
    e["path"] = to_bridge_name(p.path);
    e["kind"] = p.kind;
    e["hidden"] = false;
    out.push_back(std::move(e));
  }
  return out;
}

struct Listed {
  std::string key;  // lowercased name, then the exact name breaks ties
  std::string name;
};

// README and readme share the key readme; the exact name then puts README first, so the order
// never depends on how the folder was read.
bool listed_before(const Listed& a, const Listed& b) {
  if (a.key != b.key) return a.key < b.key;
  return a.name < b.name;
}

// Sorts and keeps the first kBrowseEntryCap; answers whether anything was cut.
bool sort_and_cut(std::vector<Listed>& list) {
  // With 1,500 entries the smallest 1,000 are sorted to the front and the rest erased unsorted;
  // exactly 1,000 is not a cut.
  bool cut = list.size() > kBrowseEntryCap;
  auto end = cut ? list.begin() + kBrowseEntryCap : list.end();
  std::partial_sort(list.begin(), end, list.end(), listed_before);
  if (cut) list.erase(end, list.end());
  return cut;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

// Works on the text alone and resolves no links. For /a/./b/../c// it keeps a, skips the dot,
// keeps b, drops it again at the two dots, keeps c and skips the empty part, giving /a/c.
std::string normalize_browse_path(std::string_view absolute) {
  std::vector<std::string_view> kept;
  std::size_t i = 0;
  while (i < absolute.size()) {
    std::size_t next = absolute.find('/', i);
    if (next == std::string_view::npos) next = absolute.size();
    std::string_view part = absolute.substr(i, next - i);
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    i = next + 1;
  }
  if (kept.empty()) return "/";
  std::string out;
  for (auto part : kept) {
    out += '/';
    out += part;
  }
  return out;
}

std::expected<Json, AppError> browse_dirs_body(const BrowseRequest& request) {
  std::string folder;
  Json selected = nullptr;
  if (!request.path) {
    folder = normalize_browse_path(request.default_start);
  } else {
    // Checked before normalising, which would turn a relative notes into /notes.
    if (!request.path->starts_with('/')) return std::unexpected(AppError::invalid_arg("请输入完整路径"));
    std::string path = normalize_browse_path(*request.path);
    if (is_dir(path)) {
      folder = path;
    } else {
      std::string parent = parent_of(path).value_or(path);
      // A path that is no folder shows its parent with the path selected. With allow_missing only
      // the last component may be missing: /a/b/new passes when /a/b is a folder and fails when it
      // is not.
      if ((request.include_files && exists(path)) || (request.allow_missing && is_dir(parent))) {
        folder = parent;
        selected = to_bridge_name(path);
      } else {
        return std::unexpected(AppError::not_found("路径不存在: " + to_bridge_name(path)));
      }
    }
  }

  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return std::unexpected(app_error_from_io(errno));
  // The descriptor belongs to the DIR and is closed with it; it lets fstatat look up bare names in
  // the open folder.
  const int fd = dirfd(dir.get());
  std::vector<Listed> dirs, files;
  while (const dirent* d = readdir(dir.get())) {
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st{};
      // Some file systems report no type. Not following here keeps a link a link, so that the next
      // step classifies it by its target.
      if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    bool folder_entry = type == DT_DIR;
    if (type == DT_LNK) {
      // Links are classified by their target; a dangling link is neither and is left out.
      struct stat st{};
      if (fstatat(fd, d->d_name, &st, 0) != 0) continue;
      folder_entry = S_ISDIR(st.st_mode);
    }
    // From here on an entry is a folder or it is not: sockets and devices count as files too.
    if (!folder_entry && !request.include_files) continue;
    std::string shown = to_valid_utf8(name);
    (folder_entry ? dirs : files).push_back({to_lower_full(shown), std::string(name)});
  }
  dir.reset();

  // The single | runs both calls. With || a cut in dirs would skip files, leaving them unsorted
  // and possibly over the cap.
  const bool truncated = sort_and_cut(dirs) | sort_and_cut(files);
  auto to_json = [&](const std::vector<Listed>& list) {
    Json out = Json::array();
    for (const auto& e : list) out.push_back(entry_json(e.name, join(folder, e.name), e.name.starts_with('.')));
    return out;
  };

  Json result = Json::object();
  result["path"] = to_bridge_name(folder);
  auto parent = folder == "/" ? std::nullopt : parent_of(folder);
  result["parent"] = parent ? Json(to_bridge_name(*parent)) : Json(nullptr);
  result["dirs"] = to_json(dirs);
  result["files"] = to_json(files);
  result["selected"] = std::move(selected);
  result["places"] = place_list(request.places);
  result["roots"] = place_list(request.roots);
  result["truncated"] = truncated;
  return result;
}

std::vector<BrowsePlace> browse_places() {
  std::vector<BrowsePlace> out;
  auto home = platform::home_dir();
  auto add = [&](const std::optional<std::string>& path, const char* kind, bool is_home) {
    // Unset user folders may fall back to home itself; home is listed once.
    if (!path || !is_dir(*path) || (!is_home && home && *path == *home)) return;
    out.push_back({display_name(*path), *path, kind});
  };
  add(home, "home", true);
  add(platform::documents_dir(), "documents", false);
  add(platform::desktop_dir(), "desktop", false);
  add(platform::downloads_dir(), "downloads", false);
  return out;
}

std::vector<BrowsePlace> browse_roots() {
  std::vector<BrowsePlace> out{{"/", "/", "root"}};
  for (auto& mount : platform::user_mount_points()) out.push_back({display_name(mount), mount, "root"});
  return out;
}

std::string browse_default_start() {
  if (auto d = platform::documents_dir(); d && is_dir(*d)) return *d;
  if (auto h = platform::home_dir(); h && is_dir(*h)) return *h;
  if (auto c = platform::current_dir()) return *c;
  return "/";
}

namespace {

std::expected<Body, AppError> prepare_browse(App&, const Args& args) {
  BrowseRequest request;
  if (auto path = args.opt_string("path")) {
    std::string_view trimmed = trim_white_space(*path);
    if (!trimmed.empty()) request.path = from_bridge_name(trimmed);
  }
  request.include_files = args.opt_bool("includeFiles").value_or(false);
  request.allow_missing = args.opt_bool("allowMissing").value_or(false);
  // Finding places and mounts touches the disk, so it is left to the body, which runs on the pool.
  // They must be filled in before browse_dirs_body reads them.
  return [request = std::move(request)]() mutable -> CmdResult {
    request.places = browse_places();
    request.default_start = browse_default_start();
    request.roots = browse_roots();
    return browse_dirs_body(request);
  };
}

}  // namespace

std::vector<CommandEntry> browse_commands() {
  return {{"browse_dirs", OnPool{"IO 线程异常: ", prepare_browse}}};
}

}  // namespace tovrin
