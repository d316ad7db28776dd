/*
 * Starts a private dbus-daemon as a child process and runs a small GLib service on it from a
 * separate thread. start() reads the daemon's address from a pipe and exports it;
 * serve_file_manager() connects to that address, so it comes second. Calls are recorded on the
 * service thread and copied out by shown(), with mutex_ guarding the list between threads.
 */
#include "session_bus.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <future>

namespace tovrin::test {
namespace {

constexpr const char* kFileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
  </interface>
</node>)";

}  // namespace

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return nullptr;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
    // Reached when exec fails. The pipe then closes with nothing written, so the parent reads an
    // empty address and start() returns null.
    _exit(127);
  }
  // With the parent's write end still open, the read loop would never see end of file if the
  // daemon exited without printing.
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return nullptr;
  }
  std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus());
  bus->daemon_pid_ = pid;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') bus->address_ += c;
  close(pipe_fds[0]);
  if (bus->address_.empty()) return nullptr;  // the destructor ends and reaps the daemon
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address_.c_str(), 1);
  return bus;
}

PrivateSessionBus::~PrivateSessionBus() {
  if (loop_) {
    // The service thread still uses loop_ and context_, so it must finish before they are
    // released.
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  if (daemon_pid_ > 0) {
    kill(daemon_pid_, SIGTERM);
    waitpid(daemon_pid_, nullptr, 0);
  }
}

void PrivateSessionBus::serve_file_manager() {
  std::promise<void> ready;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this, &ready] {
    // GDBus delivers method calls to the context that is thread-default at registration, so the
    // push comes first and on_call runs in this loop.
    g_main_context_push_thread_default(context_);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&PrivateSessionBus::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    ready.set_value();
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(info);
    g_object_unref(connection);
    g_main_context_pop_thread_default(context_);
  });
  // Holds the caller until the name request has finished, and keeps ready alive while the thread
  // uses it by reference.
  ready.get_future().wait();
}

std::vector<std::vector<std::string>> PrivateSessionBus::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void PrivateSessionBus::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
  auto* bus = static_cast<PrivateSessionBus*>(self);
  if (g_strcmp0(method, "ShowItems") == 0) {
    GVariantIter* iter = nullptr;
    const char* startup = nullptr;
    // The iterator must be freed here, while &s lends strings owned by params, so uris keeps
    // copies.
    g_variant_get(params, "(as&s)", &iter, &startup);
    std::vector<std::string> uris;
    const char* uri = nullptr;
    while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
    g_variant_iter_free(iter);
    std::lock_guard lock(bus->mutex_);
    bus->shown_.push_back(std::move(uris));
  }
  // Sent after the recording, so once a caller has its reply, shown() includes that call.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace tovrin::test
