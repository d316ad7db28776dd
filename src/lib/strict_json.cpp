/*
 * Parses JSON into a DOM value from nlohmann's SAX events, with stricter rules than the library's
 * own parser. Each event places a value in the innermost open container, which `stack_` tracks; an
 * event that returns false stops the parse. The first error message is kept and becomes the result
 * of `parse_strict_json`.
 */
#include "lib/strict_json.hpp"

#include <fmt/format.h>
#include <vector>

namespace tovrin {
namespace {

constexpr size_t kMaxDepth = 128;

// Builds the value like nlohmann's DOM parser, refusing duplicate keys and deep nesting.
class StrictBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& k) {
    Json& obj = *stack_.back();
    // Checked before the value arrives, since `place` would overwrite the earlier one:
    // {"a":1,"a":2} fails at the second "a".
    if (obj.contains(k)) return fail(fmt::format("duplicate key `{}`", k));
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

  Json root;
  std::string error_;

 private:
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  // Returns the address of the stored value, not of `v`, so that `open` can push a container that
  // later events fill in place. An object's value goes under the key that `key` recorded just
  // before.
  Json* place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json v) {
    // The test precedes the push, so 128 containers may be open at once and the 129th fails.
    if (stack_.size() >= kMaxDepth) return fail(fmt::format("recursion limit exceeded (more than {} levels)", kMaxDepth));
    stack_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  // The open containers, outermost first. The pointers stay valid because a parent gains no
  // further element until its open child is closed and popped; appending to an array earlier could
  // move the child.
  std::vector<Json*> stack_;
  std::string pending_key_;
};

}  // namespace

std::expected<Json, std::string> parse_strict_json(std::string_view text) {
  // nlohmann's parser skips a leading byte-order mark silently, so it has to be refused before the
  // parse.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value at line 1 column 1 (byte-order mark)");
  StrictBuilder builder;
  // The last argument makes the parser demand the end of input after the value, so "1 2" is an
  // error.
  bool ok = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return std::unexpected(builder.error_.empty() ? std::string("invalid JSON") : builder.error_);
  return std::move(builder.root);
}

}  // namespace tovrin
