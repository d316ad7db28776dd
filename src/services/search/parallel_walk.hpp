#pragma once
// A parallel walk of a folder tree from an open folder descriptor. Every folder is opened
// relative to its parent's descriptor without following links, so the walk never leaves the
// tree; hidden entries are included; ignore rules come only from files named ".ignore" in
// the root and below. Folders are shared between threads through work-stealing queues.
#include <cstddef>
#include <functional>
#include <string_view>

namespace tovrin {

enum class EntryType { File, Dir, Link, Other };

struct WalkEntry {
  int dir_fd;                 // the open folder that holds the entry
  std::string_view name;      // the entry's name in that folder
  std::string_view rel_path;  // relative to the root, components joined by "/"
  EntryType type;
};

enum class WalkAction { Continue, SkipDir, Quit };

// Called concurrently on the walker's threads; `worker` (0 .. threads-1) names the thread,
// for per-thread scratch state. SkipDir on a folder keeps the walk out of it.
using WalkVisitor = std::function<WalkAction(const WalkEntry& entry, std::size_t worker)>;

// The machine's processors, at least 1 and at most 12.
std::size_t walker_thread_count();

// Walks everything below `root_fd` (the root itself is not visited). Unreadable folders are
// passed over. Returns once every thread has finished or a visitor asked to quit.
void walk_parallel(int root_fd, std::size_t threads, const WalkVisitor& visit);

}  // namespace tovrin
