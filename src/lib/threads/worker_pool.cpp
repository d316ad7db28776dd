/*
 * Workers sleep on wake_ until there is a job or a shutdown. mutex_ guards queue_ and stopping_,
 * and jobs are called outside it, so a job may itself submit.
 */
#include "lib/threads/worker_pool.hpp"

namespace tovrin {

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
  // Runs on the destroying thread after the joins, when no worker is still inside a job.
  for (auto& job : dropped) job(true);
}

void WorkerPool::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(job));
      // A moved-from std::function is in an unspecified state, so it is emptied for the test
      // below.
      job = nullptr;
    }
  }
  if (job) {
    job(true);
    return;
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job(false);
  }
}

}  // namespace tovrin
