#pragma once
// Large strings of a bridge message travel beside its JSON text, each as an element of the
// message of its own: neither the page nor the host then writes or reads them as JSON, which
// for a document of megabytes is most of the cost of a round trip.
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "lib/json/json.hpp"

namespace tovrin {

// Strings from this length on go beside the text of an answer.
constexpr std::size_t kDetachedStringMin = 64 * 1024;

// Puts the strings sent beside a request back into its arguments. request["detached"] names,
// in order, the argument each string belongs to; it is taken out of the request. Fails, with a
// text saying why, when names and strings do not pair up one to one, when "detached" is not a
// list of names, or when an argument of that name is also given in the text.
// request["bytes"] names those of them whose strings are Base64 of a byte array: they become
// binary values, which the argument reader takes where a byte array is expected (the page sends
// a Uint8Array so, instead of a JSON array of numbers, whose text is many times slower).
std::expected<Json, std::string> attach_strings(Json request, std::vector<std::string> strings);

// An answer as the bridge sends it: the text of its envelope and the strings that go beside it.
struct ReplyParts {
  std::string text;
  std::vector<std::string> strings;
};

// The envelope {"ok":true,"value":…} or {"ok":false,"error":…} of an answer. A large string
// value, and large string members of an object value, go beside the text; "detached" then names
// them in order, "" standing for the value itself.
ReplyParts reply_parts(bool ok, Json value);

}  // namespace tovrin
