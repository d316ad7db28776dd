/*
 * Reads and writes the application settings, kept as settings.json in the configuration folder. A
 * set request is decoded while it is prepared, so a malformed value fails before the body runs;
 * the body then normalizes, serializes and writes.
 */
#include "commands/settings_cmd.hpp"

#include <fmt/format.h>

#include "lib/disk/atomic_write.hpp"
#include "services/settings/settings_file.hpp"

namespace tovrin {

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
    // The parser returns its error as a value; it is thrown here because the decoder must return
    // plain settings.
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
      // Serialization comes before the write, so a failure here leaves the existing file as it
      // was.
      return std::unexpected(AppError::internal(fmt::format("设置序列化失败: {}", e.what())));
    }
    auto written = write_atomic(*path, text);
    if (!written) return std::unexpected(written.error());
    return Json(nullptr);
  };
}

std::vector<CommandEntry> settings_commands() {
  return {
      {"get_settings", OnPool{"IO 线程异常: ", prepare_get}},
      {"set_settings", OnPool{"IO 线程异常: ", prepare_set}},
  };
}

}  // namespace tovrin
