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

// A command answering the tidied family names of the faces `faces` lists.
template <auto faces>
std::expected<Body, AppError> prepare_names(App&, const Args&) {
  return []() -> CmdResult {
    auto listed = faces();
    // The page gets the failure as a bare text; the kind only matters for the object form.
    if (!listed) return std::unexpected(AppError::internal(listed.error()));
    Json out = Json::array();
    for (auto& name : tidy_family_names(*listed)) out.push_back(std::move(name));
    return out;
  };
}

}  // namespace

std::vector<CommandEntry> system_fonts_commands() {
  // No area text: a dead worker answers its description alone. The second list names the
  // families the font picker draws in the interface font (a symbol font cannot show its name).
  return {
      {"list_system_fonts", OnPool{"", prepare_names<platform::font_face_families>}, ErrorReply::BareText},
      {"list_symbol_fonts", OnPool{"", prepare_names<platform::font_faces_missing_own_name>}, ErrorReply::BareText},
  };
}

}  // namespace tovrin
