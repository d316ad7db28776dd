#pragma once
// The rules of one ignore file in gitignore syntax: comments, negation, anchoring,
// folder-only patterns, "*", "?", "[...]" and "**".
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class IgnoreVerdict { None, Ignore, Keep };

class IgnoreRules {
 public:
  static IgnoreRules parse(std::string_view text);

  // `rel`: the entry's path relative to the ignore file's folder, components joined by "/".
  // The last rule that matches decides; None when no rule matches.
  IgnoreVerdict match(std::string_view rel, bool is_dir) const;
  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    std::string glob;  // anchored rules: against the whole path; others: against the last name
    bool negate = false;
    bool dir_only = false;
    bool anchored = false;
  };
  std::vector<Rule> rules_;
};

// Whether `name` matches one gitignore glob (exposed for the tests of the syntax).
bool ignore_glob_match(std::string_view glob, std::string_view path);

}  // namespace tovrin
