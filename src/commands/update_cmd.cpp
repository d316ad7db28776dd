/*
 * Checks for a release, downloads its installer and hands it over to replace the running program.
 * The three commands share one UpdateSession and build on each other: the check records the digest
 * published for an address, the download looks that digest up and remembers the finished file, and
 * applying accepts just that file, and only when its SHA-256 matches. A download whose address no
 * check has recorded therefore has no digest and is refused when applied. The session's mutex is
 * held for short reads and updates of its fields, not during transfers or hashing.
 */
#include "commands/update_cmd.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <map>
#include <optional>

#include "lib/fs/unique_fd.hpp"
#include "platform/http_client.hpp"
#include "platform/private_temp_dir.hpp"
#include "services/web/download_url.hpp"

#ifndef TOVRIN_RELEASE_API_URL
#error "TOVRIN_RELEASE_API_URL is a build setting"
#endif

namespace tovrin {
namespace {

// The release answer is a few kilobytes; anything near this is not one.
constexpr std::size_t kReleaseInfoLimit = 8 * 1024 * 1024;

// Changes A to Z alone, so the result does not depend on the locale and the bytes of UTF-8 names
// stay as they are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}
// The length test must come first: for a shorter string the subtraction would wrap around and
// substr would throw.
bool ends_with(std::string_view s, std::string_view tail) { return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail; }

AppError http_status_error(std::string_view what, unsigned status) {
  std::string text = fmt::format("{} 返回状态 {}", what, status);
  // A 404 becomes an invalid argument, a 503 an I/O error.
  return status >= 400 && status <= 499 ? AppError::invalid_arg(text) : AppError::io(text);
}

UrlVerdict check_download_url(const std::string& url, const ReleaseSource& source) {
  // The qualified name is needed: inside this namespace the two-argument function hides the
  // three-argument one.
  return tovrin::check_download_url(url, source.download_domains, source.local_test_server);
}

// Turns a verdict into the error shown to the user; nullopt means the address may be used.
std::optional<AppError> refusal(const std::string& url, UrlVerdict verdict) {
  if (verdict == UrlVerdict::NotHttps) return AppError::invalid_arg("下载地址仅支持 https 协议: " + url);
  if (verdict == UrlVerdict::HostRefused) return AppError::invalid_arg("下载地址不在允许的 GitHub 域名白名单内: " + url);
  return std::nullopt;
}

// How the running program was installed, which decides the asset and the hand-off.
enum class InstallKind { AppImage, Package, Other };
InstallKind install_kind(const platform::SelfReplace& handoff) {
  // The AppImage test comes first, so it wins if both would hold.
  if (handoff.running_appimage()) return InstallKind::AppImage;
  return handoff.installed_by_package() ? InstallKind::Package : InstallKind::Other;
}

// The asset an install of this kind can use: the AppImage when running as one, the Debian
// package when the package installed this program, none otherwise. An asset matching by name
// without a string address is passed over.
struct ChosenAsset {
  std::string url;
  std::string sha256;  // the published digest, lowercase hex; empty when none
};
// Returns the first fitting asset in the release's own order. For an AppImage install
// "app-x86_64.AppImage" fits, while "app-aarch64.AppImage" is passed over for its architecture.
std::optional<ChosenAsset> choose_asset(const Json& release, InstallKind kind) {
  if (kind == InstallKind::Other) return std::nullopt;
  const Json* assets = release.contains("assets") ? &release["assets"] : nullptr;
  if (!assets || !assets->is_array()) return std::nullopt;
  for (const Json& asset : *assets) {
    if (!asset.is_object() || !asset.contains("name") || !asset["name"].is_string()) continue;
    std::string name = lower_ascii(asset["name"].get<std::string>());
    bool fits = kind == InstallKind::AppImage
                    ? ends_with(name, ".appimage") && name.find("aarch64") == std::string::npos &&
                          name.find("arm64") == std::string::npos && name.find("armhf") == std::string::npos &&
                          name.find("i686") == std::string::npos
                    : ends_with(name, "_amd64.deb");
    if (!fits || !asset.contains("browser_download_url") || !asset["browser_download_url"].is_string()) continue;
    ChosenAsset chosen{asset["browser_download_url"].get<std::string>(), {}};
    if (asset.contains("digest") && asset["digest"].is_string()) {
      std::string digest = lower_ascii(asset["digest"].get<std::string>());
      // "sha256:" is seven characters, so "sha256:AB12…" is kept as "ab12…", the lowercase form
      // GLib's checksum also yields. A digest of another algorithm leaves the field empty, and
      // apply_update then refuses the file.
      if (digest.starts_with("sha256:")) chosen.sha256 = digest.substr(7);
    }
    return chosen;
  }
  return std::nullopt;
}

// Reads the file in pieces of 1 MiB, so its size does not matter for memory. On failure err holds
// the errno and the string is empty; callers must test err, which is 0 on success.
std::string sha256_of_file(const std::string& path, int& err) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    err = errno;
    return {};
  }
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    // A read interrupted by a signal is repeated; treating it as an error would fail a good file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      g_checksum_free(sum);
      return {};
    }
    if (n == 0) break;
    g_checksum_update(sum, buffer.data(), n);
  }
  // The checksum object owns the text it returns, so it is copied before the object is freed.
  std::string hex = g_checksum_get_string(sum);
  g_checksum_free(sum);
  err = 0;
  return hex;
}

// The last segment of the address's path when it is a plain file name, else a fixed one.
std::string installer_file_name(const std::string& url) {
  std::string name;
  // An address that does not parse leaves the name empty and so gets the fixed name. GLib decodes
  // percent escapes in the path, so the character test below sees the real characters.
  if (GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    // "/files/app.deb" gives "app.deb"; a path without a slash is taken whole, since npos + 1 is
    // 0.
    name = path.substr(path.rfind('/') + 1);
  }
  bool plain = !name.empty() && name != "." && name != ".." && name.find_first_not_of(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+") == std::string::npos;
  // With ".part" added, 200 characters become 205, still below the usual 255-byte limit for a file
  // name.
  return plain && name.size() <= 200 ? name : "tovrin-update";
}

// What the commands share for the process's life.
struct UpdateSession {
  // Guards all the fields below, which the three commands read and change.
  std::mutex mutex;
  std::map<std::string, std::string> published_sha256;  // download address → digest from the check
  bool downloading = false;
  std::optional<platform::PrivateTempDir> folder;  // holds the last complete download
  // Empty until a download has completed; set together with the folder and the digest, so that the
  // three describe the same file.
  std::string installer_path;
  // Empty when no digest was recorded for the address, which makes apply_update refuse.
  std::string expected_sha256;
};

// One instance serves all three commands; the session is behind a shared pointer, so even a copy
// of this struct would use the same one.
struct Update {
  ReleaseSource source;
  std::shared_ptr<platform::SelfReplace> handoff;
  std::shared_ptr<UpdateSession> session = std::make_shared<UpdateSession>();
};

CmdResult check_update(const Update& u) {
  const ReleaseSource& source = u.source;
  std::string api_scheme_host;
  if (GUri* api = g_uri_parse(source.release_api.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    api_scheme_host = lower_ascii(fmt::format("{}://{}", g_uri_get_scheme(api), g_uri_get_host(api) ? g_uri_get_host(api) : ""));
    g_uri_unref(api);
  }
  platform::HttpRequest request{
      .url = source.release_api,
      .user_agent = "tovrin-app",
      .headers = {{"Accept", "application/vnd.github+json"}},
      // The release resource may move within its own service only.
      .allow_redirect = [api_scheme_host](const std::string& target) {
        // The prefix must be followed by the end, a slash or a port: for the host "api.test",
        // "api.test/x" and "api.test:443" pass, while "api.testing" does not. If the release
        // address did not parse, the prefix is empty and every redirect is refused.
        std::string t = lower_ascii(target);
        return !api_scheme_host.empty() && t.starts_with(api_scheme_host) &&
               (t.size() == api_scheme_host.size() || t[api_scheme_host.size()] == '/' || t[api_scheme_host.size()] == ':');
      },
      .connect_timeout_s = source.connect_timeout_s,
      .idle_timeout_s = source.idle_timeout_s,
  };
  auto body = platform::http_get(request, kReleaseInfoLimit);
  if (!body) {
    const auto& e = body.error();
    switch (e.kind) {
      case platform::HttpFailure::Status: return std::unexpected(http_status_error("GitHub", e.status));
      case platform::HttpFailure::Redirect: return std::unexpected(AppError::io("检查更新失败: redirect refused: " + e.text));
      case platform::HttpFailure::Read:
      case platform::HttpFailure::TooLarge: return std::unexpected(AppError::io("解析更新信息失败: " + e.text));
      default: return std::unexpected(AppError::io("检查更新失败: " + e.text));
    }
  }
  Json release;
  try {
    release = Json::parse(*body);
  } catch (const std::exception& e) {
    return std::unexpected(AppError::io(fmt::format("解析更新信息失败: {}", e.what())));
  }
  if (!release.is_object()) return std::unexpected(AppError::io("解析更新信息失败: not an object"));
  // A field that is missing or not a string counts as absent, so an odd answer falls back to the
  // defaults below instead of throwing.
  auto string_field = [&release](const char* key) -> std::optional<std::string> {
    if (release.contains(key) && release[key].is_string()) return release[key].get<std::string>();
    return std::nullopt;
  };
  auto asset = choose_asset(release, install_kind(*u.handoff));
  if (asset) {
    std::lock_guard lock(u.session->mutex);
    // Recorded even when the digest is empty, which replaces an older digest for the same address.
    u.session->published_sha256[asset->url] = asset->sha256;
  }
  Json info = Json::object();
  info["latest"] = string_field("tag_name").value_or("");
  info["url"] = string_field("html_url").value_or(source.release_page);
  // Null tells the caller that the release has nothing this kind of install can use.
  info["downloadUrl"] = asset ? Json(asset->url) : Json(nullptr);
  return info;
}

CmdResult download_update(App& app, const Update& u, const std::string& url) {
  if (auto refused = refusal(url, check_download_url(url, u.source))) return std::unexpected(*refused);
  UpdateSession& session = *u.session;
  std::string expected;
  {
    std::lock_guard lock(session.mutex);
    if (session.downloading) return std::unexpected(AppError::conflict("已有更新正在下载"));
    session.downloading = true;
    // The digest is taken at the start and kept in a local, so a check that runs during the
    // download cannot change what this file is compared with.
    auto known = session.published_sha256.find(url);
    if (known != session.published_sha256.end()) expected = known->second;
  }
  // Clears the flag on every way out of the function. It is created only after this call has set
  // the flag; created earlier, a call refused with a conflict would clear the flag of the download
  // still running.
  struct Running {
    UpdateSession& s;
    ~Running() {
      std::lock_guard lock(s.mutex);
      s.downloading = false;
    }
  } running{session};

  auto folder = platform::PrivateTempDir::create("tovrin-update-");
  if (!folder) return std::unexpected(app_error_from_io(folder.error()));
  const std::string final_path = folder->file(installer_file_name(url));
  const std::string part_path = final_path + ".part";
  // O_EXCL makes the open fail if the name already exists, and mode 0600 keeps the file to the
  // user. The ".part" name marks it as incomplete until the rename.
  UniqueFd out(::open(part_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out) return std::unexpected(app_error_from_io(errno));

  const ReleaseSource& source = u.source;
  std::string refused_redirect;
  platform::HttpRequest request{
      .url = url,
      .user_agent = "tovrin-updater",
      .headers = {},
      .allow_redirect = [&source](const std::string& target) {
        // A redirect target must pass the same test as the first address.
        return check_download_url(target, source) == UrlVerdict::Allowed;
      },
      .connect_timeout_s = source.connect_timeout_s,
      .idle_timeout_s = source.idle_timeout_s,
  };
  auto received = platform::http_stream(
      request, source.download_cap,
      [fd = out.get()](std::string_view part) {
        while (!part.empty()) {
          // write may take less than it was given: if 4 of 10 bytes go out, the loop continues
          // with the other 6. Returning a nonzero errno reports the failure to the stream.
          ssize_t n = ::write(fd, part.data(), part.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return errno;
          part.remove_prefix(static_cast<std::size_t>(n));
        }
        return 0;
      },
      [&app](std::uint64_t downloaded, std::uint64_t total) {
        Json progress = Json::object();
        progress["downloaded"] = downloaded;
        progress["total"] = total;
        app.shell.emit("update-progress", progress);
      });
  if (!received) {
    const auto& e = received.error();
    switch (e.kind) {
      case platform::HttpFailure::Status: return std::unexpected(http_status_error("下载地址", e.status));
      case platform::HttpFailure::Redirect:
        return std::unexpected(AppError::invalid_arg("下载地址不在允许的 GitHub 域名白名单内: " + e.text));
      case platform::HttpFailure::Read:
      case platform::HttpFailure::TooLarge: return std::unexpected(AppError::io("下载中断: " + e.text));
      case platform::HttpFailure::Sink: return std::unexpected(app_error_from_io(e.os_error));
      case platform::HttpFailure::Send: return std::unexpected(AppError::io("开始下载失败: " + e.text));
    }
  }
  // The descriptor is released first so that UniqueFd does not close it a second time. The result
  // matters because some file systems report a failed write only on close.
  if (::close(out.release()) != 0) return std::unexpected(app_error_from_io(errno));
  if (::rename(part_path.c_str(), final_path.c_str()) != 0) return std::unexpected(app_error_from_io(errno));

  // The session changes only now, so a failed download leaves the previous installer in place to
  // be applied. This lock is declared after `running` and so is released before it; the other way
  // round, its destructor would wait forever on the mutex.
  std::lock_guard lock(session.mutex);
  session.folder = std::move(*folder);  // the previous download's folder goes
  session.installer_path = final_path;
  session.expected_sha256 = expected;
  return Json(final_path);
}

// Goes from cheap checks to costly ones: the path, the file's existence, the install kind, the
// folder's write access, and last the hash of the whole file. Nothing is replaced or opened before
// all have passed.
CmdResult apply_update(const Update& u, const std::string& installer) {
  UpdateSession& session = *u.session;
  std::string expected;
  {
    // The test for an empty stored path is needed because, before any download, an empty argument
    // would otherwise equal it.
    std::lock_guard lock(session.mutex);
    // Byte for byte: on this system two spellings are two files.
    if (session.installer_path.empty() || installer != session.installer_path)
      return std::unexpected(
          AppError::invalid_arg("安装包路径不合法：仅允许应用内更新下载的 " + session.installer_path));
    expected = session.expected_sha256;
  }
  struct stat st{};
  if (::stat(installer.c_str(), &st) != 0) return std::unexpected(AppError::invalid_arg("安装包不存在: " + installer));
  std::string lower = lower_ascii(installer);
  auto appimage = u.handoff->running_appimage();
  InstallKind kind = install_kind(*u.handoff);
  if (kind == InstallKind::Other)
    return std::unexpected(AppError::unsupported(
        "当前程序不是由安装包或 AppImage 安装的（例如从构建目录运行），不支持应用内更新，请前往发布页下载新版本"));
  // The file's ending must suit the running install, so a .deb is refused for an AppImage. A
  // download that got the fixed fallback name has neither ending and is refused too.
  bool swap = kind == InstallKind::AppImage && ends_with(lower, ".appimage");
  bool package = kind == InstallKind::Package && ends_with(lower, ".deb");
  if (!swap && !package)
    return std::unexpected(AppError::unsupported("当前安装方式不支持应用内更新，请前往发布页下载新版本"));
  if (swap) {
    // "/opt/app.AppImage" gives "/opt/"; a path without a slash gives an empty string, for which
    // the current folder is tested.
    std::string dir = appimage->substr(0, appimage->rfind('/') + 1);
    if (::access(dir.empty() ? "." : dir.c_str(), W_OK) != 0)
      return std::unexpected(AppError::unsupported("AppImage 所在目录不可写，无法就地更新: " + dir));
  }
  // Nothing is handed over unless the file is the one the release published.
  if (expected.empty())
    return std::unexpected(AppError::invalid_arg("安装包没有发布的 SHA-256 校验值，已拒绝安装: " + installer));
  int err = 0;
  std::string actual = sha256_of_file(installer, err);
  if (err != 0) return std::unexpected(app_error_from_io(err));
  if (actual != expected)
    return std::unexpected(AppError::invalid_arg(fmt::format("安装包校验失败（SHA-256 {} 与发布的 {} 不符）: {}", actual, expected, installer)));

  if (swap) {
    // The swap comes before the start, because both use the same path: it must already hold the
    // new program when it is launched.
    if (auto swapped = platform::swap_executable(installer, *appimage); !swapped)
      return std::unexpected(app_error_from_io(swapped.error()));
    if (auto started = u.handoff->start_detached(*appimage); !started)
      return std::unexpected(AppError::io("启动新版本失败: " + started.error()));
    // After a swap the download folder is no longer needed. The package branch keeps it, since the
    // file just handed over still lies there.
    std::lock_guard lock(session.mutex);
    if (session.folder) session.folder->remove();
  } else {
    if (auto opened = u.handoff->open_package(installer); !opened)
      return std::unexpected(AppError::io("打开安装包失败: " + opened.error()));
  }
  // Reached only after a successful hand-off; each failure above returns and leaves the current
  // program running.
  u.handoff->exit_process();
  return Json(nullptr);
}

// Empty pieces are dropped, so "a,,b," gives "a" and "b", and an empty list gives none. Spaces are
// kept as part of a name.
std::vector<std::string> split_domains(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) out.emplace_back(list.substr(start, end - start));
    // Steps over the comma; at the last piece this goes past the list's size and ends the loop.
    start = end + 1;
  }
  return out;
}

}  // namespace

ReleaseSource built_in_release_source() {
  return ReleaseSource{
      .release_api = TOVRIN_RELEASE_API_URL,
      .release_page = TOVRIN_RELEASE_PAGE_URL,
      .download_domains = split_domains(TOVRIN_DOWNLOAD_DOMAINS),
  };
}

std::vector<CommandEntry> update_commands() { return update_commands(built_in_release_source(), platform::system_self_replace()); }

std::vector<CommandEntry> update_commands(ReleaseSource source, std::shared_ptr<platform::SelfReplace> handoff) {
  // The lambdas below each hold a share of this object, so the session lives as long as any of the
  // commands.
  auto update = std::make_shared<Update>(Update{std::move(source), std::move(handoff)});
  return {
      {"check_update", OnTask{[update](App&, const Args&) { return check_update(*update); }}},
      {"download_update",
       OnTask{[update](App& app, const Args& args) { return download_update(app, *update, args.string("downloadUrl")); }}},
      {"apply_update", OnMain{[update](App&, const Args& args) { return apply_update(*update, args.string("installerPath")); }}},
  };
}

}  // namespace tovrin
