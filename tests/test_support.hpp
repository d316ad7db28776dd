#pragma once
// Helpers for host tests: a headless host that runs calls through the real dispatcher,
// temporary folders, and small file utilities.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "headless_shell.hpp"
#include "lib/dispatch.hpp"

namespace tovrin::test {

// One answered call: ok with value, or the error exactly as the page would get it.
struct Reply {
  bool ok = false;
  Json value;
  Json error;
  std::vector<Json> channel;  // channel messages in arrival order
};

class TestHost {
 public:
  TestHost();
  // Runs on a shell of the test's own (its events go to that shell's sink).
  explicit TestHost(HeadlessShell& shell);
  ~TestHost();
  // Dispatches on this thread (the main thread), then pumps main-thread work until answered.
  Reply call(const std::string& command, const Json& args = Json::object(), const CommandTable* table = nullptr);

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
std::string read_bytes(const std::string& path);
// The keys of a JSON object in their order.
std::vector<std::string> keys(const Json& object);

}  // namespace tovrin::test
