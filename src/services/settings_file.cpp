/*
 * Finds, reads and parses settings.json in the app's configuration folder, and cuts the result
 * down to what startup needs. A missing file or one that does not parse gives the defaults, while
 * a folder, read or UTF-8 failure goes back as an AppError. load_startup_settings turns such an
 * error into no value.
 */
#include "services/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "lib/utf8.hpp"

namespace tovrin {

std::expected<std::string, AppError> config_file_path(const App& app, const std::string& file_name) {
  std::optional<std::string> dir = app.config_dir();
  if (!dir) return std::unexpected(AppError::internal("无法定位配置目录: the user configuration folder is unknown"));
  std::error_code ec;
  // An existing folder is no error here. The folder is created even when the caller only wants to
  // read.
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
  // Any stat failure counts as a file not yet written, so a first run gets the defaults and not
  // the I/O error read_config_text would give.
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

// A settings file that cannot be read counts as no settings (the loader has already warned
// about one that does not parse and answered the defaults).
std::optional<StartupSettings> load_startup_settings(const App& app) {
  auto settings = load_settings(app);
  if (!settings) return std::nullopt;
  StartupSettings out{settings->theme, settings->lastWorkspace, {}};
  for (const auto& recent : settings->recentFiles) out.recent_file_paths.push_back(recent.path);
  return out;
}

}  // namespace tovrin
