/*
 * Joins and splits bridge messages whose long strings travel apart from the JSON text. On the way
 * in, the names listed in the request are paired by position with the strings, which enter the
 * arguments as text or as decoded bytes. On the way out, long strings are moved out of a
 * successful answer and their names are listed in the same order.
 */
#include "lib/json/bridge_message.hpp"

#include <fmt/format.h>
#include <glib.h>
#include <simdjson.h>

#include <algorithm>
#include <optional>

#include "lib/json/json_text.hpp"

namespace tovrin {

namespace {

// Base64 text as bytes, through GLib's decoder, which skips what is not of its alphabet: a
// length that does not match the text's is how such a text shows.
std::optional<Json> base64_bytes(const std::string& text) {
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  if (text.size() % 4 != 0) return std::nullopt;
  // GLib asks for up to three bytes of room beyond the decoded size: 8 characters get a buffer of
  // 9 bytes.
  Json::binary_t bytes(std::vector<std::uint8_t>(text.size() / 4 * 3 + 3));
  gint state = 0;
  guint save = 0;
  gsize n = g_base64_decode_step(text.data(), text.size(), bytes.data(), &state, &save);
  // Eight characters ending in one "=" must give 5 bytes; a skipped character leaves fewer, and
  // the text is refused.
  if (n != text.size() / 4 * 3 - padding) return std::nullopt;
  bytes.resize(n);
  return Json::binary(std::move(bytes));
}

}  // namespace

std::expected<Json, std::string> attach_strings(Json request, std::vector<std::string> strings) {
  auto names_at = request.is_object() ? request.find("detached") : request.end();
  if (!request.is_object() || names_at == request.end()) {
    if (!strings.empty()) return std::unexpected("strings were sent beside a request that names none");
    if (request.is_object() && request.contains("bytes")) return std::unexpected("\"bytes\" names no string sent beside the request");
    return request;
  }
  Json names = std::move(*names_at);
  // The list is moved out before this, because erasing ends the life of the member and its
  // iterator.
  request.erase(names_at);
  Json byte_names = Json::array();
  if (auto bytes_at = request.find("bytes"); bytes_at != request.end()) {
    byte_names = std::move(*bytes_at);
    request.erase(bytes_at);
    if (!byte_names.is_array()) return std::unexpected("\"bytes\" is not a list of argument names");
  }
  if (!names.is_array()) return std::unexpected("\"detached\" is not a list of argument names");
  for (const Json& name : byte_names)
    if (std::find(names.begin(), names.end(), name) == names.end())
      return std::unexpected("\"bytes\" names an argument not sent beside the request");
  if (names.size() != strings.size())
    return std::unexpected(fmt::format("{} names for {} strings sent beside the request", names.size(), strings.size()));
  // A missing "args" is added here as null, which the next line turns into an object.
  Json& args = request["args"];
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) return std::unexpected("strings were sent beside arguments that are not an object");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].is_string()) return std::unexpected("\"detached\" is not a list of argument names");
    const auto& name = names[i].get_ref<const std::string&>();
    // This also catches a name listed twice in "detached", as its first string is already in the
    // arguments by then.
    if (args.contains(name)) return std::unexpected(fmt::format("argument \"{}\" is given twice", name));
    if (std::find(byte_names.begin(), byte_names.end(), names[i]) == byte_names.end()) {
      args[name] = std::move(strings[i]);
      continue;
    }
    auto bytes = base64_bytes(strings[i]);
    if (!bytes) return std::unexpected(fmt::format("the bytes of argument \"{}\" are not Base64", name));
    args[name] = std::move(*bytes);
    strings[i] = {};
  }
  return request;
}

namespace {

// A string that goes beside the text. One that is not valid UTF-8 stays in the text, where its
// bad bytes are replaced as in every other answer.
bool goes_beside(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  // The length is tested first, so short strings skip the UTF-8 scan; 65536 bytes can go beside,
  // 65535 stay in the text.
  return s.size() >= kDetachedStringMin && simdjson::validate_utf8(s.data(), s.size());
}

}  // namespace

ReplyParts reply_parts(bool ok, Json value) {
  ReplyParts parts;
  Json names = Json::array();
  if (ok && goes_beside(value)) {
    parts.strings.push_back(std::move(value.get_ref<std::string&>()));
    names.push_back("");
    // The envelope keeps its "value" member, written as null.
    value = nullptr;
  } else if (ok && value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (!goes_beside(member)) continue;
      parts.strings.push_back(std::move(member.get_ref<std::string&>()));
      names.push_back(key);
    }
    // Members are erased only after the loop, since removing them during the walk would invalidate
    // its iterator; the names are copies and outlive the members.
    for (const auto& name : names) value.erase(name.get_ref<const std::string&>());
  }
  parts.text = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  append_json_text(parts.text, value);
  if (!names.empty()) {
    parts.text += R"(,"detached":)";
    append_json_text(parts.text, names);
  }
  parts.text += '}';
  return parts;
}

}  // namespace tovrin
