/*
 * Finds the application's files in the configuration folder and reads them as bounded UTF-8 text.
 * load_settings goes from path to text to parsed settings and separates three outcomes: a missing
 * file gives the defaults, an unusable one a warning and the defaults, and a failed read an error.
 * Start-up takes a few fields from that result.
 */
#include "services/settings/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>

#include "lib/paths/path_text.hpp"
#include "lib/disk/regular_file.hpp"
#include "lib/text/utf8.hpp"

namespace tovrin {

std::expected<std::string, AppError> config_file_path(const App& app, const std::string& file_name) {
  std::optional<std::string> dir = app.config_dir();
  if (!dir) return std::unexpected(AppError::internal("无法定位配置目录: the user configuration folder is unknown"));
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  // A folder that already exists is not an error.
  if (ec) return std::unexpected(app_error_from_io(ec));
  return join_path(*dir, file_name);
}

std::expected<ConfigText, AppError> read_config_text(const std::string& path, std::size_t limit) {
  auto bytes = read_regular_file(path, limit);
  if (!bytes) {
    switch (bytes.error().kind) {
      case ReadFailure::Io:
        // Both members stay empty, and that pair is how load_settings tells a missing file from a
        // refused one.
        if (bytes.error().err == ENOENT) return ConfigText{};
        return std::unexpected(app_error_from_io(bytes.error().err));
      case ReadFailure::TooLarge:
        return ConfigText{std::nullopt, fmt::format("the file is larger than {} bytes", limit)};
      case ReadFailure::NotRegular: return ConfigText{std::nullopt, "not a regular file"};
    }
  }
  if (!is_valid_utf8(*bytes)) return std::unexpected(AppError::io("stream did not contain valid UTF-8"));
  return ConfigText{std::move(*bytes), {}};
}

std::expected<AppSettings, AppError> load_settings(const App& app) {
  auto path = config_file_path(app, "settings.json");
  if (!path) return std::unexpected(path.error());
  auto file = read_config_text(*path);
  if (!file) return std::unexpected(file.error());
  if (!file->text && file->refused.empty()) return default_settings();
  // A refusal takes the same path as a parse error, so both end in the warning below.
  auto settings = file->text ? settings_from_text(*file->text) : std::unexpected(file->refused);
  if (!settings) {
    std::fputs(fmt::format("[tovrin][warn] settings.json 解析失败，使用默认值: {}\n", settings.error()).c_str(), stderr);
    return default_settings();
  }
  // The values are handed on as stored; normalize_settings is not applied here.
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
