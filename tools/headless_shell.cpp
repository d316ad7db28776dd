/*
 * Runs queued jobs on whichever thread calls pump_until, while other threads add them through
 * run_on_main under a shared mutex.
 */
#include "headless_shell.hpp"

namespace tovrin {

void HeadlessShell::emit(std::string_view event, const Json& payload) {
  if (sink_) sink_(event, payload);
}

void HeadlessShell::run_on_main(std::function<void()> f) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(f));
  }
  cv_.notify_all();
}

void HeadlessShell::allow_asset_scope(const std::string& canonical_dir) { asset_scope_.add(canonical_dir); }

std::vector<std::string> HeadlessShell::asset_scope() const { return asset_scope_.folders(); }

// Taking the mutex, even briefly, keeps the notification from falling between the waiter's check
// of done() and its sleep.
void HeadlessShell::wake() {
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

void HeadlessShell::pump_until(const std::function<bool()>& done) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // done() is called with the mutex held, so it must not call wake or run_on_main.
      cv_.wait(lock, [&] { return !queue_.empty() || done(); });
      // Waiting jobs run first, even once done() is true.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so a job may queue another.
    job();
  }
}

}  // namespace tovrin
