#pragma once
// Building JSON objects in time linear in their number of keys, with a key given twice refused.
// Assigning fields by key (`object[key] = ...`, which nlohmann's own reader does) searches the
// object's list for every key; these append to the list instead.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/json/json.hpp"

namespace tovrin {

using JsonFields = Json::object_t::Container;

// The fields of an object value, in their order, to append to.
JsonFields& fields_of(Json& object);

// Whether a key was given before in the object being built: a scan of its fields while it is
// small, a set of its keys once it is larger.
class RepeatedKeys {
 public:
  // True when `key` is already among `fields` (the object's fields so far).
  bool seen(std::string_view key, const JsonFields& fields);

 private:
  std::unordered_set<std::string> keys_;  // filled once the object outgrows the scan
};

// A reader of nlohmann's parse events (Json::sax_parse) that builds the value. It stops at a
// key given twice and at nesting deeper than `max_depth`, with `error` telling why.
class JsonBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit JsonBuilder(std::size_t max_depth = std::numeric_limits<std::size_t>::max()) : max_depth_(max_depth) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& k);
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex);

  Json root;
  std::string error;

 private:
  struct Open {
    Json* value;
    RepeatedKeys keys;
  };
  bool fail(std::string message);
  Json* place(Json v);
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json v);
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  std::vector<Open> stack_;
  std::string key_;
};

}  // namespace tovrin
