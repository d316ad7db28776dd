#pragma once
#include <string>
#include <vector>

#include "lib/core/app.hpp"

namespace tovrin {

// A relative argument joined onto the working folder it was given in; others unchanged.
std::string resolve_against(const std::string& arg, const std::string& cwd);

// A second launch handed over its arguments (program path first) and working folder: bring
// `main` forward, authorise the files' folders, and queue the files for the page or, once the
// page has taken its start-up files, send them as "open-file-args". Main thread.
void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace tovrin
