/*
 * Hands f by address to a new POSIX thread and joins it before returning, so the caller blocks
 * until f has ended.
 */
#include "lib/threads/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace tovrin {

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> f) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // A refused size skips the creation and is reported through the same rc.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
          (*static_cast<std::function<void()>*>(p))();
          return nullptr;
        },
        &f);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // The thread uses f through a pointer to this function's own parameter, so returning before the
  // join would leave that pointer dangling.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace tovrin
