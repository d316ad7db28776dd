#include "commands/workspace_cmd.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

#include "commands/entry_names.hpp"
#include "commands/workspace_tree.hpp"
#include "lib/paths/path_auth.hpp"
#include "lib/disk/tree_copy.hpp"
#include "lib/text/utf8.hpp"
#include "platform/trash.hpp"

namespace tovrin {
namespace {

constexpr const char* kArea = "工作区线程异常: ";

using Fail = std::unexpected<AppError>;

// An entry named by a path, reached through the folder that holds it, so that a link as the
// last component is the entry itself and never its target.
struct EntryRef {
  AllowedPath folder;
  std::string name;
  AllowedPath self() const { return *folder.child(name); }
};

// The entry a path names after the authorisation check; none for a path without a last name
// (the system root), which is then checked as it is.
std::expected<std::optional<EntryRef>, AppError> allowed_entry(const AppState& state, const std::string& path) {
  std::optional<std::string> name = last_name(path);
  std::optional<std::string> parent = parent_of(path);
  if (!name || !parent) {
    auto self = ensure_allowed(state.allowed_roots, path);
    if (!self) return Fail(self.error());
    return std::nullopt;
  }
  auto folder = ensure_allowed(state.allowed_roots, parent->empty() ? "." : *parent);
  if (!folder) {
    if (folder.error().kind == ErrorKind::PermissionDenied) return Fail(path_denied(path));
    return Fail(folder.error());
  }
  std::string raw_name = from_bridge_name(*name);
  if (!folder->child(raw_name)) return Fail(path_denied(path));
  return EntryRef{std::move(*folder), std::move(raw_name)};
}

// The entry's own metadata, a link not followed; the system root through its descriptor.
std::expected<FileStat, int> entry_stat(const AllowedPath& entry) {
  auto parent = entry.open_parent();
  if (!parent) return entry.stat();
  return stat_at(parent->dir.get(), parent->name, Links::Keep);
}

bool is_folder(const AllowedPath& dir) {
  auto st = dir.stat();
  return st && st->is_dir();
}

// The single-node answer of an entry after a change: links count as files, as in a listing.
Json entry_node(std::string name, std::string path, const FileStat& st) {
  bool dir = st.is_dir();
  TreeNode node{std::move(name), std::move(path), dir,
                dir ? std::optional<std::vector<TreeNode>>(std::vector<TreeNode>{}) : std::nullopt,
                dir ? std::nullopt : std::optional<std::uint64_t>(st.size), st.mtime_ms};
  return tree_node_reply(node);
}

// Renames without ever replacing an entry; where the file system has no such rename, the
// name is tested just before a plain rename.
std::expected<void, int> rename_no_replace(const AllowedPath& from, const AllowedPath& to) {
  auto renamed = rename_allowed(from, to, false);
  if (renamed || renamed.error() != EINVAL) return renamed;
  if (entry_stat(to)) return std::unexpected(EEXIST);
  return rename_allowed(from, to, true);
}

// ---- list_workspace_tree

std::expected<Body, AppError> prepare_list(App& app, const Args& args) {
  std::string root = args.string("root");
  int limit = tree_depth_limit(args.opt_u64("maxDepth"));
  // Before any check: a root that does not exist adds nothing.
  allow_root(app.state.allowed_roots, root);
  return [&state = app.state, root, limit]() -> CmdResult {
    auto dir = ensure_allowed(state.allowed_roots, root);
    if (!dir || !is_folder(*dir)) return Fail(AppError::not_found(fmt::format("目录不存在: {}", root)));
    std::size_t budget = kTreeEntryBudget;
    return tree_node_reply(build_tree(*dir, tree_root_name(root), root, 0, limit, budget));
  };
}

// ---- create_entry, create_workspace

// A new empty file or folder: its path (the parent as given joined with the name) and metadata.
struct Created {
  std::string path;
  FileStat stat;
};

std::expected<Created, AppError> create_entry_at(const AllowedPath& parent, const std::string& name, bool folder) {
  if (auto ok = validate_entry_name(name); !ok) return Fail(ok.error());
  if (!is_folder(parent)) return Fail(AppError::not_found(fmt::format("父目录不存在: {}", parent.given())));
  std::optional<AllowedPath> target = parent.child(name);
  if (!target) return Fail(AppError::invalid_arg(fmt::format("名称含非法字符: {}", name)));
  if (entry_stat(*target)) return Fail(AppError::conflict(fmt::format("已存在同名条目: {}", name)));
  if (folder) {
    if (auto made = target->make_dir(); !made) return Fail(target->error(made.error()));
  } else {
    // O_EXCL: a file that appeared since the test above is refused, never emptied.
    auto file = target->open(O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!file) return Fail(target->error(file.error()));
  }
  auto st = entry_stat(*target);
  if (!st) return Fail(target->error(st.error()));
  return Created{target->given(), *st};
}

// The kind argument: true for "dir", false for "file".
bool decode_kind(const Json& v) {
  if (!v.is_string()) throw std::invalid_argument(fmt::format("invalid type: {}, expected `dir` or `file`", describe_json(v)));
  const auto& s = v.get_ref<const std::string&>();
  if (s == "dir") return true;
  if (s == "file") return false;
  throw std::invalid_argument(fmt::format("unknown variant `{}`, expected `dir` or `file`", s));
}

std::expected<Body, AppError> prepare_create(App& app, const Args& args) {
  std::string parent = args.string("parent");
  std::string name = args.string("name");
  bool folder = args.decode("kind", decode_kind);
  auto dir = ensure_allowed(app.state.allowed_roots, parent);
  if (!dir) return Fail(dir.error());
  return [dir = std::move(*dir), name, folder]() -> CmdResult {
    auto created = create_entry_at(dir, name, folder);
    if (!created) return Fail(created.error());
    return entry_node(name, created->path, created->stat);
  };
}

std::expected<Body, AppError> prepare_create_workspace(App& app, const Args& args) {
  std::string parent = args.string("parent");
  std::string name = args.string("name");
  return [&state = app.state, parent, name]() -> CmdResult {
    if (auto ok = refuse_nul(parent); !ok) return Fail(ok.error());
    // Any folder the user picked: it is opened as given and becomes the base of the new one.
    std::optional<std::string> canonical = canonicalize(parent);
    std::optional<KeptRoot> kept = canonical ? KeptRoot::open(*canonical) : std::nullopt;
    if (!kept || !kept->file_name.empty())
      return Fail(AppError::not_found(fmt::format("父目录不存在: {}", parent)));
    AllowedPath dir(parent, kept->path, kept->dir, ".");
    auto created = create_entry_at(dir, name, true);
    if (!created) return Fail(created.error());
    allow_root(state.allowed_roots, created->path);
    return Json(created->path);
  };
}

// ---- rename_entry

std::expected<Body, AppError> prepare_rename(App& app, const Args& args) {
  std::string path = args.string("path");
  std::string new_name = args.string("newName");
  auto entry = allowed_entry(app.state, path);
  if (!entry) return Fail(entry.error());
  return [entry = std::move(*entry), path, new_name]() -> CmdResult {
    if (auto ok = validate_entry_name(new_name); !ok) return Fail(ok.error());
    if (!entry) return Fail(AppError::invalid_arg("没有父目录"));  // the system root, which exists
    AllowedPath self = entry->self();
    if (!entry_stat(self)) return Fail(AppError::not_found(fmt::format("条目不存在: {}", path)));
    std::optional<AllowedPath> target = entry->folder.child(new_name);
    if (!target) return Fail(AppError::invalid_arg(fmt::format("名称含非法字符: {}", new_name)));
    if (entry_stat(*target)) return Fail(AppError::conflict(fmt::format("已存在同名条目: {}", new_name)));
    if (auto renamed = rename_no_replace(self, *target); !renamed) return Fail(self.error(renamed.error()));
    auto st = entry_stat(*target);
    if (!st) return Fail(target->error(st.error()));
    return entry_node(new_name, join_path(*parent_of(path), to_bridge_name(new_name)), *st);
  };
}

// ---- move_entry

// The temporary name a move to another volume copies under, beside its target; a leftover of
// a move that died is removed by the next move into that folder.
constexpr std::string_view kMoveTempPrefix = ".tovrin-move-";
constexpr std::string_view kMoveTempSuffix = ".tmp";

// The temporaries of the moves running now (several may target one folder at once).
std::mutex moves_mutex;
std::set<std::string> moves_running;

std::string move_temp_name() {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
  std::string name(kMoveTempPrefix);
  for (unsigned char b : bytes) name += alphabet[b % alphabet.size()];
  return name + std::string(kMoveTempSuffix);
}

bool is_move_temp(std::string_view name) {
  return name.starts_with(kMoveTempPrefix) && name.ends_with(kMoveTempSuffix) &&
         name.size() > kMoveTempPrefix.size() + kMoveTempSuffix.size();
}

// Removes the temporaries that moves which died left in the open folder `dir`.
void remove_dead_move_temps(int dir, const AllowedPath& folder) {
  auto entries = folder.list();
  if (!entries) return;
  std::lock_guard lock(moves_mutex);
  for (const auto& e : *entries)
    if (is_move_temp(e.name) && !moves_running.contains(e.name)) (void)remove_tree_at(dir, e.name);
}

// Copies to the other volume under a temporary name beside the target, renames it into place,
// then removes the source: the target name only ever holds a whole copy, and a copy that fails
// or dies leaves at most the temporary. The clean-up removes only what the copy made.
CmdResult move_across_volumes(const AllowedPath& from, const AllowedPath& to, const AllowedPath& target_folder) {
  auto src = from.open_parent();
  if (!src) return Fail(from.error(src.error()));
  auto dst = to.open_parent();
  if (!dst) return Fail(to.error(dst.error()));
  remove_dead_move_temps(dst->dir.get(), target_folder);
  std::string temp;
  {
    std::lock_guard lock(moves_mutex);
    do temp = move_temp_name();
    while (moves_running.contains(temp));
    moves_running.insert(temp);
  }
  auto done = [&] {
    std::lock_guard lock(moves_mutex);
    moves_running.erase(temp);
  };
  bool created = false;
  auto copied = copy_tree_at(src->dir.get(), src->name, dst->dir.get(), temp, created);
  if (copied) {
    if (::renameat2(dst->dir.get(), temp.c_str(), dst->dir.get(), dst->name.c_str(), RENAME_NOREPLACE) != 0)
      copied = std::unexpected(errno);
  }
  if (!copied) {
    if (created) (void)remove_tree_at(dst->dir.get(), temp);
    done();
    if (copied.error() == EEXIST)
      return Fail(AppError::conflict(fmt::format("目标目录里已存在同名条目: {}", dst->name)));
    return Fail(AppError::io(fmt::format("跨盘复制失败: {}", os_error_text(copied.error()))));
  }
  done();
  if (auto removed = remove_tree_at(src->dir.get(), src->name); !removed)
    return Fail(AppError::io(
        fmt::format("已复制到目标，但原条目删除失败（可手动删除）: {}", os_error_text(removed.error()))));
  return Json(nullptr);
}

std::expected<Body, AppError> prepare_move(App& app, const Args& args) {
  std::string path = args.string("path");
  std::string target_dir = args.string("targetDir");
  auto entry = allowed_entry(app.state, path);
  if (!entry) return Fail(entry.error());
  auto target = ensure_allowed(app.state.allowed_roots, target_dir);
  if (!target) return Fail(target.error());
  return [entry = std::move(*entry), target = std::move(*target), path, target_dir]() -> CmdResult {
    std::optional<AllowedPath> self = entry ? std::optional<AllowedPath>(entry->self()) : std::nullopt;
    auto st = self ? entry_stat(*self) : std::expected<FileStat, int>(std::unexpected(ENOENT));
    if (entry && !st) return Fail(AppError::not_found(fmt::format("条目不存在: {}", path)));
    if (!is_folder(target)) return Fail(AppError::not_found(fmt::format("目标目录不存在: {}", target_dir)));
    if (!entry) return Fail(AppError::invalid_arg("路径没有条目名"));
    if (path_is_under(target.canonical(), self->canonical()) || path_is_under(target_dir, path))
      return Fail(AppError::invalid_arg("不能把条目移动到它自己或它的子目录里"));
    std::string destination_path = join_path(target_dir, to_bridge_name(entry->name));
    std::optional<AllowedPath> destination = target.child(entry->name);
    if (!destination) return Fail(AppError::invalid_arg("路径没有条目名"));
    // Already there: a move into the folder that holds the entry changes nothing.
    if (destination->canonical() == self->canonical() || path_is_under(destination_path, path))
      return entry_node(entry->name, path, *st);
    if (entry_stat(*destination))
      return Fail(AppError::conflict(fmt::format("目标目录里已存在同名条目: {}", entry->name)));
    auto renamed = rename_no_replace(*self, *destination);
    if (!renamed && renamed.error() == EXDEV) {
      if (CmdResult moved = move_across_volumes(*self, *destination, target); !moved) return moved;
    } else if (!renamed) {
      return Fail(self->error(renamed.error()));
    }
    auto moved_st = entry_stat(*destination);
    if (!moved_st) return Fail(destination->error(moved_st.error()));
    return entry_node(entry->name, destination_path, *moved_st);
  };
}

// ---- delete_entry

std::expected<Body, AppError> prepare_delete(App& app, const Args& args) {
  std::string path = args.string("path");
  auto entry = allowed_entry(app.state, path);
  if (!entry) return Fail(entry.error());
  return [entry = std::move(*entry), path]() -> CmdResult {
    if (!entry) return Fail(AppError::io(fmt::format("移入回收站失败: {}", os_error_text(EPERM))));  // the system root
    // The entry is trashed from its folder as opened here, below the authorised folder and
    // without links, so a folder on the way swapped for a link cannot send an outside entry.
    AllowedPath self = entry->self();
    auto parent = self.open_parent();
    if (!parent) {
      if (parent.error() == ENOENT || parent.error() == ENOTDIR)
        return Fail(AppError::not_found(fmt::format("条目不存在: {}", path)));
      return Fail(self.error(parent.error()));
    }
    const int dir = parent->dir.get();
    if (!stat_at(dir, parent->name, Links::Keep)) return Fail(AppError::not_found(fmt::format("条目不存在: {}", path)));
    auto trashed = platform::move_to_trash_at(dir, parent->name);
    // An entry that another program removed meanwhile counts as deleted.
    if (trashed || !stat_at(dir, parent->name, Links::Keep)) return Json(nullptr);
    return Fail(AppError::io(fmt::format("移入回收站失败: {}", trashed.error())));
  };
}

}  // namespace

std::vector<CommandEntry> workspace_commands() {
  return {
      {"list_workspace_tree", OnPool{kArea, prepare_list}},
      {"create_entry", OnPool{kArea, prepare_create}},
      {"create_workspace", OnPool{kArea, prepare_create_workspace}},
      {"rename_entry", OnPool{kArea, prepare_rename}},
      {"move_entry", OnPool{kArea, prepare_move}},
      {"delete_entry", OnPool{kArea, prepare_delete}},
  };
}

}  // namespace tovrin
