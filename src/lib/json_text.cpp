/*
 * Reads JSON text into a Json tree and writes such a tree back as compact text. Reading tries
 * simdjson first and copies its elements recursively; text it refuses goes to nlohmann's own
 * parser. Writing walks the tree and appends to one buffer, handling strings, arrays and objects
 * here and leaving the other scalars to nlohmann's dump. Binary values with a private subtype
 * carry finished JSON, which is copied through unchanged.
 */
#include "lib/json_text.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace tovrin {
namespace {

namespace dom = simdjson::dom;

// Objects up to this many keys are checked for a repeated key by a plain scan.
constexpr std::size_t kLinearKeyCheck = 16;

// Thrown from whatever depth from_element has reached, to abandon the half-built tree;
// parse_json_text catches it and returns a discarded value.
struct DuplicateKey {};

// Numbers take nlohmann's types: non-negative integers are unsigned.
Json from_element(dom::element e) {
  switch (e.type()) {
    case dom::element_type::ARRAY: {
      Json out = Json::array();
      for (dom::element child : dom::array(e)) out.push_back(from_element(child));
      return out;
    }
    case dom::element_type::OBJECT: {
      // Fields are appended to the object's list directly: assigning them by key would search
      // the list for every key. A key given twice is found with a set instead.
      dom::object object(e);
      Json out = Json::object();
      auto& fields = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
      const std::size_t count = object.size();
      fields.reserve(count);
      // The views point into the parser's document, so they hold only while the parser in
      // parse_json_text lives.
      std::unordered_set<std::string_view> seen;
      if (count > kLinearKeyCheck) seen.reserve(count);
      for (dom::key_value_pair field : object) {
        // An object of 16 keys compares each key with the fields so far; one of 17 uses the set.
        bool repeated = count > kLinearKeyCheck
                            ? !seen.insert(field.key).second
                            : std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field.key; });
        if (repeated) throw DuplicateKey{};
        fields.emplace_back(std::string(field.key), from_element(field.value));
      }
      return out;
    }
    case dom::element_type::INT64: {
      std::int64_t n = std::int64_t(e);
      // 5 arrives as INT64 and is stored as unsigned, while -5 stays signed; UINT64 covers only
      // values above the signed range.
      return n >= 0 ? Json(static_cast<std::uint64_t>(n)) : Json(n);
    }
    case dom::element_type::UINT64: return Json(std::uint64_t(e));
    case dom::element_type::DOUBLE: return Json(double(e));
    case dom::element_type::STRING: return Json(std::string(std::string_view(e)));
    case dom::element_type::BOOL: return Json(bool(e));
    case dom::element_type::NULL_VALUE: return Json(nullptr);
  }
  return Json(nullptr);
}

// Bytes that JSON strings must escape, with nlohmann's spelling of each.
constexpr std::array<const char*, 256> kEscapes = [] {
  std::array<const char*, 256> t{};
  constexpr const char* control[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int i = 0; i < 32; ++i) t[static_cast<std::size_t>(i)] = control[i];
  t['"'] = "\\\"";
  t['\\'] = "\\\\";
  return t;
}();

// The binary subtype that marks JSON text written beforehand.
constexpr std::uint64_t kRawJsonSubtype = 0x7a;

// Copies unescaped runs in one piece: for the three bytes a"b, the quote at index 1 writes a, then
// the escape, and moves start to 2, so the final append adds b.
void append_string(std::string& out, std::string_view s) {
  if (!simdjson::validate_utf8(s.data(), s.size())) {
    // dump adds its own quotes, so this path returns before the ones below are written.
    out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes; their entries are null, so
    // UTF-8 passes through as it is.
    const char* escape = kEscapes[static_cast<unsigned char>(s[i])];
    if (!escape) continue;
    out.append(s.substr(start, i - start));
    out += escape;
    start = i + 1;
  }
  out.append(s.substr(start));
  out += '"';
}

void append(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: append_string(out, v.get_ref<const std::string&>()); return;
    case Json::value_t::binary:
      if (is_raw_json(v)) {
        const auto& bytes = v.get_binary();
        // The bytes are not checked: whoever built the value must have supplied complete JSON, or
        // the surrounding text breaks.
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return;
      }
      break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : v) {
        if (!first) out += ',';
        first = false;
        append(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append(out, item);
      }
      out += '}';
      return;
    }
    default: break;
  }
  // Numbers, booleans, null and binary without the raw subtype end here.
  out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json parse_json_text(std::string_view text) {
  dom::parser parser;
  dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
    try {
      return from_element(root);
    } catch (const DuplicateKey&) {
      return Json(Json::value_t::discarded);
    }
  }
  // Texts simdjson refuses but nlohmann reads (integers beyond 64 bits, very deep nesting).
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

std::string json_text(const Json& value) {
  std::string out;
  append(out, value);
  return out;
}

void append_json_text(std::string& out, const Json& value) { append(out, value); }

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

Json raw_json(std::string text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kRawJsonSubtype);
}

bool is_raw_json(const Json& value) {
  // The order matters: get_binary throws on a value that is not binary, and the subtype is
  // compared only once one is set.
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kRawJsonSubtype;
}

}  // namespace tovrin
