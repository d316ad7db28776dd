#pragma once
// The application's own files in the configuration folder (settings.json, session.json):
// where they live and how they are read.
#include <expected>
#include <optional>
#include <string>

#include "lib/core/app.hpp"
#include "lib/startup/startup.hpp"
#include "lib/disk/regular_file.hpp"
#include "services/settings/app_settings.hpp"

namespace tovrin {

// The configuration folder, created with its parents, joined with `file_name`.
std::expected<std::string, AppError> config_file_path(const App& app, const std::string& file_name);

// One of the application's own files as text, read only when it is a regular file of at most
// `limit` bytes. `text` is none when the file is missing or refused; `refused` then says why a special
// file or one beyond the limit was not read (the caller treats it as unparsable).
struct ConfigText {
  std::optional<std::string> text;
  std::string refused;
};
// An error when the file cannot be read or is not valid UTF-8.
std::expected<ConfigText, AppError> read_config_text(const std::string& path, std::size_t limit = kOwnDocumentLimit);

// Defaults when the file is missing; defaults after a warning line when it does not parse;
// an error when it cannot be read (invalid UTF-8 included).
std::expected<AppSettings, AppError> load_settings(const App& app);

// The settings as start-up sees them; none when they cannot be read.
std::optional<StartupSettings> load_startup_settings(const App& app);

}  // namespace tovrin
