#include "commands/system_fonts.hpp"

#include <algorithm>

#include "platform/fonts.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

// Trimmed, without empty names, sorted by their UTF-8 bytes (std::string compares its chars as
// unsigned) and without duplicates.
std::vector<std::string> tidy_family_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    std::string_view trimmed = trim_white_space(name);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::expected<Body, AppError> prepare_list(App&, const Args&) {
  return []() -> CmdResult {
    auto faces = platform::font_face_families();
    // The page gets the failure as a bare text; the kind only matters for the object form.
    if (!faces) return std::unexpected(AppError::internal(faces.error()));
    Json out = Json::array();
    for (auto& name : tidy_family_names(*faces)) out.push_back(std::move(name));
    return out;
  };
}

}  // namespace

std::vector<CommandEntry> system_fonts_commands() {
  // No area text: a dead worker answers its description alone.
  return {{"list_system_fonts", OnPool{"", prepare_list}, ErrorReply::BareText}};
}

}  // namespace tovrin
