/*
 * Drives the update commands end to end against an HTTP server on this machine, with the hand-off
 * to the system replaced by a recorder. A case sets up routes, runs check_update, download_update
 * or apply_update through one command table, then looks at the reply, the requests the server saw,
 * the files on disk and the recorded calls. State carries over between calls: the digest learned
 * by check_update and the path given by download_update decide what apply_update accepts, so the
 * order check, download, apply matters. The address allow-list is tested on its own, without a
 * server.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "commands/update_cmd.hpp"
#include "local_http_server.hpp"
#include "services/web/download_url.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::LocalHttpServer;
using tovrin::test::read_bytes;
using tovrin::test::Reply;
using tovrin::test::Route;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;

namespace {

// Records the hand-off instead of doing it; the process goes on.
class RecordingHandoff : public platform::SelfReplace {
 public:
  // A path here makes the commands treat this run as an AppImage, and it wins over package, which
  // stays true in the AppImage cases.
  std::optional<std::string> appimage;
  bool package = true;
  std::vector<std::string> calls;
  std::optional<std::string> running_appimage() const override { return appimage; }
  bool installed_by_package() const override { return package; }
  // Answers success, so apply_update goes on to exit_process; the shared calls list then shows the
  // order of both steps.
  std::expected<void, std::string> start_detached(const std::string& program) override {
    calls.push_back("start " + program);
    return {};
  }
  std::expected<void, std::string> open_package(const std::string& path) override {
    calls.push_back("open " + path);
    return {};
  }
  void exit_process() override { calls.push_back("exit"); }
};

std::string sha256(std::string_view bytes) {
  char* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = hex;
  g_free(hex);
  return out;
}

Json release_with(Json assets) {
  return {{"tag_name", "v0.8.0"}, {"html_url", "https://rel.example/v0.8.0"}, {"assets", std::move(assets)}};
}

// Members are built in the order they are declared, and the table needs the server's address and
// the handoff, so table must stay below both. The handoff is shared with the commands, which lets
// a case change it after construction and read its calls afterwards.
struct UpdateHost {
  LocalHttpServer server;
  std::shared_ptr<RecordingHandoff> handoff = std::make_shared<RecordingHandoff>();
  TestHost host;
  CommandTable table;

  explicit UpdateHost(std::uint64_t cap = 64 * 1024 * 1024)
      : table(*CommandTable::build(update_commands(
            ReleaseSource{
                .release_api = server.url("/latest"),
                .release_page = "https://rel.example/releases",
                .download_domains = {"127.0.0.1"},
                .local_test_server = true,
                .connect_timeout_s = 1,
                .idle_timeout_s = 1,
                .download_cap = cap,
            },
            handoff))) {}

  Reply call(const std::string& command, const Json& args = Json::object()) { return host.call(command, args, &table); }
  Reply download(const std::string& path) { return call("download_update", {{"downloadUrl", server.url(path)}}); }
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const auto& [name, payload] : host.events())
      if (name == "update-progress") out.push_back(payload);
    return out;
  }
  // A release whose one asset is served at /asset/<name> with its digest published.
  std::string publish(const std::string& name, const std::string& body, const std::string& digest) {
    server.route("/asset/" + name, Route{.body = body});
    Json asset = {{"name", name}, {"browser_download_url", server.url("/asset/" + name)}, {"digest", "sha256:" + digest}};
    server.route("/latest", Route{.body = release_with(Json::array({asset})).dump()});
    // The check is part of publishing: it is how the commands learn the digest. Without it
    // apply_update refuses the file, as the case with no published digest shows.
    Reply check = call("check_update");
    EXPECT_TRUE(check.ok) << check.error;
    return check.value["downloadUrl"].is_string() ? check.value["downloadUrl"].get<std::string>() : "";
  }
};

// The address is Json rather than a string so that a case can pass a wrong type, such as the
// number 7.
Json asset(const std::string& name, Json url = "https://x/") { return {{"name", name}, {"browser_download_url", url}}; }

}  // namespace

TEST(CheckUpdate, ChoosesTheAssetOfThisKindOfInstall) {
  struct Case {
    const char* name;
    bool appimage;
    Json assets;
    Json expected;
    bool package = true;
  };
  // Order in the asset lists matters. In the first case the zip and the arm64 package are passed
  // over and the 0.8.0 amd64 package wins over the later 0.8.1 one, since the first match is taken
  // and versions are not compared.
  const std::vector<Case> cases = {
      {"package install takes the first amd64 package", false,
       Json::array({asset("App.zip", "z"), asset("app_0.8.0_arm64.deb", "arm"), asset("app_0.8.0_amd64.deb", "deb"),
                    asset("app_0.8.1_amd64.deb", "later")}),
       "deb"},
      {"names compare without case", false, Json::array({asset("APP_AMD64.DEB", "upper")}), "upper"},
      {"a matching name without a string address is passed over", false,
       Json::array({asset("a_amd64.deb", 7), asset("b_amd64.deb", "b")}), "b"},
      {"a zip alone gives none", false, Json::array({asset("App.zip")}), nullptr},
      {"no assets gives none", false, Json::object(), nullptr},
      {"an AppImage install takes the x86_64 AppImage", true,
       Json::array({asset("app_amd64.deb", "deb"), asset("App-aarch64.AppImage", "arm"), asset("App-x86_64.AppImage", "img")}),
       "img"},
      {"an AppImage install ignores packages", true, Json::array({asset("app_amd64.deb", "deb")}), nullptr},
      {"a run from a build folder is offered nothing", false,
       Json::array({asset("app_amd64.deb", "deb"), asset("App-x86_64.AppImage", "img")}), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateHost h;
    if (c.appimage) h.handoff->appimage = "/opt/App.AppImage";
    h.handoff->package = c.package;
    h.server.route("/latest", Route{.body = release_with(c.assets).dump()});
    Reply r = h.call("check_update");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(tovrin::test::keys(r.value), (std::vector<std::string>{"latest", "url", "downloadUrl"}));
    EXPECT_EQ(r.value["latest"], "v0.8.0");
    EXPECT_EQ(r.value["url"], "https://rel.example/v0.8.0");
    // Where nothing suits, expected is JSON null: the key is still present, as the list of keys
    // above demands.
    EXPECT_EQ(r.value["downloadUrl"], c.expected);
  }
}

TEST(CheckUpdate, AsksWithItsHeadersAndFallsBackToTheReleasePage) {
  UpdateHost h;
  // Neither field is usable: a numeric tag gives an empty latest, a null html_url gives the
  // configured release page, and the absent assets give a null downloadUrl. None of them makes the
  // command fail.
  h.server.route("/latest", Route{.body = R"({"tag_name": 8, "html_url": null})"});
  Reply r = h.call("check_update");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (Json{{"latest", ""}, {"url", "https://rel.example/releases"}, {"downloadUrl", nullptr}}));
  EXPECT_EQ(h.server.requests(), (std::vector<std::string>{"/latest|tovrin-app|application/vnd.github+json"}));
}

TEST(CheckUpdate, Failures) {
  struct Case {
    const char* name;
    Route route;
    const char* code;
    std::string message_start;
  };
  // A 4xx status maps to INVALID_ARG and a 5xx to IO_ERROR. The redirect is refused for its host
  // name, so nothing needs to listen at port 1.
  const std::vector<Case> cases = {
      {"4xx", Route{.status = 403}, "INVALID_ARG", "GitHub 返回状态 403"},
      {"5xx", Route{.status = 500}, "IO_ERROR", "GitHub 返回状态 500"},
      {"not JSON", Route{.body = "<html>"}, "IO_ERROR", "解析更新信息失败: "},
      {"no answer", Route{.never_answer = true}, "IO_ERROR", "检查更新失败: timed out"},
      {"redirect elsewhere", Route{.status = 302, .headers = {{"Location", "http://localhost:1/latest"}}}, "IO_ERROR",
       "检查更新失败: redirect refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateHost h;
    h.server.route("/latest", c.route);
    auto started = std::chrono::steady_clock::now();
    Reply r = h.call("check_update");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error["code"], c.code);
    EXPECT_TRUE(r.error["message"].get<std::string>().find(c.message_start) != std::string::npos) << r.error;
  }
}

// A host passes when it equals a listed domain or ends with a dot and that domain:
// eu.objects.githubusercontent.com passes, evilgithub.com does not.
TEST(DownloadUrl, AllowList) {
  const std::vector<std::string> domains = {"github.com", "objects.githubusercontent.com"};
  struct Case {
    const char* url;
    UrlVerdict verdict;
  };
  // The host ends at the first ?, # or /, so evil.example?.github.com has the host evil.example
  // although the text goes on to name a listed domain. A user name before @ is refused even with a
  // listed host, and so is port 8443, while 443 passes.
  for (const Case& c : std::vector<Case>{
           {"https://github.com/o/r/releases/download/v1/a.deb", UrlVerdict::Allowed},
           {"HTTPS://GitHub.com/a.deb", UrlVerdict::Allowed},
           {"https://objects.githubusercontent.com/a", UrlVerdict::Allowed},
           {"https://eu.objects.githubusercontent.com/a", UrlVerdict::Allowed},
           {"https://github.com:443/a", UrlVerdict::Allowed},
           {"https://evilgithub.com/a", UrlVerdict::HostRefused},
           {"https://github.com.evil.example/a", UrlVerdict::HostRefused},
           {"https://github.com:8443/a", UrlVerdict::HostRefused},
           {"https://evil.example?.github.com/x", UrlVerdict::HostRefused},
           {"https://evil.example#.github.com/", UrlVerdict::HostRefused},
           {"https://github.com@evil.example/", UrlVerdict::HostRefused},
           {"https://user@github.com/", UrlVerdict::HostRefused},
           {"https://", UrlVerdict::HostRefused},
           {"http://github.com/a", UrlVerdict::NotHttps},
           {"ftp://github.com/a", UrlVerdict::NotHttps},
           {"github.com/a", UrlVerdict::NotHttps},
           {"https:/github.com/a", UrlVerdict::NotHttps},
           {"https:github.com/a", UrlVerdict::NotHttps},
           {"https//github.com/a", UrlVerdict::NotHttps},
           {"", UrlVerdict::NotHttps},
       }) {
    EXPECT_EQ(check_download_url(c.url, domains), c.verdict) << c.url;
  }
}

TEST(DownloadUpdate, RefusesAddressesBeforeAnyRequest) {
  UpdateHost h;
  // The scheme is fine, but the host stops at the question mark and is evil.example; a check of
  // what the text merely contains would be fooled by .127.0.0.1.
  const std::string ok_scheme_bad_host = "https://evil.example?.127.0.0.1/x";
  Reply host = h.call("download_update", {{"downloadUrl", ok_scheme_bad_host}});
  ASSERT_FALSE(host.ok);
  EXPECT_EQ(host.error, (Json{{"code", "INVALID_ARG"}, {"message", "invalid argument: 下载地址不在允许的 GitHub 域名白名单内: " + ok_scheme_bad_host}}));
  Reply scheme = h.call("download_update", {{"downloadUrl", "ftp://127.0.0.1/x"}});
  ASSERT_FALSE(scheme.ok);
  EXPECT_EQ(scheme.error["message"], "invalid argument: 下载地址仅支持 https 协议: ftp://127.0.0.1/x");
  EXPECT_TRUE(h.server.requests().empty());
}

TEST(DownloadUpdate, StreamsIntoAPrivateFolderWithProgress) {
  // 307205 bytes is more than one 256 KiB progress step (262144), so at least two events must
  // come. The pattern runs through all 256 byte values, zero and line breaks included, so text
  // handling of the body would show.
  std::string body(300 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i * 7);
  // Sent chunked, the reply announces no length, and the events then carry a total of 0.
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "no length" : "with length");
    UpdateHost h;
    h.server.route("/dl/App_0.8.0_amd64.deb", Route{.body = body, .chunked = chunked});
    Reply r = h.download("/dl/App_0.8.0_amd64.deb");
    ASSERT_TRUE(r.ok) << r.error;
    std::string path = r.value.get<std::string>();
    EXPECT_EQ(std::filesystem::path(path).filename(), "App_0.8.0_amd64.deb");
    EXPECT_EQ(read_bytes(path), body);
    struct stat st{};
    ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), std::filesystem::path(g_get_tmp_dir()));

    auto events = h.progress();
    ASSERT_GE(events.size(), 2u);
    // Starting from 0, the counts must rise strictly, by no more than 262144 a step, and end at
    // the full size. Events of 262144 and 307205 would pass; a repeated last count would not.
    std::uint64_t last = 0;
    for (const Json& e : events) {
      EXPECT_EQ(e["total"], chunked ? 0u : body.size());
      EXPECT_GT(e["downloaded"].get<std::uint64_t>(), last);
      EXPECT_LE(e["downloaded"].get<std::uint64_t>() - last, 256u * 1024);
      last = e["downloaded"];
    }
    EXPECT_EQ(last, body.size());
    EXPECT_EQ(h.server.requests().back(), "/dl/App_0.8.0_amd64.deb|tovrin-updater|");
  }
}

TEST(DownloadUpdate, FollowsOnlyAllowedRedirects) {
  UpdateHost h;
  h.server.route("/file", Route{.body = "bytes"});
  h.server.route("/here", Route{.status = 302, .headers = {{"Location", "/file"}}});
  h.server.route("/away", Route{.status = 302, .headers = {{"Location", "http://localhost:1/file"}}});
  Reply followed = h.download("/here");
  ASSERT_TRUE(followed.ok) << followed.error;
  EXPECT_EQ(read_bytes(followed.value.get<std::string>()), "bytes");
  Reply refused = h.download("/away");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error["message"], "invalid argument: 下载地址不在允许的 GitHub 域名白名单内: http://localhost:1/file");
}

TEST(DownloadUpdate, Failures) {
  struct Case {
    const char* name;
    Route route;
    const char* code;
    const char* message;
  };
  // The cap is 4096 below, so 5000 bytes go over it while the 3000-byte body fits and fails by
  // stalling instead. With a length the excess is known before the body; chunked, it shows only
  // once more than 4096 bytes have arrived.
  const std::vector<Case> cases = {
      {"4xx", Route{.status = 403}, "INVALID_ARG", "invalid argument: 下载地址 返回状态 403"},
      {"5xx", Route{.status = 500}, "IO_ERROR", "io error: 下载地址 返回状态 500"},
      {"stalls mid-body", Route{.body = std::string(3000, 'x'), .stall_after = 1000}, "IO_ERROR", "io error: 下载中断: timed out"},
      {"never answers", Route{.never_answer = true}, "IO_ERROR", "io error: 开始下载失败: timed out"},
      {"announced above the cap", Route{.body = std::string(5000, 'x')}, "IO_ERROR", "io error: 下载中断: too large"},
      {"grows above the cap", Route{.body = std::string(5000, 'x'), .chunked = true}, "IO_ERROR", "io error: 下载中断: too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateHost h(4096);
    h.server.route("/f.deb", c.route);
    auto started = std::chrono::steady_clock::now();
    Reply r = h.download("/f.deb");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error["code"], c.code);
    EXPECT_EQ(r.error["message"], c.message);
  }
}

TEST(DownloadUpdate, ASecondDownloadWhileOneRunsIsAConflict) {
  UpdateHost h;
  // Ten bytes, then silence: the first download stays open until the one-second idle timeout,
  // which is the window in which the second must be asked for.
  h.server.route("/slow.deb", Route{.body = std::string(1000, 'x'), .stall_after = 10});
  h.server.route("/f.deb", Route{.body = "x"});
  // Starts without waiting. The loop after it holds until the server has seen the request, so the
  // second call cannot overtake the first.
  auto first = h.host.start("download_update", {{"downloadUrl", h.server.url("/slow.deb")}}, &h.table);
  while (h.server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Reply second = h.download("/f.deb");
  ASSERT_FALSE(second.ok);
  EXPECT_EQ(second.error["code"], "CONFLICT");
  // The first download ends in its timeout, and the next one succeeds, so a failed download must
  // release the hold that caused the conflict.
  EXPECT_FALSE(h.host.wait(first).ok);
  EXPECT_TRUE(h.download("/f.deb").ok);
}

TEST(ApplyUpdate, HandsOverOnlyTheVerifiedDownload) {
  const std::string bytes = "new release";
  {
    SCOPED_TRACE("package: verified and opened");
    UpdateHost h;
    std::string url = h.publish("app_amd64.deb", bytes, sha256(bytes));
    Reply dl = h.call("download_update", {{"downloadUrl", url}});
    ASSERT_TRUE(dl.ok) << dl.error;
    std::string path = dl.value.get<std::string>();

    // The same path with DEB for deb: the comparison is exact, so a difference in case alone is
    // refused.
    std::string upper = path;
    upper.replace(upper.size() - 3, 3, "DEB");
    for (const std::string& other : {upper, std::string("/tmp/app_amd64.deb")}) {
      Reply refused = h.call("apply_update", {{"installerPath", other}});
      ASSERT_FALSE(refused.ok);
      EXPECT_EQ(refused.error["message"], "invalid argument: 安装包路径不合法：仅允许应用内更新下载的 " + path);
    }
    EXPECT_TRUE(h.handoff->calls.empty());
    Reply applied = h.call("apply_update", {{"installerPath", path}});
    ASSERT_TRUE(applied.ok) << applied.error;
    // The package is opened before the exit; the other way round the process would be gone first.
    EXPECT_EQ(h.handoff->calls, (std::vector<std::string>{"open " + path, "exit"}));
  }
  {
    SCOPED_TRACE("digest mismatch: nothing handed over");
    UpdateHost h;
    // The published digest belongs to other bytes. The download itself still succeeds, because the
    // digest is compared in apply_update.
    std::string url = h.publish("app_amd64.deb", bytes, sha256("other bytes"));
    Reply dl = h.call("download_update", {{"downloadUrl", url}});
    ASSERT_TRUE(dl.ok) << dl.error;
    Reply r = h.call("apply_update", {{"installerPath", dl.value}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error["code"], "INVALID_ARG");
    EXPECT_TRUE(h.handoff->calls.empty());
  }
  {
    SCOPED_TRACE("no published digest: nothing handed over");
    UpdateHost h;
    // Served without a check_update, so there is no digest to compare with and the file is refused
    // just like one that does not match.
    h.server.route("/f_amd64.deb", Route{.body = bytes});
    Reply dl = h.download("/f_amd64.deb");
    ASSERT_TRUE(dl.ok) << dl.error;
    Reply r = h.call("apply_update", {{"installerPath", dl.value}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error["code"], "INVALID_ARG");
    EXPECT_TRUE(h.handoff->calls.empty());
  }
  {
    SCOPED_TRACE("the downloaded file is gone");
    UpdateHost h;
    std::string url = h.publish("app_amd64.deb", bytes, sha256(bytes));
    Reply dl = h.call("download_update", {{"downloadUrl", url}});
    ASSERT_TRUE(dl.ok);
    // Digest and path are both right here; only the file is missing, and the message must say that
    // rather than report a mismatch.
    std::filesystem::remove(dl.value.get<std::string>());
    Reply r = h.call("apply_update", {{"installerPath", dl.value}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error["message"], "invalid argument: 安装包不存在: " + dl.value.get<std::string>());
  }
}

TEST(ApplyUpdate, AnAppImageReplacesItselfAndRestarts) {
  TempDir dir;
  const std::string running = dir / "Tovrin.AppImage";
  write_bytes(running, "old release");
  const std::string bytes = "new AppImage";
  UpdateHost h;
  h.handoff->appimage = running;
  std::string url = h.publish("Tovrin-x86_64.AppImage", bytes, sha256(bytes));
  Reply dl = h.call("download_update", {{"downloadUrl", url}});
  ASSERT_TRUE(dl.ok) << dl.error;
  std::string folder = std::filesystem::path(dl.value.get<std::string>()).parent_path();
  Reply applied = h.call("apply_update", {{"installerPath", dl.value}});
  ASSERT_TRUE(applied.ok) << applied.error;
  EXPECT_EQ(read_bytes(running), bytes);
  // The replaced file must be executable, or starting it next would fail.
  EXPECT_EQ(std::filesystem::status(running).permissions() & std::filesystem::perms::all,
            static_cast<std::filesystem::perms>(0755));
  EXPECT_EQ(h.handoff->calls, (std::vector<std::string>{"start " + running, "exit"}));
  // Nothing else left beside it, and the download's folder is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ApplyUpdate, UnsupportedInstallsSayWhy) {
  const std::string bytes = "pkg";
  UpdateHost h;
  // Running as an AppImage, but the download is a package (the page asked for another asset).
  h.handoff->appimage = "/nonexistent/App.AppImage";
  // The digest is published and correct, so the UNSUPPORTED answer comes from the kind of install
  // and not from a failed comparison.
  h.server.route("/latest", Route{.body = release_with(Json::array({{{"name", "a_amd64.deb"},
                                                                      {"browser_download_url", h.server.url("/a_amd64.deb")},
                                                                      {"digest", "sha256:" + sha256(bytes)}}}))
                                              .dump()});
  h.server.route("/a_amd64.deb", Route{.body = bytes});
  // The check finds no AppImage and so offers no address; the case downloads the package by its
  // own address instead.
  ASSERT_TRUE(h.call("check_update").ok);
  Reply dl = h.download("/a_amd64.deb");
  ASSERT_TRUE(dl.ok) << dl.error;
  Reply r = h.call("apply_update", {{"installerPath", dl.value}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error["code"], "UNSUPPORTED");
  EXPECT_TRUE(h.handoff->calls.empty());

  // A program the package did not install (a build folder's) hands nothing to the installer.
  UpdateHost build;
  std::string url = build.publish("app_amd64.deb", bytes, sha256(bytes));
  // Changed only after publish: with package false from the start, check_update would offer
  // nothing and url would be empty.
  build.handoff->package = false;
  Reply own = build.call("download_update", {{"downloadUrl", url}});
  ASSERT_TRUE(own.ok) << own.error;
  Reply refused = build.call("apply_update", {{"installerPath", own.value}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error["code"], "UNSUPPORTED");
  EXPECT_NE(refused.error["message"].get<std::string>().find("构建目录"), std::string::npos) << refused.error;
  EXPECT_TRUE(build.handoff->calls.empty());
}
