#include "lib/json/json_text.hpp"

#include <simdjson.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <string_view>

#include "lib/json/json_builder.hpp"

namespace tovrin {
namespace {

namespace dom = simdjson::dom;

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
      dom::object object(e);
      Json out = Json::object();
      JsonFields& fields = fields_of(out);
      fields.reserve(object.size());
      RepeatedKeys keys;
      for (dom::key_value_pair field : object) {
        if (keys.seen(field.key, fields)) throw DuplicateKey{};
        fields.emplace_back(std::string(field.key), from_element(field.value));
      }
      return out;
    }
    case dom::element_type::INT64: {
      std::int64_t n = std::int64_t(e);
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

// Whether any of the eight bytes of `word` must be escaped: a control character, '"' or '\\'.
// Exact for the word as a whole (a borrow only runs on from a byte that matches).
bool any_to_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto any_below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
  return any_below(word, 0x20) | any_below(word ^ (kOnes * '"'), 1) | any_below(word ^ (kOnes * '\\'), 1);
}

// Room kept after a string, so that the few bytes written after a large one (its closing quote,
// the rest of its object and of the answer) do not move the whole text.
constexpr std::size_t kRoomAfterString = 1024;

void append_string(std::string& out, std::string_view s) {
  if (!simdjson::validate_utf8(s.data(), s.size())) {
    out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  if (out.capacity() - out.size() < s.size() + 2) out.reserve(out.size() + s.size() + kRoomAfterString);
  out += '"';
  const char* p = s.data();
  const char* const end = p + s.size();
  const char* start = p;
  while (p < end) {
    // Eight bytes at a time while none needs an escape.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (!any_to_escape(word)) {
        p += 8;
        continue;
      }
    }
    if (const char* escape = kEscapes[static_cast<unsigned char>(*p)]) {
      out.append(start, static_cast<std::size_t>(p - start));
      out += escape;
      start = p + 1;
    }
    ++p;
  }
  out.append(start, static_cast<std::size_t>(end - start));
  out += '"';
}

void append(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: append_string(out, v.get_ref<const std::string&>()); return;
    case Json::value_t::binary:
      if (is_raw_json(v)) {
        const auto& bytes = v.get_binary();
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
  JsonBuilder builder;
  if (!Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true)) return Json(Json::value_t::discarded);
  return std::move(builder.root);
}

std::string json_text(const Json& value) {
  std::string out;
  append(out, value);
  return out;
}

void append_json_text(std::string& out, const Json& value) { append(out, value); }

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

Json raw_json(std::string text) {
  std::vector<std::uint8_t> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return Json::binary(std::move(bytes), kRawJsonSubtype);
}

bool is_raw_json(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kRawJsonSubtype;
}

}  // namespace tovrin
