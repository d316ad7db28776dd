#pragma once
// A fixed set of worker threads taking jobs from one queue.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovrin {

class WorkerPool {
 public:
  // A job is told whether it runs (false) or was dropped unrun at shutdown (true).
  using Job = std::function<void(bool cancelled)>;

  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // runs nothing new: queued jobs are called with cancelled = true
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Job job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tovrin
