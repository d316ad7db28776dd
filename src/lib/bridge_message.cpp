/*
 * Carries long strings beside the JSON text instead of inside it, in both directions.
 * attach_strings puts the strings sent with a request back into its arguments, pairing them by
 * position with the names in "detached"; reply_parts takes long strings out of a successful answer
 * and lists their keys under the same name.
 */
#include "lib/bridge_message.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include "lib/json_text.hpp"

namespace tovrin {

std::expected<Json, std::string> attach_strings(Json request, std::vector<std::string> strings) {
  auto names_at = request.is_object() ? request.find("detached") : request.end();
  if (!request.is_object() || names_at == request.end()) {
    if (!strings.empty()) return std::unexpected("strings were sent beside a request that names none");
    return request;
  }
  // Moved out before the erase, which destroys the element; the command then sees a request
  // without "detached".
  Json names = std::move(*names_at);
  request.erase(names_at);
  if (!names.is_array()) return std::unexpected("\"detached\" is not a list of argument names");
  if (names.size() != strings.size())
    return std::unexpected(fmt::format("{} names for {} strings sent beside the request", names.size(), strings.size()));
  // Indexing creates a null "args" when the request has none, and the next line turns it into an
  // object.
  Json& args = request["args"];
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) return std::unexpected("strings were sent beside arguments that are not an object");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].is_string()) return std::unexpected("\"detached\" is not a list of argument names");
    const auto& name = names[i].get_ref<const std::string&>();
    if (args.contains(name)) return std::unexpected(fmt::format("argument \"{}\" is given twice", name));
    args[name] = std::move(strings[i]);
  }
  return request;
}

namespace {

// A string that goes beside the text. One that is not valid UTF-8 stays in the text, where its
// bad bytes are replaced as in every other answer.
bool goes_beside(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() >= kDetachedStringMin && simdjson::validate_utf8(s.data(), s.size());
}

}  // namespace

ReplyParts reply_parts(bool ok, Json value) {
  ReplyParts parts;
  Json names = Json::array();
  // An empty name stands for the whole value, which is then sent as null.
  if (ok && goes_beside(value)) {
    parts.strings.push_back(std::move(value.get_ref<std::string&>()));
    names.push_back("");
    value = nullptr;
  } else if (ok && value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (!goes_beside(member)) continue;
      parts.strings.push_back(std::move(member.get_ref<std::string&>()));
      names.push_back(key);
    }
    // Erasing inside the loop above would invalidate its iterator. With a long "text",
    // {"n":1,"text":...} leaves {"n":1} as the value and ["text"] as "detached".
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
