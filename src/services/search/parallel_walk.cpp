/*
 * Walks a folder tree with several threads and calls a visitor for each entry that the ignore
 * files leave in. Every worker has its own queue of folders and file batches, takes from others
 * when it is empty, and pushes the subfolders it finds. A shared counter of unfinished work tells
 * the workers when the tree is done, and a shared flag stops them early. Folders are opened
 * relative to their parent's descriptor, which reference counting keeps open as long as work
 * depends on it.
 */
#include "services/search/parallel_walk.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

#include "services/search/ignore_rules.hpp"

namespace tovrin {
namespace {

constexpr std::size_t kMaxThreads = 12;
// Folders with more files than this hand them out in chunks so that other threads can help.
constexpr std::size_t kFileChunk = 48;
constexpr std::string_view kIgnoreFileName = ".ignore";
constexpr std::size_t kIgnoreFileMax = 1 << 20;

// An open folder, closed when the last piece of work that needs it is done.
class DirHandle {
 public:
  explicit DirHandle(int fd) : fd_(fd) {}
  // A copy would close the same descriptor twice; sharing goes through shared_ptr instead.
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The ignore files in effect for a folder: its own, then those of its ancestors.
struct IgnoreChain {
  std::shared_ptr<const IgnoreChain> parent;
  std::string base;  // the folder of the ignore file, relative to the root ("" for the root)
  IgnoreRules rules;
};

// The nearest ignore file with a verdict wins, so a Keep in a subfolder overrides an Ignore
// further up.
IgnoreVerdict ignore_verdict(const IgnoreChain* chain, std::string_view rel, bool is_dir) {
  for (; chain; chain = chain->parent.get()) {
    // Each file's rules see paths relative to its own folder: with the base "src", "src/a/b.c"
    // becomes "a/b.c". rel must therefore lie below the base.
    std::string_view sub = chain->base.empty() ? rel : rel.substr(chain->base.size() + 1);
    IgnoreVerdict v = chain->rules.match(sub, is_dir);
    if (v != IgnoreVerdict::None) return v;
  }
  return IgnoreVerdict::None;
}

// A folder still to be read. Holding the parent's handle keeps its descriptor valid until this
// folder has been opened by name.
struct DirWork {
  std::shared_ptr<DirHandle> parent;  // null for the root, whose descriptor is `root_fd`
  std::string name;
  std::string rel;
  std::shared_ptr<const IgnoreChain> ignores;
};

struct FileChunk {
  std::shared_ptr<DirHandle> dir;
  std::string rel_dir;
  std::vector<std::string> names;
};

using Work = std::variant<DirWork, FileChunk>;

struct Queue {
  std::mutex mutex;
  std::deque<Work> items;
};

struct RawEntry {
  std::string name;
  EntryType type;
};

EntryType type_of(int dir_fd, const char* name, unsigned char d_type) {
  switch (d_type) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Dir;
    case DT_LNK: return EntryType::Link;
    // Some file systems do not report a type, so the entry is looked up instead. Links are not
    // followed, and a failed lookup counts as Other.
    case DT_UNKNOWN: break;
    default: return EntryType::Other;
  }
  struct stat st{};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::Other;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  if (S_ISDIR(st.st_mode)) return EntryType::Dir;
  if (S_ISLNK(st.st_mode)) return EntryType::Link;
  return EntryType::Other;
}

// All entries of an open folder but "." and "..".
void read_entries(int fd, std::vector<char>& buf, std::vector<RawEntry>& out) {
  out.clear();
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    // An error ends the listing like the end of the folder does; the entries read so far are kept.
    if (n <= 0) return;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<const struct dirent64*>(buf.data() + off);
      // Records vary in length, so the step comes from the record itself. Names are copied because
      // the next call overwrites the buffer.
      off += d->d_reclen;
      std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      out.push_back({std::string(name), type_of(fd, d->d_name, d->d_type)});
    }
  }
}

std::string read_small_file(int dir_fd, const char* name) {
  // O_NONBLOCK keeps the open from hanging if the name has become a pipe since the listing, and
  // the fstat below then rejects it. A file that cannot be opened counts as empty.
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char chunk[8192];
    for (;;) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // The limit is tested before appending, so the text can exceed it by at most one chunk.
      if (n <= 0 || text.size() > kIgnoreFileMax) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

std::string join_rel(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir).append(1, '/').append(name);
  return out;
}

class Walk {
 public:
  Walk(int root_fd, std::size_t threads, const WalkVisitor& visit)
      : root_fd_(root_fd), queues_(threads), visit_(visit) {}

  // The calling thread is worker 0, so one thread fewer is started than there are queues. The root
  // is queued first, or the workers could find nothing pending and leave.
  void run() {
    push(0, DirWork{nullptr, "", "", nullptr});
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < queues_.size(); ++i) threads.emplace_back([this, i] { work(i); });
    work(0);
    for (auto& t : threads) t.join();
  }

 private:
  void push(std::size_t worker, Work w) {
    // Counted before the item becomes visible; otherwise another worker could finish it and bring
    // the counter to zero too early.
    pending_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(queues_[worker].mutex);
    queues_[worker].items.push_back(std::move(w));
  }

  bool pop(std::size_t worker, Work& out) {
    {
      Queue& own = queues_[worker];
      std::lock_guard lock(own.mutex);
      if (!own.items.empty()) {
        // The owner takes its newest item and goes depth first, while others take the oldest from
        // the front. Only one queue is locked at a time, so workers cannot deadlock.
        out = std::move(own.items.back());
        own.items.pop_back();
        return true;
      }
    }
    for (std::size_t k = 1; k < queues_.size(); ++k) {
      Queue& other = queues_[(worker + k) % queues_.size()];
      std::lock_guard lock(other.mutex);
      if (!other.items.empty()) {
        out = std::move(other.items.front());
        other.items.pop_front();
        return true;
      }
    }
    // Empty queues do not mean the end, because a running worker may still push; work() checks the
    // counter for that.
    return false;
  }

  void work(std::size_t worker) {
    std::vector<char> buf(64 * 1024);
    std::vector<RawEntry> entries;
    int idle = 0;
    while (!quit_.load(std::memory_order_relaxed)) {
      Work w;
      if (!pop(worker, w)) {
        if (pending_.load(std::memory_order_acquire) == 0) return;
        // Yields 63 times in a row, then sleeps between attempts to avoid burning a core while
        // others are busy.
        if (++idle < 64) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::microseconds(50));
        continue;
      }
      idle = 0;
      if (auto* dir = std::get_if<DirWork>(&w)) walk_dir(worker, *dir, buf, entries);
      else visit_chunk(worker, std::get<FileChunk>(w));
      w = DirWork{};  // drop the folder handle before the work counts as done
      // Comes after the item's own pushes, so the counter can reach zero only when no work is
      // queued or running.
      pending_.fetch_sub(1, std::memory_order_acq_rel);
    }
  }

  // The visitor runs on several threads at once and must allow for that; the worker index lets it
  // keep data per thread. After Quit, other workers may still finish the entry they are on.
  bool visit(const WalkEntry& e, std::size_t worker, WalkAction& action) {
    action = visit_(e, worker);
    if (action == WalkAction::Quit) quit_.store(true, std::memory_order_relaxed);
    return action != WalkAction::Quit;
  }

  void visit_chunk(std::size_t worker, const FileChunk& chunk) {
    for (const std::string& name : chunk.names) {
      if (quit_.load(std::memory_order_relaxed)) return;
      std::string rel = join_rel(chunk.rel_dir, name);
      WalkAction action;
      if (!visit({chunk.dir->fd(), name, rel, EntryType::File}, worker, action)) return;
    }
  }

  void walk_dir(std::size_t worker, DirWork& work, std::vector<char>& buf, std::vector<RawEntry>& entries) {
    int parent_fd = work.parent ? work.parent->fd() : root_fd_;
    // Opening "." gives the root a descriptor of its own, so the handle can close it and leave
    // root_fd to the caller.
    const char* name = work.parent ? work.name.c_str() : ".";
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    auto dir = std::make_shared<DirHandle>(fd);
    read_entries(fd, buf, entries);

    std::shared_ptr<const IgnoreChain> ignores = work.ignores;
    // The ignore file can come anywhere in the listing, so it is looked for before any entry is
    // judged.
    for (const RawEntry& e : entries) {
      if (e.name == kIgnoreFileName && e.type == EntryType::File) {
        IgnoreRules rules = IgnoreRules::parse(read_small_file(fd, e.name.c_str()));
        if (!rules.empty())
          ignores = std::make_shared<const IgnoreChain>(IgnoreChain{work.ignores, work.rel, std::move(rules)});
        break;
      }
    }

    FileChunk chunk{dir, work.rel, {}};
    const bool share_files = entries.size() > kFileChunk;
    for (RawEntry& e : entries) {
      if (quit_.load(std::memory_order_relaxed)) return;
      std::string rel = join_rel(work.rel, e.name);
      // An ignored folder is neither visited nor queued, so a Keep rule inside it has no effect.
      if (ignores && ignore_verdict(ignores.get(), rel, e.type == EntryType::Dir) == IgnoreVerdict::Ignore) continue;
      if (e.type == EntryType::File && share_files) {
        chunk.names.push_back(std::move(e.name));
        if (chunk.names.size() == kFileChunk) {
          push(worker, std::move(chunk));
          // The old chunk was moved from, so a new one is set up. A folder of 100 files gives
          // chunks of 48, 48 and 4.
          chunk = FileChunk{dir, work.rel, {}};
        }
        continue;
      }
      WalkAction action;
      if (!visit({fd, e.name, rel, e.type}, worker, action)) return;
      // The visitor decides before the folder is queued. Links are reported to it but never
      // entered.
      if (e.type == EntryType::Dir && action == WalkAction::Continue)
        push(worker, DirWork{dir, std::move(e.name), std::move(rel), ignores});
    }
    if (!chunk.names.empty()) push(worker, std::move(chunk));
  }

  int root_fd_;
  std::vector<Queue> queues_;
  const WalkVisitor& visit_;
  std::atomic<std::size_t> pending_{0};
  std::atomic<bool> quit_{false};
};

}  // namespace

std::size_t walker_thread_count() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here.
  return std::clamp<std::size_t>(n, 1, kMaxThreads);
}

// Returns only after all workers have ended, so the visitor may safely refer to the caller's local
// variables.
void walk_parallel(int root_fd, std::size_t threads, const WalkVisitor& visit) {
  Walk(root_fd, std::max<std::size_t>(threads, 1), visit).run();
}

}  // namespace tovrin
