#pragma once
// A desktop with one recording handler: a desktop entry made the default for the given types
// and schemes, whose program appends its arguments as one line to a file. The XDG folders of
// this process (and of its children) point at it, so GIO finds no other application.
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tovrin::test {

class FakeDesktopHandler {
 public:
  explicit FakeDesktopHandler(const std::vector<std::string>& types);

  // The argument lists the handler was started with, "|" after each argument, waiting up to
  // ten seconds for `count` of them.
  std::vector<std::string> calls(std::size_t count) const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

}  // namespace tovrin::test
