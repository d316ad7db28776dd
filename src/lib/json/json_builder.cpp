/*
 * Turns a stream of parse events into a JSON tree. Open containers sit on a stack, and a new value
 * goes into the innermost one, or becomes the root when none is open. A refused key or too deep
 * nesting returns false, which ends the parse.
 */
#include "lib/json/json_builder.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tovrin {
namespace {

// Objects up to this many keys are checked for a repeated key by a plain scan.
constexpr std::size_t kScannedKeys = 16;

}  // namespace

JsonFields& fields_of(Json& object) { return static_cast<JsonFields&>(object.get_ref<Json::object_t&>()); }

// Call once per key, before its field is added: with 16 fields the set is filled from them, and
// from then on each call records its key itself.
bool RepeatedKeys::seen(std::string_view key, const JsonFields& fields) {
  if (fields.size() < kScannedKeys)
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
  if (keys_.empty()) {
    keys_.reserve(fields.size() * 2);
    for (const auto& f : fields) keys_.insert(f.first);
  }
  return !keys_.emplace(key).second;
}

bool JsonBuilder::key(string_t& k) {
  Open& object = stack_.back();
  if (object.keys.seen(k, fields_of(*object.value))) return fail(fmt::format("duplicate key `{}`", k));
  key_ = std::move(k);
  return true;
}

bool JsonBuilder::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
  return fail(ex.what());
}

bool JsonBuilder::fail(std::string message) {
  if (error.empty()) error = std::move(message);
  return false;
}

Json* JsonBuilder::place(Json v) {
  if (stack_.empty()) {
    root = std::move(v);
    return &root;
  }
  Json& parent = *stack_.back().value;
  if (parent.is_array()) {
    auto& items = parent.get_ref<Json::array_t&>();
    items.push_back(std::move(v));
    return &items.back();
  }
  JsonFields& fields = fields_of(parent);
  fields.emplace_back(std::move(key_), std::move(v));
  return &fields.back().second;
}

bool JsonBuilder::open(Json v) {
  if (stack_.size() >= max_depth_)
    return fail(fmt::format("recursion limit exceeded (more than {} levels)", max_depth_));
  // The stored pointer stays valid because a parent gets no new items until its child closes.
  stack_.push_back({place(std::move(v)), {}});
  return true;
}

}  // namespace tovrin
