/*
 * Manages HTML preview files in a folder under the configuration directory, tells the page what
 * kind of preview a path has, and opens a folder to the page. Writing and deleting both turn a
 * name into a path through the same helpers, so the same name reaches the same file. Path checks
 * and folder creation happen in the prepare step; the returned bodies do the write or the unlink.
 */
#include "commands/preview_cmd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/disk/atomic_write.hpp"
#include "lib/paths/asset_scope.hpp"
#include "lib/paths/path_auth.hpp"
#include "services/files/file_kinds.hpp"
#include "services/settings/settings_file.hpp"

namespace tovrin {
namespace {

// The name becomes a single path component: a slash is refused, so it cannot leave the preview
// folder. Even ".." is harmless, since the suffix turns it into the plain file name "...html".
std::expected<std::string, AppError> preview_file_name(const std::string& name) {
  bool valid = !name.empty() && name.size() <= 96 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
  if (!valid) return std::unexpected(AppError::invalid_arg("预览名不合法: " + name));
  return name + ".html";
}

std::expected<std::string, AppError> preview_dir(const App& app) {
  auto base = config_file_path(app, kPreviewFolderName);
  if (!base) return base;
  std::error_code ec;
  // A folder that already exists is not an error here, so each call may repeat this.
  std::filesystem::create_directories(*base, ec);
  if (ec) return std::unexpected(app_error_from_io(ec));
  return base;
}

// The name is checked first, so an invalid one fails before any folder is created.
std::expected<std::string, AppError> preview_path(const App& app, const std::string& name) {
  auto file = preview_file_name(name);
  if (!file) return file;
  auto dir = preview_dir(app);
  if (!dir) return dir;
  return join_path(*dir, *file);
}

std::expected<Body, AppError> prepare_probe(App& app, const Args& args) {
  std::string path = args.string("path");
  if (auto ok = ensure_allowed(app.state.allowed_roots, path); !ok) return std::unexpected(ok.error());
  return [path]() -> CmdResult {
    auto kind = preview_kind(path);
    // Null tells the page that the path has no preview kind; it is an answer, not an error.
    return kind ? Json(*kind) : Json(nullptr);
  };
}

std::expected<Body, AppError> prepare_write(App& app, const Args& args) {
  std::string name = args.string("name");
  std::string html = args.string("html");
  auto path = preview_path(app, name);
  if (!path) return std::unexpected(path.error());
  return [path = *path, html = std::move(html)]() -> CmdResult {
    // Through the atomic writer: a hard link or special file planted here is never written through.
    if (auto written = write_atomic(path, html); !written) return std::unexpected(written.error());
    return Json(path);
  };
}

// Building the path also creates the preview folder if needed, so a delete can fail on that even
// though a failed unlink is ignored.
std::expected<Body, AppError> prepare_delete(App& app, const Args& args) {
  std::string name = args.string("name");
  auto path = preview_path(app, name);
  if (!path) return std::unexpected(path.error());
  return [path = *path]() -> CmdResult {
    ::unlink(path.c_str());  // a missing or busy file is no error
    return Json(nullptr);
  };
}

CmdResult allow_asset_dir(App& app, const Args& args) {
  std::string dir = args.string("dir");
  struct stat st{};
  // Links are resolved before the folder is checked and allowed, so both grants below name the
  // real folder and not a link that could later point elsewhere.
  std::optional<std::string> canonical = canonicalize(dir);
  if (!canonical || stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected(AppError::not_found("目录不存在: " + dir));
  allow_root(app.state.allowed_roots, *canonical);
  // Both grants are needed: `allowed_roots` is what ensure_allowed consults for commands, while
  // the shell keeps its own asset scope.
  app.shell.allow_asset_scope(*canonical);
  return Json(nullptr);
}

}  // namespace

std::vector<CommandEntry> preview_commands() {
  return {
      {"probe_preview_kind", OnPool{"探测线程异常: ", prepare_probe}},
      {"write_preview_doc", OnPool{"预览写盘线程异常: ", prepare_write}},
      {"delete_preview_doc", OnPool{"预览删除线程异常: ", prepare_delete}},
      {"allow_asset_dir", OnTask{allow_asset_dir}},
  };
}

}  // namespace tovrin
