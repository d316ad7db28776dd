/*
 * Runs the event builder over a whole text and returns either its tree or its first error message.
 */
#include "lib/json/strict_json.hpp"

#include "lib/json/json_builder.hpp"

namespace tovrin {
namespace {

constexpr std::size_t kMaxDepth = 128;

}  // namespace

std::expected<Json, std::string> parse_strict_json(std::string_view text) {
  // Checked here because nlohmann's reader skips a leading byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value at line 1 column 1 (byte-order mark)");
  JsonBuilder builder(kMaxDepth);
  bool ok = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.root);
}

}  // namespace tovrin
