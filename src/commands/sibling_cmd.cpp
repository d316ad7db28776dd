#include "commands/sibling_cmd.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "lib/fs/file_stat.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/text/utf8.hpp"
#include "services/files/natural_order.hpp"

namespace tovrin {
namespace {

// Office lock files ("~$…") and the resource forks other systems leave beside files ("._…").
bool is_litter(std::string_view name) {
  return name.size() >= 2 && (name.starts_with("~$") || name.starts_with("._"));
}

// A plain file: folders, links and special files are never stepped to. The entry's own type
// when the file system reports it, else a stat that does not follow links.
bool is_plain_file(int dir, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  auto st = stat_at(dir, entry.d_name, Links::Keep);
  return st && st->is_regular();
}

// The names in `folder` (opened from the checked path's parent) whose sibling kind is `kind`.
std::expected<std::vector<std::string>, int> names_of_kind(UniqueFd folder, const std::string& kind) {
  DIR* dir = ::fdopendir(folder.get());
  if (!dir) return std::unexpected(errno);
  folder.release();  // closedir closes it
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;  // the end, or an entry that could not be read: what was read stands
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || is_litter(name)) continue;
    if (sibling_kind(name) != kind) continue;
    if (!is_plain_file(::dirfd(dir), *entry)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

CmdResult list_siblings(const AllowedPath& path) {
  const std::string& given = path.given();
  std::optional<std::string> parent = parent_of(given);
  if (!parent || parent->empty()) return std::unexpected(AppError::invalid_arg("路径没有父目录: " + given));
  std::optional<std::string> kind = sibling_kind(given);
  if (!kind) return Json::array();

  auto opened = path.open_parent();
  if (!opened) return std::unexpected(path.error(opened.error()));
  auto names = names_of_kind(std::move(opened->dir), *kind);
  if (!names) return std::unexpected(app_error_from_io(names.error()));
  std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) { return natural_cmp(a, b); });

  // The paths keep the folder as the caller wrote it; each name in the bridge form, as the tree
  // gives it, so that a name that is not UTF-8 opens.
  std::string_view folder = std::string_view(given).substr(0, given.rfind('/'));
  if (folder.empty()) folder = "/";
  Json answer = Json::array();
  for (const std::string& name : *names) answer.push_back(join_path(folder, to_bridge_name(name)));
  return answer;
}

std::expected<Body, AppError> prepare_list(App& app, const Args& args) {
  std::string path = args.string("path");
  auto allowed = ensure_allowed(app.state.allowed_roots, path);
  if (!allowed) return std::unexpected(allowed.error());
  return [allowed = std::move(*allowed)]() -> CmdResult { return list_siblings(allowed); };
}

}  // namespace

std::vector<CommandEntry> sibling_commands() {
  return {
      {"list_sibling_files", OnPool{"IO 线程异常: ", prepare_list}},
  };
}

}  // namespace tovrin
