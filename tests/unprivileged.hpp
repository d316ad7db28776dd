#pragma once
// Permission cases cannot be seen as root: they run in a child process that has dropped to
// the user "nobody".
#include <functional>
#include <optional>
#include <string>

namespace tovrin::test {

// Runs f in a forked child that has become "nobody" and answers the text f returned; none
// when the drop cannot be made (not root, no such user). A child that dies answers a text
// saying so, which no expectation matches.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& f);

}  // namespace tovrin::test
