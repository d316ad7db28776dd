/*
 * Runs a text query over a folder tree on several walker threads and passes each match to a
 * callback as a JSON hit; a second walk only extracts the office documents. Both walks start from
 * a descriptor of the root and put cheap name tests before opening a file, and the type and size
 * of the opened file before reading it. Plain text is searched line by line in the worker's
 * buffer, while office text and text that is not UTF-8 is converted first and searched as one
 * block. The workers share one SearchContext, whose cancel flag carries both the caller's stop and
 * the reached hit limit.
 */
#include "services/search/search_service.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lib/text/utf8.hpp"
#include "services/text/decode_text.hpp"
#include "services/files/file_kinds.hpp"
#include "services/search/search_cache.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

constexpr std::size_t kLineTextChars = 300;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes and counts
// as 1.
std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A growing read buffer, reused from file to file.
class ReadBuffer {
 public:
  // Room for n bytes; the first `keep` bytes survive a move to a larger block.
  char* ensure(std::size_t n, std::size_t keep) {
    if (n > capacity_) {
      // At least doubles, so repeated small requests cause few moves: with 100 bytes held, a
      // request for 101 allocates 200. A move invalidates pointers and views handed out earlier.
      std::size_t grown = std::max(n, capacity_ * 2);
      std::unique_ptr<char[]> next(new char[grown]);
      if (keep) std::memcpy(next.get(), data_.get(), keep);
      data_ = std::move(next);
      capacity_ = grown;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
};

// Reads at most `max` bytes from the start of an open file; none on a read error.
std::optional<std::string_view> read_file_into(int fd, std::size_t size_hint, std::size_t max, ReadBuffer& buf) {
  // The extra byte lets an unchanged file reach its end without growing the buffer: for 10 bytes
  // the first read fills 10 of 11, and the second returns 0.
  std::size_t cap = std::min(max, size_hint + 1);
  char* p = buf.ensure(cap, 0);
  std::size_t len = 0;
  for (;;) {
    if (len == cap) {
      // A file that has grown beyond `max` is cut here, not refused.
      if (cap >= max) break;
      cap = std::min(max, cap * 2);
      // `p` has to be taken again, because growing may have moved the block.
      p = buf.ensure(cap, len);
    }
    ssize_t n = ::read(fd, p + len, cap - len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  // The view points into `buf` and is good only until the next file is read into it.
  return std::string_view(p, len);
}

// State of one walker thread, picked by its worker index, so scratch and buffer are reused across
// files without a lock.
struct Worker {
  ScratchPtr scratch;
  ReadBuffer buffer;
};

// Shared by all workers of one search. It holds mostly references, so the query, matcher, flag and
// sender must outlive the walk.
struct SearchContext {
  const SearchQuery& query;
  const SearchMatcher& matcher;
  const CancelFlag& cancel;
  const HitSender& send;
  std::uint64_t limit;
  const std::optional<std::string>& cache_dir;
  std::atomic<std::uint64_t> hits{0};

  // Relaxed order is enough: the flag only asks for a stop and publishes no other data.
  bool cancelled() const { return cancel->load(std::memory_order_relaxed); }

  // Workers that find hits at the same moment may pass the limit together: only the hits up to
  // it are sent and counted.
  void count_and_send(Json hit) {
    // fetch_add gives each hit its own number from 1. With a limit of 3, the third hit sets the
    // flag and is still sent; a fourth found meanwhile is dropped. No lock is held around `send`,
    // so it must accept calls from several threads at once.
    std::uint64_t n = hits.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n >= limit) cancel->store(true);
    if (n <= limit) send(std::move(hit));
  }

  // `hits` also counts the dropped ones, hence the cap.
  std::uint64_t sent() const { return std::min(hits.load(), limit); }
};

// The hit of a match in `text`, whose line runs from line_start to line_end.
Json hit_in(std::string_view path, std::string_view rel, std::uint64_t line_no, std::string_view text,
            std::size_t line_start, std::size_t line_end, MatchSpan m) {
  std::string_view line = text.substr(line_start, line_end - line_start);
  std::string_view trimmed = trim_white_space(line);
  // Leading white space in code points, taken from the distance between the two views; this needs
  // `trimmed` to point into `line`. For "  foo bar" with a match on "bar" (bytes 6 to 9), lead is
  // 2 and the offsets become 4 and 7.
  std::size_t lead = count_chars(line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data())));
  std::size_t before_start = count_chars(text.substr(line_start, m.start - line_start));
  // Measured in `text`, not `line`, because m.end is not bound to line_end.
  std::size_t before_end = count_chars(text.substr(line_start, m.end - line_start));
  // A match that begins inside the trimmed white space is clamped to 0 instead of wrapping below
  // it.
  return make_hit(path, rel, line_no, trimmed, before_start > lead ? before_start - lead : 0,
                  before_end > lead ? before_end - lead : 0);
}

// Decoded and office text: every match is a hit, line numbers counted on the way.
void search_text(std::string_view text, std::string_view path, std::string_view rel, SearchContext& ctx,
                 MatcherScratch& scratch) {
  std::uint64_t line_no = 1;
  std::size_t line_start = 0, pos = 0;
  // The test stands at the end so that even an empty text is tried once, which matters for a
  // pattern that matches nothing.
  do {
    if (ctx.cancelled()) return;
    auto m = ctx.matcher.find_in_text(text, pos, scratch);
    if (!m) return;
    // Only the stretch since the last known line start is counted, so the newlines are not
    // recounted from the top for each match. In "a\nb\nfoo" the match starts at 4, two newlines
    // precede it and the last is at 3: line_no becomes 3 and line_start 4. Without a newline in
    // the gap the match is on the same line as before.
    if (m->start > line_start) {
      std::size_t gap = m->start - line_start;
      if (const void* last = ::memrchr(text.data() + line_start, '\n', gap)) {
        line_no += count_newlines(text.data() + line_start, gap);
        line_start = static_cast<std::size_t>(static_cast<const char*>(last) - text.data()) + 1;
      }
    }
    std::size_t line_end = text.find('\n', m->start);
    if (line_end == std::string_view::npos) line_end = text.size();
    ctx.count_and_send(hit_in(path, rel, line_no, text, line_start, line_end, *m));
    if (ctx.cancelled()) return;
    if (m->end > m->start) {
      pos = m->end;
    } else {
      // An empty match has to move on by one whole code point, or the same match would be found
      // forever; skipping continuation bytes keeps `pos` on a character boundary.
      pos = m->start + 1;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
  } while (pos < text.size());
}

void search_text_file(int fd, std::uint64_t size, std::string_view rel, SearchContext& ctx, Worker& w) {
  // The size from fstat is only a hint here; the limit is passed again because the file may grow
  // in between.
  auto bytes = read_file_into(fd, static_cast<std::size_t>(size), kTextSizeLimit, w.buffer);
  if (!bytes) return;
  if (simdjson::validate_utf8(bytes->data(), bytes->size())) {
    std::string_view buf = *bytes;
    // Left in place, the mark would count as a character and shift the columns of the first line
    // by one.
    if (buf.starts_with(kUtf8Bom)) buf.remove_prefix(kUtf8Bom.size());
    // Built at the first hit and then reused, so files without a hit don't pay for it.
    std::string full_path;
    // The callback answers false once the flag is set, including right after the hit that reached
    // the limit.
    ctx.matcher.search_lines(buf, *w.scratch, [&](std::size_t line_no, std::string_view line, MatchSpan m) {
      if (ctx.cancelled()) return false;
      if (full_path.empty()) full_path = join_under_root(ctx.query.root, to_bridge_name(rel));
      ctx.count_and_send(hit_in(full_path, rel, line_no, line, 0, line.size(), m));
      return !ctx.cancelled();
    });
    return;
  }
  DecodedText decoded = decode_text(*bytes);
  search_text(decoded.text, join_under_root(ctx.query.root, to_bridge_name(rel)), rel, ctx, *w.scratch);
}

// Opens a file of the walk without following a link; -1 for anything but a regular file.
int open_entry(const WalkEntry& e, struct stat& st) {
  // openat needs a terminated string, which a view does not promise.
  std::string name(e.name);
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; O_NOFOLLOW makes it fail on
  // a symbolic link.
  int fd = ::openat(e.dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // The type is read from the descriptor, so it describes the very file that will be read, even if
  // the name was replaced since the walk listed it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Decides what one walk entry is worth. An entry that cannot be opened or is too large is passed
// over silently, and the walk goes on.
WalkAction visit_search_entry(const WalkEntry& e, SearchContext& ctx, Worker& w) {
  if (ctx.cancelled()) return WalkAction::Quit;
  if (is_excluded_name(e.name)) return WalkAction::SkipDir;
  if (e.type != EntryType::File) return WalkAction::Continue;
  SearchKind kind = classify_for_search(e.name, ctx.query.include_glob);
  if (kind == SearchKind::Skip) return WalkAction::Continue;
  struct stat st{};
  int fd = open_entry(e, st);
  if (fd < 0) return WalkAction::Continue;
  // Closes the descriptor on each return below; the search functions only borrow it.
  UniqueFd closer(fd);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The limits are inclusive: a file of exactly the limit is still searched.
  if (size > (kind == SearchKind::Office ? kOfficeSizeLimit : kTextSizeLimit)) return WalkAction::Continue;
  if (kind == SearchKind::Office) {
    std::string path = join_under_root(ctx.query.root, e.rel_path);
    if (auto text = extract_office_text(path, ctx.cache_dir, fd)) search_text(*text, path, e.rel_path, ctx, *w.scratch);
  } else {
    search_text_file(fd, size, e.rel_path, ctx, w);
  }
  return ctx.cancelled() ? WalkAction::Quit : WalkAction::Continue;
}

// The walk's root folder, opened through its checked handle: a missing root or one that is no
// folder is NOT_FOUND, a link met on the way the denial; no descriptor (nothing to walk) when
// the folder cannot be opened otherwise.
std::expected<UniqueFd, AppError> open_root(const AllowedPath& root) {
  auto fd = root.open(O_RDONLY | O_DIRECTORY);
  if (fd) return std::move(*fd);
  if (fd.error() == ENOENT || fd.error() == ENOTDIR)
    return std::unexpected(AppError::not_found("目录不存在: " + root.given()));
  if (fd.error() == ELOOP || fd.error() == EXDEV) return std::unexpected(root.error(fd.error()));
  // An empty descriptor is not an error: both callers test for it and answer 0.
  return UniqueFd();
}

}  // namespace

// Exact and case-sensitive, so ".github" and ".Git" are not excluded.
bool is_excluded_name(std::string_view name) { return name == ".git" || name == "node_modules"; }

bool path_has_excluded_component(std::string_view path) {
  std::size_t pos = 0;
  // `pos` may equal the size after a trailing slash; the last part is then empty and excludes
  // nothing.
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (is_excluded_name(part)) return true;
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return false;
}

std::string join_under_root(std::string_view root, std::string_view rel) {
  std::string out(root);
  // Root "/" with "a" gives "/a", not "//a". An empty root also gives "/a".
  if (!out.ends_with('/')) out += '/';
  out.append(rel);
  return out;
}

SearchKind classify_for_search(std::string_view path, const std::optional<std::string>& include_glob) {
  std::size_t slash = path.rfind('/');
  std::string name = to_lower_full(to_valid_utf8(slash == std::string_view::npos ? path : path.substr(slash + 1)));
  if (include_glob) {
    // Not a full glob: leading stars are dropped and the rest must be a literal suffix, ignoring
    // case. "*.md" accepts "README.MD", and "*" alone accepts every name. A file that passes is
    // Text even with an office extension.
    std::string_view filter = *include_glob;
    while (filter.starts_with('*')) filter.remove_prefix(1);
    return name.ends_with(to_lower_full(filter)) ? SearchKind::Text : SearchKind::Skip;
  }
  std::optional<std::string> ext = lower_extension(name);
  if (!ext) return SearchKind::Skip;
  for (std::string_view office : {"docx", "xlsx", "pptx", "doc", "xls", "ppt"})
    if (*ext == office) return SearchKind::Office;
  if (is_binary_extension(*ext)) return SearchKind::Skip;
  if (is_text_extension(*ext)) return SearchKind::Text;
  return SearchKind::Skip;
}

Json make_hit(std::string_view path, std::string_view rel_path, std::uint64_t line_no, std::string_view trimmed,
              std::size_t match_start, std::size_t match_end) {
  // `cut` is a byte index that advances by whole code points, so the cut never splits a character.
  std::size_t cut = 0, chars = 0;
  while (cut < trimmed.size() && chars < kLineTextChars) {
    ++cut;
    while (cut < trimmed.size() && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) ++cut;
    ++chars;
  }
  std::string line_text(trimmed.substr(0, cut));
  // Only the text is shortened; the match offsets stay as they were and can lie beyond it.
  if (cut < trimmed.size()) line_text += "…";
  Json hit = Json::object();
  hit["path"] = to_valid_utf8(path);  // the root as given joined with the bridge form of `rel`
  hit["relPath"] = to_bridge_name(rel_path);
  hit["line"] = line_no;
  // One-based and relative to the trimmed line: match_start 4 gives column 5.
  hit["column"] = static_cast<std::uint64_t>(match_start) + 1;
  hit["lineText"] = std::move(line_text);
  hit["matchStart"] = static_cast<std::uint64_t>(match_start);
  hit["matchEnd"] = static_cast<std::uint64_t>(match_end);
  return hit;
}

std::expected<std::uint64_t, AppError> run_search(const SearchQuery& q, const AllowedPath& root, const CancelFlag& cancel,
                                                  HitSender send, const std::optional<std::string>& cache_dir) {
  if (q.query.empty()) return std::unexpected(AppError::invalid_arg("搜索词不能为空"));
  // The root is opened before the pattern is compiled, so a missing folder is reported first when
  // both are wrong.
  auto root_fd = open_root(root);
  if (!root_fd) return std::unexpected(root_fd.error());
  auto matcher = SearchMatcher::compile(q.query, q.is_regex, q.case_sensitive);
  if (!matcher) return std::unexpected(AppError::invalid_arg("正则无效: " + matcher.error()));
  // A requested maximum of 0 is raised to 1.
  SearchContext ctx{q, **matcher, cancel, send, std::max<std::uint64_t>(q.max_results.value_or(kDefaultHitLimit), 1),
                    cache_dir};
  // Checked after validation, so a bad pattern is still an error when the root lies in an excluded
  // folder.
  if (path_has_excluded_component(q.root) || !*root_fd) return 0;
  const std::size_t threads = walker_thread_count();
  // Sized once before the walk; the threads hold references into it, so it must not grow while
  // they run.
  std::vector<Worker> workers(threads);
  for (Worker& w : workers) w.scratch = (*matcher)->make_scratch();
  walk_parallel(root_fd->get(), threads,
                [&](const WalkEntry& e, std::size_t worker) { return visit_search_entry(e, ctx, workers[worker]); });
  return ctx.sent();
}

std::expected<std::uint64_t, AppError> run_warm(const AllowedPath& root, const CancelFlag& stop,
                                                const std::optional<std::string>& cache_dir) {
  auto root_fd = open_root(root);
  if (!root_fd) return std::unexpected(root_fd.error());
  if (path_has_excluded_component(root.given()) || !*root_fd) return 0;
  std::atomic<std::uint64_t> count{0};
  // No Worker is needed, as nothing is matched; the threads share only the atomic counter.
  walk_parallel(root_fd->get(), walker_thread_count(), [&](const WalkEntry& e, std::size_t) {
    if (stop->load(std::memory_order_relaxed)) return WalkAction::Quit;
    if (is_excluded_name(e.name)) return WalkAction::SkipDir;
    // Without a filter the extension decides; a filter would never yield Office.
    if (e.type != EntryType::File || classify_for_search(e.name, std::nullopt) != SearchKind::Office)
      return WalkAction::Continue;
    struct stat st{};
    int fd = open_entry(e, st);
    if (fd < 0) return WalkAction::Continue;
    UniqueFd file(fd);
    // The same limit as in the search, so no document is extracted that a search would pass over.
    if (static_cast<std::uint64_t>(st.st_size) > kOfficeSizeLimit) return WalkAction::Continue;
    if (extract_office_text(join_under_root(root.given(), e.rel_path), cache_dir, fd)) count.fetch_add(1);
    return WalkAction::Continue;
  });
  return count.load();
}

}  // namespace tovrin
