#pragma once
// Reads a command's arguments by their camelCase keys, with the shell's texts for bad calls.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/json.hpp"
#include "lib/core/shell_port.hpp"

namespace tovrin {

// A missing or mistyped argument. `reason` is the reader's text; the dispatcher forms
// "invalid args `{key}` for command `{command}`: {reason}".
struct ArgError : std::runtime_error {
  std::string key;
  std::string reason;
  ArgError(std::string key_, std::string reason_)
      : std::runtime_error(reason_), key(std::move(key_)), reason(std::move(reason_)) {}
};

// A streaming channel that the page passed as an argument ({"__tvChannel": id}).
class Channel {
 public:
  Channel(std::shared_ptr<Responder> responder, std::uint64_t id) : responder_(std::move(responder)), id_(id) {}
  void send(Json message) const { responder_->channel_message(id_, std::move(message)); }
  std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<Responder> responder_;
  std::uint64_t id_;
};

// Describes a JSON value the way the reader's messages name it: string "x", integer `5`, map ...
std::string describe_json(const Json& v);

// Typed readers of one JSON value; they throw std::invalid_argument with the reader's text.
std::string json_string(const Json& v);
bool json_bool(const Json& v);
std::uint64_t json_unsigned(const Json& v, std::uint64_t max, std::string_view type_name);
// An optional value of a structured decoder: none for a missing field (null, as json_opt_field
// answers) or a JSON null.
std::optional<std::string> json_opt_string(const Json* v);
std::optional<std::uint64_t> json_opt_u64(const Json* v);

class Args {
 public:
  Args(std::string command, const Json& args, std::shared_ptr<Responder> responder = nullptr);

  std::string string(std::string_view key) const;
  std::optional<std::string> opt_string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_bool(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::optional<std::uint64_t> opt_u64(std::string_view key) const;
  // A JSON array of integers 0 to 255, or the bytes the bridge put in place of such an array.
  std::vector<std::uint8_t> bytes(std::string_view key) const;
  // Any JSON value; a missing key is an error, null is a value.
  Json any(std::string_view key) const;
  // Any JSON value; null when the key is missing.
  Json opt_any(std::string_view key) const;
  // A present, non-null value for a command's own structured decoder; its errors are
  // ArgError for this key (see `decode`).
  const Json& required(std::string_view key) const;
  Channel channel(std::string_view key) const;

  // Runs a decoder on the value of `key`; std::invalid_argument from it becomes an ArgError.
  template <class F>
  auto decode(std::string_view key, F&& decoder) const {
    const Json& v = required(key);
    try {
      return decoder(v);
    } catch (const std::invalid_argument& e) {
      throw ArgError(std::string(key), e.what());
    }
  }

  const std::string& command() const { return command_; }

 private:
  const Json* find(std::string_view key) const;  // null when missing or null
  [[noreturn]] void missing(std::string_view key) const;
  template <class F>
  auto typed(std::string_view key, const Json& v, F&& f) const;

  std::string command_;
  const Json& args_;
  std::shared_ptr<Responder> responder_;
};

// Helpers for structured decoders: fields of a nested object, failing with the argument texts
// the page receives ("missing field `x`", "invalid type: ..., expected struct X").
const Json& json_field(const Json& object, std::string_view field, std::string_view struct_name);
const Json* json_opt_field(const Json& object, std::string_view field);

}  // namespace tovrin
