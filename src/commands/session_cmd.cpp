#include "commands/session_cmd.hpp"

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "services/settings/settings_file.hpp"
#include "lib/disk/atomic_write.hpp"
#include "lib/json/json_text.hpp"
#include "lib/disk/regular_file.hpp"
#include "lib/json/strict_json.hpp"

namespace tovrin {
namespace {

constexpr const char* kIoArea = "IO 线程异常: ";
constexpr const char* kFileName = "session.json";

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

CmdResult read_session(const App& app) {
  auto path = config_file_path(app, kFileName);
  if (!path) return std::unexpected(path.error());
  auto file = read_config_text(*path, kSessionFileLimit);
  if (!file) return std::unexpected(file.error());
  if (!file->text && file->refused.empty()) return Json(nullptr);
  auto value = file->text ? parse_strict_json(*file->text) : std::unexpected(file->refused);
  if (!value) {
    std::fputs(fmt::format("[tovrin][warn] session.json 解析失败，忽略本次会话恢复: {}\n", value.error()).c_str(), stderr);
    return Json(nullptr);
  }
  return std::move(*value);
}

CmdResult remove_session(const App& app) {
  auto path = config_file_path(app, kFileName);
  if (!path) return std::unexpected(path.error());
  if (!exists(*path)) return Json(nullptr);
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) return std::unexpected(app_error_from_io(errno));
  return Json(nullptr);
}

CmdResult write_session(const App& app, const Json& snapshot) {
  auto path = config_file_path(app, kFileName);
  if (!path) return std::unexpected(path.error());
  std::string text;
  try {
    text = json_text(snapshot);
  } catch (const std::exception& e) {
    return std::unexpected(AppError::internal(fmt::format("会话快照序列化失败: {}", e.what())));
  }
  // The snapshot holds unsaved drafts: readable by the user alone, like the log.
  auto written = write_atomic(*path, text, {.mode = 0600});
  if (!written) return std::unexpected(written.error());
  return Json(nullptr);
}

std::expected<Body, AppError> prepare_get(App& app, const Args&) {
  return [&app]() { return read_session(app); };
}

// The page sends each tab's texts as top-level arguments of their own (the bridge carries long
// strings beside the request instead of escaping them into its JSON); a tab names them in
// `contentArg` and `savedContentArg`. Puts each text back in its tab as `content` /
// `savedContent`, where session.json keeps it. A named argument that is missing is a bad call.
Json with_tab_texts(Json snapshot, const Args& args) {
  if (!snapshot.is_object()) return snapshot;
  auto tabs = snapshot.find("tabs");
  if (tabs == snapshot.end() || !tabs->is_array()) return snapshot;
  for (Json& tab : *tabs) {
    if (!tab.is_object()) continue;
    for (auto [ref, field] : {std::pair{"contentArg", "content"}, std::pair{"savedContentArg", "savedContent"}}) {
      auto it = tab.find(ref);
      if (it == tab.end()) continue;
      if (!it->is_string()) throw ArgError("snapshot", fmt::format("`{}` must name an argument", ref));
      std::string text = args.string(it->get<std::string>());
      tab.erase(it);
      tab[field] = std::move(text);
    }
  }
  return snapshot;
}

std::expected<Body, AppError> prepare_set(App& app, const Args& args) {
  return [&app, snapshot = with_tab_texts(args.opt_any("snapshot"), args)]() {
    return snapshot.is_null() ? remove_session(app) : write_session(app, snapshot);
  };
}

}  // namespace

std::vector<CommandEntry> session_commands() {
  return {
      {"get_session", OnPool{kIoArea, prepare_get}},
      {"set_session", OnPool{kIoArea, prepare_set}},
  };
}

}  // namespace tovrin
