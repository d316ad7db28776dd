#include "commands/settings_cmd.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "lib/atomic_write.hpp"
#include "lib/utf8.hpp"

namespace tovrin {

std::expected<std::string, AppError> config_file_path(const App& app, const std::string& file_name) {
  std::optional<std::string> dir = app.config_dir();
  if (!dir) return std::unexpected(AppError::internal("无法定位配置目录: the user configuration folder is unknown"));
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return std::unexpected(app_error_from_io(ec));
  return *dir + "/" + file_name;
}

std::expected<std::string, AppError> read_config_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(app_error_from_io(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::unexpected(app_error_from_io(errno));
  std::string text = ss.str();
  if (!is_valid_utf8(text)) return std::unexpected(AppError::io("stream did not contain valid UTF-8"));
  return text;
}

std::expected<AppSettings, AppError> load_settings(const App& app) {
  auto path = config_file_path(app, "settings.json");
  if (!path) return std::unexpected(path.error());
  struct stat st{};
  if (stat(path->c_str(), &st) != 0) return default_settings();
  auto text = read_config_text(*path);
  if (!text) return std::unexpected(text.error());
  auto settings = settings_from_text(*text);
  if (!settings) {
    std::fputs(fmt::format("[tovrin][warn] settings.json 解析失败，使用默认值: {}\n", settings.error()).c_str(), stderr);
    return default_settings();
  }
  return *settings;
}

static std::expected<Body, AppError> prepare_get(App& app, const Args&) {
  return [&app]() -> CmdResult {
    auto settings = load_settings(app);
    if (!settings) return std::unexpected(settings.error());
    return settings_to_json(*settings);
  };
}

static std::expected<Body, AppError> prepare_set(App& app, const Args& args) {
  AppSettings incoming = args.decode("settings", [](const Json& v) {
    auto s = settings_from_value(v);
    if (!s) throw std::invalid_argument(s.error());
    return *s;
  });
  return [&app, incoming = std::move(incoming)]() -> CmdResult {
    auto path = config_file_path(app, "settings.json");
    if (!path) return std::unexpected(path.error());
    std::string text;
    try {
      text = settings_to_file_text(normalize_settings(incoming));
    } catch (const std::exception& e) {
      return std::unexpected(AppError::internal(fmt::format("设置序列化失败: {}", e.what())));
    }
    auto written = write_atomic(*path, text);
    if (!written) return std::unexpected(written.error());
    return Json(nullptr);
  };
}

void register_settings_commands(CommandTable& table) {
  table.add({.name = "get_settings", .runs = Runs::Pool, .area = "IO 线程异常: ", .prepare = prepare_get});
  table.add({.name = "set_settings", .runs = Runs::Pool, .area = "IO 线程异常: ", .prepare = prepare_set});
}

}  // namespace tovrin
