/*
 * Converts the preferences between AppSettings and JSON, driven by one table that pairs each key
 * with a pointer to its member. Reading starts from the defaults and overwrites the fields that
 * are present; the type of the member selects the reading or writing rule. Inside the readers a
 * wrong value is thrown as std::invalid_argument, and settings_from_value turns it into an error
 * text, so one bad field rejects the whole document. Correcting values that have the right type
 * but an unsupported content is a separate step, normalize_settings, which neither reading nor
 * writing calls.
 */
#include "services/settings/app_settings.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>
#include <variant>

#include "lib/core/args.hpp"
#include "lib/json/strict_json.hpp"

namespace tovrin {
namespace {

using FieldPtr = std::variant<std::string AppSettings::*, bool AppSettings::*, std::uint32_t AppSettings::*,
                              double AppSettings::*, std::optional<std::string> AppSettings::*,
                              std::vector<std::string> AppSettings::*, std::vector<RecentFile> AppSettings::*>;

// One setting: its JSON key and the member it lives in. The variant's active alternative carries
// the member's type.
struct Field {
  const char* key;
  FieldPtr member;
};

// The key is the member's own name, so renaming a member also renames its key in stored files.
#define TV_FIELD(name) Field{#name, &AppSettings::name}
// The order matters: the array form of the settings is read by position, so an entry inserted in
// the middle shifts the meaning of the ones after it.
const Field kFields[] = {
    TV_FIELD(theme),          TV_FIELD(themeMode),        TV_FIELD(themePaletteLight), TV_FIELD(themePaletteDark),
    TV_FIELD(fontSize),       TV_FIELD(fontFamily),       TV_FIELD(editorMode),        TV_FIELD(autoSave),
    TV_FIELD(autoSaveDelayMs), TV_FIELD(lastWorkspace),   TV_FIELD(recentWorkspaces),  TV_FIELD(recentFiles),
    TV_FIELD(language),       TV_FIELD(previewTheme),     TV_FIELD(readLayout),        TV_FIELD(modeBarPosition),
    TV_FIELD(scrollSync),     TV_FIELD(wordWrap),         TV_FIELD(codeLineWrap),      TV_FIELD(showToolbar),
    TV_FIELD(focusMode),      TV_FIELD(showLineNumbers),  TV_FIELD(siblingNav),        TV_FIELD(dialogCloseOnMask),
    TV_FIELD(outlineStyle),   TV_FIELD(editorEngine),     TV_FIELD(welcomeLayout),     TV_FIELD(wordFontZh),
    TV_FIELD(wordFontEn),     TV_FIELD(wordFontSize),     TV_FIELD(wordExportEngine),  TV_FIELD(wordImportFidelity),
    TV_FIELD(exportPadding),  TV_FIELD(previewBarMode),   TV_FIELD(previewBarX),       TV_FIELD(previewBarBottom),
    TV_FIELD(backTopEnabled), TV_FIELD(backTopMode),      TV_FIELD(fileTreeShowSize),  TV_FIELD(fileTreeShowMtime),
    TV_FIELD(fileTreeSort),   TV_FIELD(fileTreeRememberWidth), TV_FIELD(fileTreeWidth), TV_FIELD(welcomeRailWidth),
    TV_FIELD(petEnabled),     TV_FIELD(petTipsLevel),     TV_FIELD(petTipsSeen),
};
#undef TV_FIELD
// Guards against an entry lost or added by accident. A new setting needs a member, an entry here
// and a higher count.
static_assert(std::size(kFields) == 47);

[[noreturn]] void invalid_type(const Json& v, std::string_view expected) {
  throw std::invalid_argument(fmt::format("invalid type: {}, expected {}", describe_json(v), expected));
}

double read_f64(const Json& v) {
  // Integers are accepted too: 13 is read as 13.0.
  if (!v.is_number()) invalid_type(v, "f64");
  return v.get<double>();
}

std::int64_t read_i64(const Json& v) {
  // Signed and unsigned integers are stored apart in the JSON value, and is_number_integer is true
  // for both, so the unsigned case has to be excluded here.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    // A larger number would turn negative in the cast, so it is refused. A fraction such as 5.0 is
    // no integer and ends in invalid_type below.
    if (n > static_cast<std::uint64_t>(INT64_MAX))
      throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected i64", n));
    return static_cast<std::int64_t>(n);
  }
  invalid_type(v, "i64");
}

std::vector<std::string> read_string_list(const Json& v) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::vector<std::string> out;
  for (const Json& item : v) out.push_back(json_string(item));
  return out;
}

// Accepts two forms: an object with "path" and "openedAtMs", or an array of exactly these two in
// that order, such as ["/a.md", 5].
RecentFile read_recent_file(const Json& v) {
  if (v.is_array()) {
    if (v.size() < 2) throw std::invalid_argument(fmt::format("invalid length {}, expected struct RecentFile with 2 elements", v.size()));
    if (v.size() > 2) throw std::invalid_argument("trailing elements in struct RecentFile");
    return {json_string(v[0]), read_i64(v[1])};
  }
  if (!v.is_object()) invalid_type(v, "struct RecentFile");
  return {json_string(json_field(v, "path", "RecentFile")), read_i64(json_field(v, "openedAtMs", "RecentFile"))};
}

std::vector<RecentFile> read_recent_files(const Json& v) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::vector<RecentFile> out;
  for (const Json& item : v) out.push_back(read_recent_file(item));
  return out;
}

void read_field(AppSettings& s, const Field& f, const Json& v) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(s.*member)>;
        // The branches are chosen at compile time from the member's type. The last one takes the
        // remaining type, the list of recent files, so a new type in FieldPtr needs its own branch
        // before it. Null clears an optional string.
        if constexpr (std::is_same_v<T, std::string>) s.*member = json_string(v);
        else if constexpr (std::is_same_v<T, bool>) s.*member = json_bool(v);
        else if constexpr (std::is_same_v<T, std::uint32_t>) s.*member = static_cast<std::uint32_t>(json_unsigned(v, UINT32_MAX, "u32"));
        else if constexpr (std::is_same_v<T, double>) s.*member = read_f64(v);
        else if constexpr (std::is_same_v<T, std::optional<std::string>>) s.*member = v.is_null() ? std::nullopt : std::optional(json_string(v));
        else if constexpr (std::is_same_v<T, std::vector<std::string>>) s.*member = read_string_list(v);
        else s.*member = read_recent_files(v);
      },
      f.member);
}

Json write_field(const AppSettings& s, const Field& f) {
  return std::visit(
      [&](auto member) -> Json {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        const T& value = s.*member;
        // JSON has no notation for NaN or infinity, so such a value becomes null.
        if constexpr (std::is_same_v<T, double>) return std::isfinite(value) ? Json(value) : Json(nullptr);
        else if constexpr (std::is_same_v<T, std::optional<std::string>>) return value ? Json(*value) : Json(nullptr);
        else if constexpr (std::is_same_v<T, std::vector<RecentFile>>) {
          Json arr = Json::array();
          for (const auto& r : value) {
            Json o = Json::object();
            o["path"] = r.path;
            o["openedAtMs"] = r.openedAtMs;
            arr.push_back(std::move(o));
          }
          return arr;
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) return value.empty() ? Json::array() : Json(value);
        else return Json(value);
      },
      f.member);
}

}  // namespace

AppSettings default_settings() { return AppSettings{}; }

// Takes an object or an array. Keys that are not in the table are ignored, and absent keys keep
// their defaults.
std::expected<AppSettings, std::string> settings_from_value(const Json& value) {
  AppSettings s;
  try {
    if (value.is_array()) {
      // An array may be shorter than the table: with 3 elements only the first three settings are
      // read and the others keep their defaults. A longer one is refused before any element is
      // read.
      if (value.size() > std::size(kFields)) return std::unexpected("trailing elements in struct AppSettings");
      for (size_t i = 0; i < value.size(); ++i) read_field(s, kFields[i], value[i]);
      return s;
    }
    if (!value.is_object()) invalid_type(value, "struct AppSettings");
    for (const Field& f : kFields) {
      auto it = value.find(f.key);
      if (it != value.end()) read_field(s, f, *it);
    }
    return s;
  } catch (const std::invalid_argument& e) {
    return std::unexpected(e.what());
  }
}

std::expected<AppSettings, std::string> settings_from_text(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  return settings_from_value(*parsed);
}

Json settings_to_json(const AppSettings& s) {
  Json out = Json::object();
  for (const Field& f : kFields) out[f.key] = write_field(s, f);
  return out;
}

std::string settings_to_file_text(const AppSettings& s) {
  // Characters beyond ASCII are written as they are, not as escapes. The strict handler throws
  // when a string is not valid UTF-8, so callers must be ready for an exception.
  return settings_to_json(s).dump(2, ' ', false, Json::error_handler_t::strict);
}

AppSettings normalize_settings(AppSettings s) {
  // Compares exactly: "Markdown" or an empty string is not in the list and becomes the fallback.
  // Each fallback below equals the member's default in AppSettings; keep the two in step.
  auto keep_choice = [](std::string& v, std::initializer_list<std::string_view> allowed, const char* fallback) {
    if (std::find(allowed.begin(), allowed.end(), v) == allowed.end()) v = fallback;
  };
  keep_choice(s.editorEngine, {"markdown", "wangeditor"}, "markdown");
  keep_choice(s.wordExportEngine, {"builtin", "community"}, "builtin");
  keep_choice(s.wordImportFidelity, {"semantic", "fidelity"}, "semantic");
  keep_choice(s.welcomeLayout, {"classic", "auto", "desk"}, "auto");
  keep_choice(s.previewBarMode, {"hidden", "shown", "auto"}, "auto");
  // Unsigned, so only the upper end needs a bound: 55 becomes 40.
  s.exportPadding = std::min<std::uint32_t>(s.exportPadding, 40);
  // A NaN stays as it is (it is written as null); only finite values outside the range move.
  if (s.previewBarX < 0.0) s.previewBarX = 0.0;
  // Together with the line above this holds the value in 0 to 1: 1.7 becomes 1.0. A comparison
  // with NaN is false, which is why it passes through.
  if (s.previewBarX > 1.0) s.previewBarX = 1.0;
  // Kept in 4 to 2000: 1.5 becomes 4.0 and 5000 becomes 2000.0.
  if (s.previewBarBottom < 4.0) s.previewBarBottom = 4.0;
  if (s.previewBarBottom > 2000.0) s.previewBarBottom = 2000.0;
  return s;
}

}  // namespace tovrin
