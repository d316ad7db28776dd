/*
 * Runs commands for tests without a window, and supplies temporary folders, file helpers and a
 * thread that swaps two paths. A call is dispatched with a fresh responder, which stores the
 * answer, raises a flag and wakes the shell; wait pumps the shell until that flag is up, then
 * copies the reply out. Locks guard replies and events, so they may arrive from other threads.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <stdio.h>

#include "commands/command_table.hpp"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/json/json_text.hpp"
#include "platform/folders.hpp"

namespace tovrin::test {
namespace {

// The dispatcher answers it as a Responder while the test watches it as a PendingCall. It keeps
// only a reference to the shell, which must outlive a late answer.
class CollectingResponder : public Responder, public PendingCall {
 public:
  explicit CollectingResponder(HeadlessShell& shell) : shell_(shell) {}
  // Answers written as JSON text beforehand are read back, as the page would.
  void resolve(Json value) override {
    finish(true, is_raw_json(value) ? parse_json_text(json_text(value)) : std::move(value));
  }
  void reject(Json error) override { finish(false, std::move(error)); }
  void channel_message(std::uint64_t, Json message) override {
    std::lock_guard lock(mutex_);
    reply_.channel.push_back(std::move(message));
  }
  bool done() const override { return done_.load(); }
  // Returns a copy, so the reply can be read more than once.
  Reply take() override {
    std::lock_guard lock(mutex_);
    return reply_;
  }
  std::size_t channel_count() override {
    std::lock_guard lock(mutex_);
    return reply_.channel.size();
  }

 private:
  void finish(bool ok, Json v) {
    {
      std::lock_guard lock(mutex_);
      reply_.ok = ok;
      (ok ? reply_.value : reply_.error) = std::move(v);
    }
    // Set after the reply is complete, so whoever sees true finds the whole answer. Waking comes
    // last, or the pump could test the flag while it is still false.
    done_.store(true);
    shell_.wake();
  }
  HeadlessShell& shell_;
  std::mutex mutex_;
  Reply reply_;
  std::atomic<bool> done_{false};
};

// The user's own folders, as the application is given them at start-up; tests that write
// settings or the search cache point the overrides at their temporary folders.
HostFolders user_folders() { return {platform::config_dir(), platform::search_cache_dir()}; }

}  // namespace

// The sink uses mutex_ and events_, which are declared before the shell and therefore outlive it.
TestHost::TestHost()
    : owned_shell_(std::make_unique<HeadlessShell>([this](std::string_view event, const Json& payload) {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(event), payload);
      })),
      shell(*owned_shell_),
      app(std::make_unique<App>(shell, user_folders())) {}

TestHost::TestHost(HeadlessShell& external) : shell(external), app(std::make_unique<App>(shell, user_folders())) {}

// The app was built on the shell, so it goes while the shell still exists.
TestHost::~TestHost() { app.reset(); }

Reply TestHost::call(const std::string& command, const Json& args, const CommandTable* table) {
  return wait(start(command, args, table));
}

std::shared_ptr<PendingCall> TestHost::start(const std::string& command, const Json& args, const CommandTable* table) {
  auto responder = std::make_shared<CollectingResponder>(shell);
  invoke_dispatch(*app, table ? *table : command_table(), Call{command, args, responder});
  return responder;
}

// Each call has its own flag, so several started calls can be waited for in any order.
Reply TestHost::wait(const std::shared_ptr<PendingCall>& call) {
  shell.pump_until([&] { return call->done(); });
  return call->take();
}

std::vector<std::pair<std::string, Json>> TestHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, hence the writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tovrin-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Canonical from the start, so expectations can compare with canonical forms.
  path_ = std::filesystem::canonical(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away rights on the folder, which would stop the removal. The error_code
  // forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Written by length, so zero bytes inside the data are kept.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (const auto& [k, v] : object.items()) out.push_back(k);
  return out;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string page_source(const std::string& path) {
  // Two levels up from the fixtures: /r/tests/fixtures leads to /r/frontend/src.
  const std::filesystem::path page = std::filesystem::path(TOVRIN_FIXTURES).parent_path().parent_path() / "frontend" / "src";
  return read_bytes(page / path);
}

EntrySwapper::EntrySwapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
  thread_ = std::thread([this] {
    while (!stop_.load())
      if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
  });
}

EntrySwapper::~EntrySwapper() {
  stop_ = true;
  // Joined before the paths and counters the thread uses are destroyed. An odd number of swaps
  // leaves the two entries exchanged.
  thread_.join();
}

}  // namespace tovrin::test
