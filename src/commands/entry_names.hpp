#pragma once
// The rules for names of new files and folders. They are the Windows rules, so that a
// workspace can travel between systems; U+0000 is refused as well.
#include <expected>
#include <string_view>

#include "lib/error/app_error.hpp"

namespace tovrin {

// INVALID_ARG naming the first rule the name breaks, checked in this order: empty after
// trimming white space, a refused character, a trailing space or full stop, a reserved
// device name before the first full stop.
std::expected<void, AppError> validate_entry_name(std::string_view name);

}  // namespace tovrin
