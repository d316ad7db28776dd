#include "platform/headless_browser.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tovrin::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// This process's environment with each of `overrides` ("NAME=value") in place of its own.
std::vector<std::string> merged_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> out;
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                [&](const std::string& o) { return name_of(o) == name_of(entry); });
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), overrides.begin(), overrides.end());
  return out;
}

// A started browser: the leader of its own process group, whose id is the leader's pid.
class BrowserGroup {
 public:
  static std::expected<BrowserGroup, int> spawn(const std::string& program, const std::vector<std::string>& args,
                                                const std::vector<std::string>& env, int stdout_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Its diagnostics (the browser writes D-Bus noise there) are of no use to anyone.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = merged_environment(env);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return std::unexpected(err);
    return BrowserGroup(pid);
  }

  BrowserGroup(BrowserGroup&& other) noexcept : pid_(other.pid_), reaped_(other.reaped_) { other.pid_ = 0; }
  BrowserGroup(const BrowserGroup&) = delete;
  BrowserGroup& operator=(const BrowserGroup&) = delete;
  ~BrowserGroup() {
    if (pid_ > 0) end(std::chrono::seconds(2));
  }

  pid_t pid() const { return pid_; }

  // True once the leader has exited (it is then reaped).
  bool exited() {
    if (reaped_) return true;
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_ || (got < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
  }

  // Waits for the leader to exit until `deadline`; true when it did.
  bool wait_until(Clock::time_point deadline) {
    while (!exited()) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Ends the whole group: SIGTERM, up to `grace` for it to go, then SIGKILL; the leader is reaped.
  void end(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    auto deadline = Clock::now() + grace;
    ::kill(-pid_, SIGTERM);
    wait_until(deadline);
    // Members that outlive the leader keep its group: wait for them too, then kill what is left.
    while (group_alive() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!reaped_ || group_alive()) ::kill(-pid_, SIGKILL);
    if (!reaped_) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    }
    pid_ = 0;
  }

 private:
  explicit BrowserGroup(pid_t pid) : pid_(pid) {}
  bool group_alive() const { return ::kill(-pid_, 0) == 0; }

  pid_t pid_;
  bool reaped_ = false;
};

// CPU ticks (user and system, with those of reaped children) of the processes of group `pgid`
// and of every descendant of its leader, from /proc.
std::uint64_t group_cpu_ticks(pid_t pgid) {
  struct Entry {
    pid_t pid, ppid, pgrp;
    std::uint64_t ticks;
  };
  std::vector<Entry> all;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;  // gone meanwhile
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime.
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long ppid = 0, pgrp = 0, skip = 0;
    std::uint64_t utime = 0, stime = 0, cutime = 0, cstime = 0;
    fields >> state >> ppid >> pgrp;
    for (int i = 0; i < 7; ++i) fields >> skip;
    fields >> utime >> stime >> cutime >> cstime;
    if (fields) all.push_back({static_cast<pid_t>(pid), static_cast<pid_t>(ppid), static_cast<pid_t>(pgrp), utime + stime + cutime + cstime});
  }
  ::closedir(proc);
  std::vector<pid_t> members = {pgid};
  for (std::size_t grew = 1; grew > 0;) {  // descendants that left the group (their own sessions)
    grew = 0;
    for (const Entry& e : all)
      if (std::find(members.begin(), members.end(), e.pid) == members.end() &&
          (e.pgrp == pgid || std::find(members.begin(), members.end(), e.ppid) != members.end())) {
        members.push_back(e.pid);
        ++grew;
      }
  }
  std::uint64_t ticks = 0;
  for (const Entry& e : all)
    if (std::find(members.begin(), members.end(), e.pid) != members.end()) ticks += e.ticks;
  return ticks;
}

// The watchdog of one run: ends it at `most`, or once it has made no progress (more CPU time
// than ever before, or more output) for `stall`.
class Progress {
 public:
  Progress(pid_t pgid, const RunLimits& limits)
      : pgid_(pgid), stall_(limits.stall), last_(Clock::now()), most_(last_ + limits.most),
        every_(std::clamp(limits.stall / 5, std::chrono::milliseconds(20), std::chrono::milliseconds(500))) {}

  // Counts `output_bytes` (the run's output so far) and, now and then, the group's CPU time;
  // false once the run is to be ended.
  bool keeps_going(std::uint64_t output_bytes) {
    auto now = Clock::now();
    if (output_bytes > output_) {
      output_ = output_bytes;
      last_ = now;
    }
    if (now >= next_sample_) {
      next_sample_ = now + every_;
      std::uint64_t ticks = group_cpu_ticks(pgid_);
      if (ticks > ticks_) {
        ticks_ = ticks;
        last_ = now;
      }
    }
    return now < most_ && now - last_ < stall_;
  }

  // How long to wait before asking again.
  std::chrono::milliseconds pause() const { return std::min(every_, std::chrono::milliseconds(100)); }

 private:
  pid_t pgid_;
  std::chrono::milliseconds stall_;
  Clock::time_point last_, most_, next_sample_{};
  std::chrono::milliseconds every_;
  std::uint64_t ticks_ = 0, output_ = 0;
};

// The size of the file at `path`, 0 when there is none.
std::uint64_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

std::optional<std::string> find_browser() {
  if (is_executable_file("/usr/bin/chromium")) return std::string("/usr/bin/chromium");
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;  // a relative entry would depend on the working folder
    std::string candidate = std::string(folder) + "/chromium";
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> browser_base_args(const std::string& run_dir) {
  std::vector<std::string> args = {
      "--user-data-dir=" + run_dir + "/profile", "--disk-cache-dir=" + run_dir + "/cache",
      "--crash-dumps-dir=" + run_dir + "/crash", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
  };
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

std::vector<std::string> browser_environment(const std::string& run_dir) {
  return {"TMPDIR=" + run_dir, "XDG_CONFIG_HOME=" + run_dir, "XDG_CACHE_HOME=" + run_dir};
}

std::expected<RunEnd, int> run_browser(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env, const RunLimits& limits,
                                       const std::string& output) {
  auto group = BrowserGroup::spawn(program, args, env, -1);
  if (!group) return std::unexpected(group.error());
  Progress progress(group->pid(), limits);
  RunEnd end = RunEnd::Finished;
  while (!group->exited()) {
    if (!progress.keeps_going(file_size(output))) {
      end = RunEnd::TimedOut;
      break;
    }
    std::this_thread::sleep_for(progress.pause());
  }
  group->end(limits.grace);
  return end;
}

std::expected<OutputRead, int> read_browser_output(const std::string& program,
                                                   const std::vector<std::string>& args,
                                                   const std::vector<std::string>& env,
                                                   const RunLimits& limits, std::size_t piece,
                                                           std::size_t max_bytes,
                                                           const std::function<bool(std::string_view)>& enough) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  auto group = BrowserGroup::spawn(program, args, env, fds[1]);
  ::close(fds[1]);
  if (!group) {
    ::close(fds[0]);
    return std::unexpected(group.error());
  }
  OutputRead read;
  std::vector<char> buffer(piece);
  bool leader_gone = false;
  Progress progress(group->pid(), limits);
  for (;;) {
    if (!progress.keeps_going(read.output.size())) {
      read.end = RunEnd::TimedOut;
      break;
    }
    // Short waits, so that a leader that has exited while a member of its group still holds the
    // pipe open ends the reading once nothing more is waiting in the pipe.
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(progress.pause().count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      if (leader_gone) break;
      leader_gone = group->exited();
      continue;
    }
    ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of the output, or a read error
    read.output.append(buffer.data(), static_cast<std::size_t>(n));
    if (enough(read.output) || read.output.size() >= max_bytes) break;
  }
  ::close(fds[0]);
  group->end(limits.grace);
  return read;
}

}  // namespace tovrin::platform
