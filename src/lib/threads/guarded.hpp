#pragma once
// A value behind a reader-writer lock that remembers when a writer ended abnormally.
//
// A writer that lets an exception escape while holding the lock poisons it: from then on
// every reader and writer is told so (they get std::nullopt / false) and takes its own
// fall-back. C++ locks have no such state of their own, so it is modelled here.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>

namespace tovrin {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}

  // Runs f(T&) under the write lock. Returns the result of f, or nothing when poisoned.
  // An exception from f poisons the lock and propagates.
  template <class F>
  auto write(F&& f) {
    using R = std::invoke_result_t<F, T&>;
    std::unique_lock lock(mutex_);
    PoisonOnUnwind guard{poisoned_};
    if constexpr (std::is_void_v<R>) {
      if (poisoned_.load()) return false;
      f(value_);
      return true;
    } else {
      if (poisoned_.load()) return std::optional<R>{};
      return std::optional<R>{f(value_)};
    }
  }

  // Runs f(const T&) under the read lock. Returns the result, or nothing when poisoned.
  template <class F>
  auto read(F&& f) const {
    using R = std::invoke_result_t<F, const T&>;
    std::shared_lock lock(mutex_);
    if constexpr (std::is_void_v<R>) {
      if (poisoned_.load()) return false;
      f(value_);
      return true;
    } else {
      if (poisoned_.load()) return std::optional<R>{};
      return std::optional<R>{f(value_)};
    }
  }

  bool is_poisoned() const { return poisoned_.load(); }

 private:
  struct PoisonOnUnwind {
    std::atomic<bool>& flag;
    int exceptions_at_entry = std::uncaught_exceptions();
    ~PoisonOnUnwind() {
      if (std::uncaught_exceptions() > exceptions_at_entry) flag.store(true);
    }
  };

  mutable std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace tovrin
