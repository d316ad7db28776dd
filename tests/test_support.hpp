#pragma once
// Helpers for host tests: a headless host that runs calls through the real dispatcher,
// temporary folders, and small file utilities.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "headless_shell.hpp"
#include "lib/core/dispatch.hpp"

namespace tovrin::test {

// One answered call: ok with value, or the error exactly as the page would get it.
struct Reply {
  bool ok = false;
  Json value;
  Json error;
  std::vector<Json> channel;  // channel messages in arrival order
};

// A call that has been dispatched and may still be running.
class PendingCall {
 public:
  virtual ~PendingCall() = default;
  virtual bool done() const = 0;
  virtual Reply take() = 0;
  // Channel messages received so far.
  virtual std::size_t channel_count() = 0;
};

class TestHost {
 public:
  TestHost();
  // Runs on a shell of the test's own (its events go to that shell's sink).
  explicit TestHost(HeadlessShell& shell);
  ~TestHost();
  // Dispatches on this thread (the main thread), then pumps main-thread work until answered.
  Reply call(const std::string& command, const Json& args = Json::object(), const CommandTable* table = nullptr);
  // Dispatches without waiting; `wait` pumps main-thread work until that call is answered.
  std::shared_ptr<PendingCall> start(const std::string& command, const Json& args = Json::object(),
                                     const CommandTable* table = nullptr);
  Reply wait(const std::shared_ptr<PendingCall>& call);

  std::vector<std::pair<std::string, Json>> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::unique_ptr<HeadlessShell> owned_shell_;  // declared before `shell`, which may refer to it

 public:
  HeadlessShell& shell;
  std::unique_ptr<App> app;
};

// A fresh folder under the system temp folder, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void write_bytes(const std::string& path, std::string_view bytes);

// Another process's attack on a checked path: exchanges two entries (a folder and a link to
// elsewhere) in a tight loop on its own thread until it is destroyed.
class EntrySwapper {
 public:
  EntrySwapper(std::string a, std::string b);
  ~EntrySwapper();
  int swaps() const { return swaps_.load(); }

 private:
  std::string a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};
std::string read_bytes(const std::string& path);
// The text of a page source file, by its path under frontend/src.
std::string page_source(const std::string& path);
// The keys of a JSON object in their order.
std::vector<std::string> keys(const Json& object);

}  // namespace tovrin::test
