/*
 * Compiles a query into either a literal finder or two PCRE2 programs and reports the matches in
 * lines or whole texts. One program takes a single line as its subject, the other runs in
 * multi-line mode over a larger text. search_lines uses a literal or the multi-line program to
 * jump to candidate lines, and find_in_line then decides each one; where that is ruled out,
 * search_lines_each tries line after line. The compiled matcher is not changed by searching, so
 * threads can share it, each with its own scratch from make_scratch.
 */
#include "services/search/search_matcher.hpp"

// Must precede the include: it makes the generic names such as pcre2_match stand for the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <cstring>
#include <fmt/format.h>

namespace tovrin {
namespace {

// The last few are special only inside classes or extended patterns; a backslash before ASCII
// punctuation is harmless elsewhere.
constexpr std::string_view kRegexSpecials = "\\.+*?()|[]{}^$#&-~";
constexpr std::size_t kCompiledSizeLimit = 100u << 20;
constexpr std::uint32_t kNestLimit = 250;
constexpr std::uint32_t kHeapLimitKib = 1000u << 10;  // 1000 MiB
// Used for both the match and the depth limit, so a pattern with runaway backtracking ends in an
// error instead of running on.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::size_t kJitStackMax = 8u << 20;

pcre2_code* as_code(const void* p) { return static_cast<pcre2_code*>(const_cast<void*>(p)); }

// A negative length means PCRE2 had no text for the code or the buffer was too small; the bare
// number is given then.
std::string pcre_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  return n < 0 ? fmt::format("error {}", code) : std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

// The caller owns the returned code and must free it. The size is checked before the JIT step, so
// a refused pattern costs no machine code.
std::expected<pcre2_code*, std::string> compile_pcre(std::string_view pattern, bool case_sensitive, bool multiline) {
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  pcre2_set_parens_nest_limit(cc, kNestLimit);
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | (case_sensitive ? 0 : PCRE2_CASELESS) | (multiline ? PCRE2_MULTILINE : 0);
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &err, &offset, cc);
  pcre2_compile_context_free(cc);
  if (!code) return std::unexpected(fmt::format("{} at offset {}", pcre_message(err), offset));
  std::size_t size = 0;
  pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size);
  if (size > kCompiledSizeLimit) {
    pcre2_code_free(code);
    return std::unexpected(fmt::format("compiled pattern exceeds the size limit of {} bytes", kCompiledSizeLimit));
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs, under the same limits
  return code;
}

// Line without its trailing "\r" characters (the "\n" is never part of it here).
std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// Length of the UTF-8 sequence that starts with byte c.
std::size_t utf8_length(unsigned char c) { return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2; }

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Skips the arguments of an escape whose letter or digit is at p[i]; i ends behind them.
void skip_escape_arguments(std::string_view p, std::size_t& i) {
  // On entry p[i] is the character after the backslash. For "\x{41}b" i moves from "x" to "b", so
  // "41" is not taken for literal text.
  char c = p[i++];
  // Leaves i alone and answers false when the opening character is absent, so several bracket
  // styles can be tried in a row. An unclosed one runs to the end of the pattern.
  auto skip_braced = [&](char open, char close) {
    if (i < p.size() && p[i] == open) {
      std::size_t end = p.find(close, i);
      i = end == std::string_view::npos ? p.size() : end + 1;
      return true;
    }
    return false;
  };
  // Taking more digits than the escape owns merely loses a literal; taking too few would claim one
  // that a match need not contain.
  if (c >= '0' && c <= '9') {
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
  } else if (c == 'x') {
    if (!skip_braced('{', '}'))
      for (int k = 0; k < 2 && i < p.size() && std::isxdigit(static_cast<unsigned char>(p[i])); ++k) ++i;
  } else if (c == 'c') {
    // The character may be "[" or "(", which would otherwise be read as the start of a class or
    // group.
    if (i < p.size()) i += utf8_length(static_cast<unsigned char>(p[i]));
  } else if (c == 'g' || c == 'k') {
    if (!skip_braced('{', '}') && !skip_braced('<', '>') && !skip_braced('\'', '\''))
      while (i < p.size() && (p[i] == '-' || p[i] == '+' || (p[i] >= '0' && p[i] <= '9'))) ++i;
  } else if (c == 'p' || c == 'P' || c == 'N' || c == 'o') {
    // Without braces, "\pL" takes exactly one more letter, while "\N" and "\o" take nothing.
    if (!skip_braced('{', '}') && (c == 'p' || c == 'P') && i < p.size()) ++i;
  }
}

// A quantifier at p[i]: "*", "+", "?" or a well-formed "{n}", "{n,}", "{n,m}", "{,m}".
std::size_t quantifier_length(std::string_view p, std::size_t i) {
  if (p[i] == '*' || p[i] == '+' || p[i] == '?') return 1;
  if (p[i] != '{') return 0;
  std::size_t j = i + 1;
  bool digits = false;
  while (j < p.size() && p[j] >= '0' && p[j] <= '9') { ++j; digits = true; }
  if (j < p.size() && p[j] == ',') {
    ++j;
    while (j < p.size() && p[j] >= '0' && p[j] <= '9') { ++j; digits = true; }
  }
  // For "{2,5}" j stops at the closing brace, four past i, giving 5. "{,}" has no digits and gives
  // 0, so its brace counts as ordinary text.
  return digits && j < p.size() && p[j] == '}' ? j + 1 - i : 0;
}

}  // namespace

// Owns its three PCRE2 objects. They are written during a match, so two threads must not use one
// scratch at the same time.
struct MatcherScratch {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
};

// Defined here because the struct is incomplete in the header. The scratch of a literal matcher
// has only null members.
void MatcherScratchDeleter::operator()(MatcherScratch* s) const {
  if (s->data) pcre2_match_data_free(s->data);
  if (s->context) pcre2_match_context_free(s->context);
  if (s->stack) pcre2_jit_stack_free(s->stack);
  delete s;
}

std::string escape_for_regex(std::string_view query) {
  std::string out;
  out.reserve(query.size() * 2);
  for (char c : query) {
    // Testing single bytes suffices for UTF-8: the specials are ASCII, and no ASCII byte occurs
    // inside a multibyte character.
    if (kRegexSpecials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Collects runs of adjacent literal characters outside groups and keeps the longest. For
// "fo+bar.bazqux?" the runs are "fo", "bar" and "bazqu", the last one losing its optional "x", so
// "bazqu" is returned.
std::string required_literal(std::string_view p) {
  // Constructs whose effect on literals is not followed here: no prefilter.
  for (std::string_view unsafe : {"(?", "(*", "\\Q", "\\E"})
    if (p.find(unsafe) != std::string_view::npos) return {};
  std::string best, run;
  std::size_t last_atom = std::string::npos;  // where the last literal character of `run` starts
  int depth = 0;
  auto end_run = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
    last_atom = std::string::npos;
  };
  std::size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (depth == 0) {
      if (std::size_t q = quantifier_length(p, i)) {
        // "{2}" and "+" demand the character at least once; "?", "*", "{0,3}" and "{,3}" allow
        // none, so it must leave the run.
        bool optional = c != '+' && !(c == '{' && p[i + 1] != '0' && p[i + 1] != ',');
        // Nothing is pending after a group, a class or another quantifier, as with the "?" of
        // "b+?". Even a demanded character ends the run: "ab+c" matches "abbc", which holds "ab"
        // but not "abc".
        if (last_atom != std::string::npos) {
          if (optional) run.resize(last_atom);
          end_run();
        }
        i += q;
        continue;
      }
    }
    if (c == '\\' && i + 1 < p.size()) {
      char e = p[i + 1];
      // An escaped punctuation mark stands for itself and joins the run: "a\.b" yields "a.b".
      if (!is_ascii_alnum(e) && static_cast<unsigned char>(e) < 0x80) {
        if (depth == 0) {
          last_atom = run.size();
          run += e;
        }
        i += 2;
        continue;
      }
      // Escapes with a letter or digit, such as "\d", may match varying text or none, so the run
      // stops here.
      if (depth == 0) end_run();
      ++i;
      skip_escape_arguments(p, i);
      continue;
    }
    if (c == '[') {
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '^') ++j;
      // A "]" directly after "[" or "[^" is a member of the class, not its end.
      if (j < p.size() && p[j] == ']') ++j;
      while (j < p.size() && p[j] != ']') {
        if (p[j] == '\\') j += 2;
        else if (p.compare(j, 2, "[:") == 0) {
          // Jumps over a name such as "[:alpha:]", whose "]" would otherwise seem to close the
          // class. Without a ":]" the "[" is a plain member.
          std::size_t end = p.find(":]", j + 2);
          j = end == std::string_view::npos ? j + 1 : end + 2;
        } else ++j;
      }
      if (depth == 0) end_run();
      i = j + 1;
      continue;
    }
    if (c == '(') {
      // Text inside groups is not collected, since the group may be optional or hold alternatives.
      if (depth == 0) end_run();
      ++depth;
      ++i;
      continue;
    }
    if (c == ')') {
      if (depth > 0) --depth;
      ++i;
      continue;
    }
    if (depth > 0) {
      ++i;
      continue;
    }
    // With a top-level alternative such as "foo|bar", neither side is required.
    if (c == '|') return {};
    if (c == '.' || c == '^' || c == '$') {
      end_run();
      ++i;
      continue;
    }
    // A multibyte character joins the run whole, so a following "?" removes all its bytes and not
    // just the last.
    std::size_t len = std::min(utf8_length(static_cast<unsigned char>(c)), p.size() - i);
    last_atom = run.size();
    run.append(p.substr(i, len));
    i += len;
  }
  if (depth != 0) return {};
  end_run();
  return best;
}

std::expected<std::shared_ptr<const SearchMatcher>, std::string> SearchMatcher::compile(std::string_view query,
                                                                                        bool is_regex,
                                                                                        bool case_sensitive) {
  // The private constructor rules out make_shared. An early error return destroys m, which frees
  // any program already stored in it.
  std::shared_ptr<SearchMatcher> m(new SearchMatcher());
  // Ignoring case, only queries the literal finder accepts take the short way; the others are
  // escaped and go through PCRE2.
  if (!is_regex && (case_sensitive || caseless_literal_ok(query))) {
    m->literal_.emplace(query, !case_sensitive);
    return m;
  }
  std::string pattern = is_regex ? std::string(query) : escape_for_regex(query);
  auto line = compile_pcre(pattern, case_sensitive, false);
  if (!line) return std::unexpected(line.error());
  m->line_code_ = *line;
  auto text = compile_pcre(pattern, case_sensitive, true);
  if (!text) return std::unexpected(text.error());
  m->text_code_ = *text;
  if (is_regex) {
    std::string lit = required_literal(pattern);
    if (!lit.empty() && (case_sensitive || caseless_literal_ok(lit))) m->required_.emplace(lit, !case_sensitive);
    // These constructs act differently when the subject is a whole buffer: "\A" holds at the start
    // of each line taken alone but just once in a buffer, and "\K" moves the reported start from
    // which the line is located.
    m->whole_buffer_ok_ = true;
    for (std::string_view unsafe : {"(?", "(*", "\\A", "\\z", "\\Z", "\\G", "\\K"})
      if (pattern.find(unsafe) != std::string::npos) m->whole_buffer_ok_ = false;
  } else {
    m->whole_buffer_ok_ = true;
  }
  return m;
}

SearchMatcher::~SearchMatcher() {
  if (line_code_) pcre2_code_free(as_code(line_code_));
  if (text_code_) pcre2_code_free(as_code(text_code_));
}

ScratchPtr SearchMatcher::make_scratch() const {
  ScratchPtr s(new MatcherScratch());
  // A literal matcher never calls PCRE2, so its scratch can stay empty.
  if (!line_code_) return s;
  // One pair is enough, as only the bounds of the whole match are read, not those of groups.
  s->data = pcre2_match_data_create(1, nullptr);
  s->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(s->context, kMatchLimit);
  pcre2_set_depth_limit(s->context, kMatchLimit);
  pcre2_set_heap_limit(s->context, kHeapLimitKib);
  s->stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
  // Without a stack of its own, JIT code falls back on a small default one.
  if (s->stack) pcre2_jit_stack_assign(s->context, nullptr, s->stack);
  return s;
}

std::optional<MatchSpan> SearchMatcher::pcre_find(const void* code, std::string_view subject, std::size_t from,
                                                  MatcherScratch& s, bool& failed) const {
  // The UTF-8 check is switched off, so the subject must be valid UTF-8 and `from` must lie on a
  // character boundary.
  int rc = pcre2_match(as_code(code), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       PCRE2_NO_UTF_CHECK, s.data, s.context);
  // Zero is a success too: it means the pattern has more groups than the single pair can hold.
  if (rc < 0) {
    failed = rc != PCRE2_ERROR_NOMATCH;  // a limit or another failure: this subject gives nothing
    return std::nullopt;
  }
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(s.data);
  // "\K" inside a lookahead can put the start behind the end; a pair of 5 and 3 becomes the empty
  // span 5 to 5.
  return MatchSpan{ov[0], std::max(ov[0], ov[1])};
}

std::optional<MatchSpan> SearchMatcher::find_in_line(std::string_view line, MatcherScratch& s) const {
  if (literal_) {
    std::size_t at = literal_->find(line, 0);
    if (at == std::string_view::npos) return std::nullopt;
    return MatchSpan{at, at + literal_->size()};
  }
  // A line without the required literal cannot match, which spares the regex run.
  if (required_ && required_->find(line, 0) == std::string_view::npos) return std::nullopt;
  bool failed = false;
  return pcre_find(line_code_, line, 0, s, failed);
}

std::optional<MatchSpan> SearchMatcher::find_in_text(std::string_view text, std::size_t from, MatcherScratch& s) const {
  if (literal_) {
    std::size_t at = literal_->find(text, from);
    if (at == std::string_view::npos) return std::nullopt;
    return MatchSpan{at, at + literal_->size()};
  }
  bool failed = false;
  // The full text is passed with an offset, so "^" and "\b" see what precedes `from`. A match can
  // be empty and lie at `from` itself, so a caller that loops must move on by itself.
  return pcre_find(text_code_, text, from, s, failed);
}

void SearchMatcher::search_lines_each(std::string_view buf, std::size_t pos, std::size_t line_no, MatcherScratch& s,
                                      const LineSink& sink) const {
  // A line starts at every position after a "\n" but the end of the buffer.
  while (pos < buf.size()) {
    const char* nl = static_cast<const char*>(std::memchr(buf.data() + pos, '\n', buf.size() - pos));
    std::size_t end = nl ? static_cast<std::size_t>(nl - buf.data()) : buf.size();
    std::string_view line = strip_line_end(buf.substr(pos, end - pos));
    if (auto m = find_in_line(line, s))
      if (!sink(line_no, line, *m)) return;
    // On a last line without "\n" this goes one past the buffer and ends the loop.
    pos = end + 1;
    ++line_no;
  }
}

void SearchMatcher::search_lines(std::string_view buf, MatcherScratch& s, const LineSink& sink) const {
  const LiteralFinder* finder = literal_ ? &*literal_ : required_ ? &*required_ : nullptr;
  // A "\r" also forces single lines: "foo$" fits the stripped line "foo" but may fail in the
  // buffer, where "\r" still stands before the "\n".
  if (!finder && !(whole_buffer_ok_ && std::memchr(buf.data(), '\r', buf.size()) == nullptr)) {
    search_lines_each(buf, 0, 1, s, sink);
    return;
  }
  std::size_t pos = 0, line_no = 1;
  while (pos < buf.size()) {
    std::size_t at;
    if (finder) {
      at = finder->find(buf, pos);
    } else {
      bool failed = false;
      auto m = pcre_find(text_code_, buf, pos, s, failed);
      // When the scan hits a limit, the rest is searched line by line from here with the numbering
      // kept, so a failure then costs only the line it occurs in.
      if (failed) {
        search_lines_each(buf, pos, line_no, s, sink);
        return;
      }
      at = m ? m->start : std::string_view::npos;
    }
    if (at == std::string_view::npos) return;
    // pos is at a line start on every round, so without an earlier "\n" the candidate's line
    // begins at pos.
    const void* prev = at > pos ? ::memrchr(buf.data() + pos, '\n', at - pos) : nullptr;
    std::size_t line_start = prev ? static_cast<std::size_t>(static_cast<const char*>(prev) - buf.data()) + 1 : pos;
    const char* nl = static_cast<const char*>(std::memchr(buf.data() + at, '\n', buf.size() - at));
    std::size_t line_end = nl ? static_cast<std::size_t>(nl - buf.data()) : buf.size();
    // Counts the lines skipped. Finding "foo" in "ab\ncd\nxfoo\n" gives at 7 and line_start 6; two
    // newlines lie before it, so line_no goes from 1 to 3.
    line_no += count_newlines(buf.data() + pos, line_start - pos);
    std::string_view line = strip_line_end(buf.substr(line_start, line_end - line_start));
    // The hit is only a candidate: the required literal is not the whole pattern, and a buffer
    // match may cross lines. The second search also gives offsets relative to the line.
    if (auto m = find_in_line(line, s))
      if (!sink(line_no, line, *m)) return;
    if (!nl) return;
    // Going on behind the whole line reports it at most once, however many hits it holds.
    pos = line_end + 1;
    ++line_no;
  }
}

}  // namespace tovrin
