#pragma once
// The one JSON type of the host: objects keep their keys in insertion order.
#include <nlohmann/json.hpp>

namespace tovrin {
using Json = nlohmann::ordered_json;
}
