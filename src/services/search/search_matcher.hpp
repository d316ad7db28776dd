#pragma once
// The search's matcher: a literal finder for plain queries and PCRE2 (JIT, UTF, UCP) for
// regular expressions, with a required-literal prefilter where the pattern has one.
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/search/literal_finder.hpp"

namespace tovrin {

struct MatchSpan {
  std::size_t start, end;  // byte offsets
};

struct MatcherScratch;  // per-thread match state; create with `make_scratch`
struct MatcherScratchDeleter {
  void operator()(MatcherScratch* s) const;
};
using ScratchPtr = std::unique_ptr<MatcherScratch, MatcherScratchDeleter>;

class SearchMatcher {
 public:
  // `query` is a regular expression when `is_regex`, else plain text. Errors are the
  // engine's own message.
  static std::expected<std::shared_ptr<const SearchMatcher>, std::string> compile(std::string_view query, bool is_regex,
                                                                                  bool case_sensitive);
  ~SearchMatcher();

  ScratchPtr make_scratch() const;

  // The first match in one line, matched as the whole subject ("^" and "$" at its ends).
  std::optional<MatchSpan> find_in_line(std::string_view line, MatcherScratch& s) const;

  // Every line of a UTF-8 buffer that holds a match, in order: the line number (from 1), the
  // line without its trailing "\r" and "\n" characters, and the first match in it. The sink
  // answers false to stop.
  using LineSink = std::function<bool(std::size_t line_no, std::string_view line, MatchSpan match)>;
  void search_lines(std::string_view buffer, MatcherScratch& s, const LineSink& sink) const;

  // The next match at or after `from` in a text matched line by line ("^" and "$" at line
  // ends); a match may run on past its line.
  std::optional<MatchSpan> find_in_text(std::string_view text, std::size_t from, MatcherScratch& s) const;

 private:
  SearchMatcher() = default;
  std::optional<MatchSpan> pcre_find(const void* code, std::string_view subject, std::size_t from,
                                     MatcherScratch& s, bool& failed) const;
  void search_lines_each(std::string_view buffer, std::size_t pos, std::size_t line_no, MatcherScratch& s,
                         const LineSink& sink) const;

  std::optional<LiteralFinder> literal_;    // the whole query is this literal
  std::optional<LiteralFinder> required_;   // every match contains this literal
  void* line_code_ = nullptr;               // pcre2_code_8*: one line is the subject
  void* text_code_ = nullptr;               // pcre2_code_8*: multi-line mode
  bool whole_buffer_ok_ = false;            // the multi-line code may scan a whole buffer for candidates
};

// The longest literal that every match of `pattern` must contain, when a conservative reading
// of the pattern finds one; empty otherwise.
std::string required_literal(std::string_view pattern);

// `query` with a backslash before every character that regular expressions treat specially.
std::string escape_for_regex(std::string_view query);

}  // namespace tovrin
