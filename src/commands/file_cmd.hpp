#pragma once
// read_file, probe_text_file, get_file_meta, write_file_atomic and save_text_at.
#include "lib/dispatch.hpp"

namespace tovrin {

void register_file_commands(CommandTable& table);

}  // namespace tovrin
