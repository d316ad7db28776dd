#pragma once
// The user's preferences as stored in settings.json, with their defaults and reading rules.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/json.hpp"

namespace tovrin {

struct RecentFile {
  std::string path;
  std::int64_t openedAtMs = 0;
  bool operator==(const RecentFile&) const = default;
};

// Fields in their declaration order, which is also the order written to JSON.
struct AppSettings {
  std::string theme = "light";
  std::string themeMode = "";
  std::string themePaletteLight = "paper";
  std::string themePaletteDark = "graphite";
  double fontSize = 13.0;
  std::string fontFamily = "";
  std::string editorMode = "split";
  bool autoSave = false;
  std::uint32_t autoSaveDelayMs = 800;
  std::optional<std::string> lastWorkspace;
  std::vector<std::string> recentWorkspaces;
  std::vector<RecentFile> recentFiles;
  std::string language = "zh-CN";
  std::string previewTheme = "default";
  std::string readLayout = "medium";
  std::string modeBarPosition = "center";
  bool scrollSync = true;
  bool wordWrap = true;
  bool codeLineWrap = false;
  bool showToolbar = true;
  bool focusMode = false;
  bool showLineNumbers = false;
  bool siblingNav = true;
  bool dialogCloseOnMask = false;
  std::string outlineStyle = "fresh";
  std::string editorEngine = "markdown";
  std::string welcomeLayout = "auto";
  std::string wordFontZh = "等线";
  std::string wordFontEn = "Calibri";
  std::uint32_t wordFontSize = 11;
  std::string wordExportEngine = "builtin";
  std::string wordImportFidelity = "semantic";
  std::uint32_t exportPadding = 2;
  std::string previewBarMode = "auto";
  double previewBarX = 0.5;
  double previewBarBottom = 8.0;
  bool backTopEnabled = true;
  std::string backTopMode = "auto";
  bool fileTreeShowSize = false;
  bool fileTreeShowMtime = false;
  std::string fileTreeSort = "name-asc";
  bool fileTreeRememberWidth = true;
  double fileTreeWidth = 260.0;
  double welcomeRailWidth = 208.0;
  bool petEnabled = true;
  std::string petTipsLevel = "normal";
  std::vector<std::string> petTipsSeen;
};

AppSettings default_settings();

// Reading rules shared by the file and the set_settings argument. Errors are the reader's text.
std::expected<AppSettings, std::string> settings_from_value(const Json& value);
std::expected<AppSettings, std::string> settings_from_text(std::string_view text);

Json settings_to_json(const AppSettings& s);
// Pretty-printed, two-space indent, no final line break.
std::string settings_to_file_text(const AppSettings& s);

// Write-time corrections of a few choice fields and ranges.
AppSettings normalize_settings(AppSettings s);

}  // namespace tovrin
