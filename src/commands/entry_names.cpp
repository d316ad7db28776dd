/*
 * Checks a proposed name rule by rule and stops at the first one broken; the blank check must stay
 * first, since it guarantees the last character that back() reads.
 */
#include "commands/entry_names.hpp"

#include <array>
#include <fmt/format.h>

#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

constexpr std::array<std::string_view, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// The length is given because the list ends in U+0000, where a view made from the bare literal
// would stop.
constexpr std::string_view kRefusedChars{"\\/:*?\"<>|\0", 10};

// Folds only a, so b must already be upper case.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

std::expected<void, AppError> validate_entry_name(std::string_view name) {
  if (trim_white_space(name).empty()) return std::unexpected(AppError::invalid_arg("名称不能为空"));
  if (name.find_first_of(kRefusedChars) != std::string_view::npos)
    return std::unexpected(AppError::invalid_arg(fmt::format("名称含非法字符: {}", name)));
  if (name.back() == ' ' || name.back() == '.')
    return std::unexpected(AppError::invalid_arg(fmt::format("名称不能以点或空格结尾: {}", name)));
  // Without a full stop the stem is the whole name: nul.tar.gz gives nul and is refused, console
  // passes.
  std::string_view stem = name.substr(0, name.find('.'));
  for (std::string_view reserved : kReservedNames)
    if (equals_ascii_nocase(stem, reserved))
      return std::unexpected(AppError::invalid_arg(fmt::format("名称是 Windows 保留设备名，禁止使用: {}", name)));
  return {};
}

}  // namespace tovrin
