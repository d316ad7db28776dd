/*
 * Turns JSON arguments into C++ values, with one error text per kind of mistake. The free json_
 * functions check a single value and throw std::invalid_argument; the Args methods look up the
 * key, run such a reader through typed and so rethrow its error as an ArgError that carries the
 * key. Optional readers go through find, where null counts as missing, and the others through
 * required, where null is a present value.
 */
#include "lib/core/args.hpp"

#include <cmath>
#include <fmt/format.h>

namespace tovrin {

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    // Floats are printed by the JSON writer, and strings below too, which gives them their quotes
    // and escapes.
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string: return fmt::format("string {}", v.dump());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

static std::invalid_argument invalid_type(const Json& v, std::string_view expected) {
  return std::invalid_argument(fmt::format("invalid type: {}, expected {}", describe_json(v), expected));
}

std::string json_string(const Json& v) {
  if (!v.is_string()) throw invalid_type(v, "a string");
  return v.get<std::string>();
}

bool json_bool(const Json& v) {
  if (!v.is_boolean()) throw invalid_type(v, "a boolean");
  return v.get<bool>();
}

// Accepts integers from 0 to max in either of the JSON library's integer forms. With max 255 and
// type_name "u8", 256 fails with "invalid value: integer `256`, expected u8", while 3.0 fails as a
// wrong type because it is a floating point value.
std::uint64_t json_unsigned(const Json& v, std::uint64_t max, std::string_view type_name) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    return n;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // The sign is tested first, since a negative number cast to unsigned would become a huge one:
    // -1 would pass when max is UINT64_MAX.
    if (n < 0 || static_cast<std::uint64_t>(n) > max)
      throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    return static_cast<std::uint64_t>(n);
  }
  throw invalid_type(v, type_name);
}

std::optional<std::string> json_opt_string(const Json* v) {
  if (!v || v->is_null()) return std::nullopt;
  return json_string(*v);
}

std::optional<std::uint64_t> json_opt_u64(const Json* v) {
  if (!v || v->is_null()) return std::nullopt;
  return json_unsigned(*v, UINT64_MAX, "u64");
}

// A field holding null is returned like any other value; json_opt_field answers a null pointer for
// it. Both results point into object and live no longer than it does.
const Json& json_field(const Json& object, std::string_view field, std::string_view struct_name) {
  if (!object.is_object()) throw invalid_type(object, fmt::format("struct {}", struct_name));
  auto it = object.find(std::string(field));
  if (it == object.end()) throw std::invalid_argument(fmt::format("missing field `{}`", field));
  return *it;
}

const Json* json_opt_field(const Json& object, std::string_view field) {
  auto it = object.find(std::string(field));
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Static because Args keeps a reference to its arguments; a temporary object would be gone once
// the constructor returned.
static const Json& empty_object() {
  static const Json empty = Json::object();
  return empty;
}

// The arguments are not copied, so the caller's JSON must outlive this Args. Anything but an
// object is read as having no keys, so a required key is then reported as missing.
Args::Args(std::string command, const Json& args, std::shared_ptr<Responder> responder)
    : command_(std::move(command)), args_(args.is_object() ? args : empty_object()), responder_(std::move(responder)) {}

const Json* Args::find(std::string_view key) const {
  auto it = args_.find(std::string(key));
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

void Args::missing(std::string_view key) const {
  throw ArgError(std::string(key), fmt::format("command {} missing required key {}", command_, key));
}

// Catches std::invalid_argument alone; an ArgError is a runtime_error and passes through
// unchanged.
template <class F>
auto Args::typed(std::string_view key, const Json& v, F&& f) const {
  try {
    return f(v);
  } catch (const std::invalid_argument& e) {
    throw ArgError(std::string(key), e.what());
  }
}

// Null is let through, so string() on a null value reports "invalid type: null, expected a string"
// and not a missing key.
const Json& Args::required(std::string_view key) const {
  auto it = args_.find(std::string(key));
  if (it == args_.end()) missing(key);
  return *it;
}

std::string Args::string(std::string_view key) const { return typed(key, required(key), json_string); }

std::optional<std::string> Args::opt_string(std::string_view key) const {
  if (const Json* v = find(key)) return typed(key, *v, json_string);
  return std::nullopt;
}

bool Args::boolean(std::string_view key) const { return typed(key, required(key), json_bool); }

std::optional<bool> Args::opt_bool(std::string_view key) const {
  if (const Json* v = find(key)) return typed(key, *v, json_bool);
  return std::nullopt;
}

std::uint32_t Args::u32(std::string_view key) const {
  // The cast loses nothing, because json_unsigned has already refused values above UINT32_MAX.
  return static_cast<std::uint32_t>(
      typed(key, required(key), [](const Json& v) { return json_unsigned(v, UINT32_MAX, "u32"); }));
}

std::optional<std::uint64_t> Args::opt_u64(std::string_view key) const {
  if (const Json* v = find(key))
    return typed(key, *v, [](const Json& j) { return json_unsigned(j, UINT64_MAX, "u64"); });
  return std::nullopt;
}

std::vector<std::uint8_t> Args::bytes(std::string_view key) const {
  return typed(key, required(key), [](const Json& v) {
    if (v.is_binary()) return std::vector<std::uint8_t>(v.get_binary());  // sent as bytes beside the request
    if (!v.is_array()) throw invalid_type(v, "a sequence");
    std::vector<std::uint8_t> out;
    out.reserve(v.size());
    // One bad item fails the whole argument: [1, 256] throws at the second item and no bytes are
    // returned.
    for (const Json& item : v) out.push_back(static_cast<std::uint8_t>(json_unsigned(item, 255, "u8")));
    return out;
  });
}

Json Args::any(std::string_view key) const { return required(key); }

Json Args::opt_any(std::string_view key) const {
  const Json* v = find(key);
  return v ? *v : Json(nullptr);
}

// {"__tvChannel": 7} gives a channel with id 7 that shares ownership of the responder, so it can
// still send after this Args is gone. Args built without a responder cannot give a channel and
// report the same error as a value of the wrong form.
Channel Args::channel(std::string_view key) const {
  return typed(key, required(key), [&](const Json& v) {
    const Json* id = v.is_object() ? json_opt_field(v, "__tvChannel") : nullptr;
    if (!id || !responder_) throw std::invalid_argument(fmt::format("invalid type: {}, expected a channel", describe_json(v)));
    return Channel(responder_, json_unsigned(*id, UINT64_MAX, "u64"));
  });
}

}  // namespace tovrin
