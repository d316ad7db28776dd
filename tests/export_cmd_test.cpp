#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/command_table.hpp"
#include "commands/export_cmd.hpp"
#include "lib/json/bridge_message.hpp"
#include "lib/paths/path_auth.hpp"
#include "platform/private_temp_dir.hpp"
#include "test_support.hpp"
#include "unprivileged.hpp"

using namespace tovrin;
using namespace std::chrono_literals;
using tovrin::test::read_bytes;
using tovrin::test::Reply;
using tovrin::test::TempDir;
using tovrin::test::TestHost;
using tovrin::test::write_bytes;
namespace fs = std::filesystem;

namespace {

Json error_of(const std::string& code, const std::string& message) { return {{"code", code}, {"message", message}}; }

std::string bad_args(const std::string& command, const std::string& key, const std::string& reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// The real table's export commands: the direct exports need no browser.
TEST(ExportTarget, CompletesTheNameAndRefusesWhatIsNoFileTarget) {
  TempDir t;
  fs::create_directories(t / "d/x.pdf");
  struct Case {
    std::string command;
    std::string path;
    std::string written;  // empty: refused with `error`
    Json error;
  } cases[] = {
      {"export_html", t / "d/report", t / "d/report.html", {}},
      {"export_html", t / "d/report.txt", t / "d/report.txt", {}},
      {"export_html", t / "d/.notes", t / "d/.notes.html", {}},
      {"export_html", t / "d/report.", t / "d/report.", {}},
      {"export_html", t / "d/REPORT.PDF", t / "d/REPORT.PDF", {}},
      {"export_png", t / "d/shot", t / "d/shot.png", {}},
      {"export_docx", t / "d/letter", t / "d/letter.docx", {}},
      {"export_html", "report.html", "", error_of("INVALID_ARG", "invalid argument: 请输入完整路径")},
      {"export_html", t / "d/x.pdf", "", error_of("INVALID_ARG", "invalid argument: 目标是一个文件夹")},
      {"export_png", t / "d", "", error_of("INVALID_ARG", "invalid argument: 目标是一个文件夹")},
  };
  for (const auto& c : cases) {
    TestHost h;
    Json args = c.command == "export_html" ? Json{{"html", "<p>x</p>"}, {"path", c.path}}
                                           : Json{{"data", Json::array({1, 2})}, {"path", c.path}};
    Reply r = h.call(c.command, args);
    if (c.written.empty()) {
      EXPECT_FALSE(r.ok) << c.path;
      EXPECT_EQ(r.error, c.error) << c.path;
      EXPECT_TRUE(allowed_root_paths(h.app->state.allowed_roots).empty()) << c.path;
      continue;
    }
    ASSERT_TRUE(r.ok) << c.path << ": " << r.error;
    EXPECT_EQ(r.value, c.written);
    EXPECT_EQ(read_bytes(c.written), c.command == "export_html" ? "<p>x</p>" : "\x01\x02");
  }
}

TEST(ExportDirect, CreatesAMissingFolderAndAuthorisesItOnlyAfterTheWrite) {
  TempDir t;
  TestHost h;
  std::string target = t / "new/deeper/page";
  ASSERT_FALSE(h.call("read_file", {{"path", t / "new/deeper/page.html"}}).ok);
  std::string html = "<p>中文 ünïcödé 🙂</p>";
  Reply r = h.call("export_html", {{"html", html}, {"path", target}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, target + ".html");
  EXPECT_EQ(read_bytes(target + ".html"), html);  // UTF-8 as given, no byte-order mark
  Reply read = h.call("read_file", {{"path", target + ".html"}});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value["content"], html);
}

TEST(ExportDirect, BytesAsAnArrayOrBesideTheRequestGiveTheSameFile) {
  TempDir t;
  TestHost h;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  Json array = Json::array();
  for (unsigned char c : all) array.push_back(c);

  Reply empty = h.call("export_png", {{"data", Json::array()}, {"path", t / "empty"}});
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_TRUE(fs::exists(t / "empty.png"));
  EXPECT_EQ(fs::file_size(t / "empty.png"), 0u);

  ASSERT_TRUE(h.call("export_docx", {{"data", array}, {"path", t / "array.docx"}}).ok);
  // What the bridge makes of a request whose page sent a Uint8Array: Base64 beside the text.
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(all.data()), all.size());
  std::string text = base64;
  g_free(base64);
  auto request = attach_strings(
      {{"cmd", "export_docx"}, {"args", {{"path", t / "beside.docx"}}}, {"detached", {"data"}}, {"bytes", {"data"}}},
      {text});
  ASSERT_TRUE(request.has_value()) << request.error();
  Reply beside = h.call("export_docx", (*request)["args"]);
  ASSERT_TRUE(beside.ok) << beside.error;
  EXPECT_EQ(read_bytes(t / "array.docx"), all);
  EXPECT_EQ(read_bytes(t / "beside.docx"), all);
}

TEST(ExportDirect, RefusesBytesThatAreNoByteArray) {
  TempDir t;
  TestHost h;
  struct Case {
    Json data;
    std::string reason;
  } cases[] = {
      {Json::array({1, 256}), "invalid value: integer `256`, expected u8"},
      {Json::array({-1}), "invalid value: integer `-1`, expected u8"},
      {Json::array({"a"}), "invalid type: string \"a\", expected u8"},
      {Json::array({1.5}), "invalid type: floating point `1.5`, expected u8"},
      {"AAEC", "invalid type: string \"AAEC\", expected a sequence"},
  };
  for (const auto& c : cases) {
    Reply r = h.call("export_png", {{"data", c.data}, {"path", t / "x.png"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, bad_args("export_png", "data", c.reason)) << c.data;
  }
  EXPECT_FALSE(fs::exists(t / "x.png"));
}

TEST(ExportDirect, AFailedWriteKeepsTheOldFileAndAuthorisesNothing) {
  TempDir t;
  fs::create_directories(t / "locked");
  write_bytes(t / "locked/old.html", "old");
  ::chmod((t / "locked").c_str(), 0755);
  auto out = test::run_unprivileged([&] {
    TestHost h;
    Reply r = h.call("export_html", {{"html", "new"}, {"path", t / "locked/old.html"}});
    return r.error["code"].dump() + " " + std::to_string(allowed_root_paths(h.app->state.allowed_roots).size());
  });
  if (!out) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(*out, "\"PERMISSION_DENIED\" 0");
  EXPECT_EQ(read_bytes(t / "locked/old.html"), "old");
}

// ---- renderings through a stand-in browser

// One run of the stand-in: its process id (its group's id) and arguments.
struct BrowserRun {
  pid_t pid = 0;
  std::vector<std::string> args;
  std::string arg(std::string_view prefix) const {
    for (const auto& a : args)
      if (a.starts_with(prefix)) return a.substr(prefix.size());
    return "";
  }
};

// True while a live (not zombie) process of group `pgid` exists.
bool group_alive(pid_t pgid) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat;
    // A process that ends while its entry is read gives a read error: it is not alive.
    if (!std::getline(in, stat)) continue;
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    long ppid = 0, pgrp = 0;
    fields >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z') return true;
  }
  return false;
}

// The fixture script as the browser, with the behaviour `snippet`, and short watchdog limits.
class FakeBrowser {
 public:
  explicit FakeBrowser(const std::string& snippet, std::chrono::milliseconds stall = 800ms,
                       std::chrono::milliseconds most = 60s) {
    fs::create_symlink(TOVRIN_FIXTURES "/fake-browser.sh", program());
    write_bytes(program() + ".case", snippet);
    platform::BrowserSetup setup;
    setup.locate = [p = program()] { return std::optional<std::string>(p); };
    setup.render = {stall, 300ms, most};
    setup.measure = {stall, 300ms, most};
    table_ = std::make_unique<CommandTable>(*CommandTable::build(export_commands(setup)));
  }
  std::string program() const { return dir_ / "browser"; }
  const CommandTable* table() const { return table_.get(); }
  const TempDir& dir() const { return dir_; }

  std::vector<BrowserRun> runs() const {
    std::vector<BrowserRun> out;
    std::istringstream log(fs::exists(program() + ".log") ? read_bytes(program() + ".log") : "");
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with("run ")) out.push_back({static_cast<pid_t>(std::stol(line.substr(4))), {}});
      else if (!out.empty()) out.back().args.push_back(line);
    }
    return out;
  }

  // Every run's process group has gone, and so has the private folder its profile was in. The
  // group's last members are sent SIGKILL before the reply, but on a busy machine they may take a
  // moment to be scheduled and die: the check waits for that state, up to a limit.
  void expect_nothing_left() const {
    for (const auto& run : runs()) {
      const auto limit = std::chrono::steady_clock::now() + 30s;
      while (group_alive(run.pid) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(group_alive(run.pid)) << "group " << run.pid;
      std::string profile = run.arg("--user-data-dir=");
      ASSERT_FALSE(profile.empty());
      EXPECT_FALSE(fs::exists(fs::path(profile).parent_path())) << profile;
    }
  }

 private:
  TempDir dir_;
  std::unique_ptr<CommandTable> table_;
};

TEST(ExportPdf, RunsTheBrowserOnAPrivateCopyAndWritesItsPdf) {
  TempDir t;
  // Exits with an error after printing: the output counts, not the exit code.
  FakeBrowser browser(
      "for page; do :; done\nprintf '%%PDF-1.7 ' > \"$out\"\ncat \"${page#file://}\" >> \"$out\"\n"
      "printf '%s\\n' \"$TMPDIR\" \"$XDG_CONFIG_HOME\" \"$XDG_CACHE_HOME\" > \"$0.env\"\nexit 1\n");
  TestHost h;
  Reply r = h.call("export_pdf", {{"html", "<p>Grüße</p>"}, {"path", t / "out/report"}}, browser.table());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, t / "out/report.pdf");
  EXPECT_EQ(read_bytes(t / "out/report.pdf"), "%PDF-1.7 <p>Grüße</p>");
  ASSERT_TRUE(h.call("get_file_meta", {{"path", t / "out/report.pdf"}}).ok);  // the folder is authorised now

  auto runs = browser.runs();
  ASSERT_EQ(runs.size(), 1u);
  const auto& args = runs[0].args;
  std::string folder = fs::path(runs[0].arg("--user-data-dir=")).parent_path();
  EXPECT_TRUE(fs::path(folder).filename().string().starts_with("tovrin-pdf-")) << folder;
  // Its temporary, configuration (crash reports) and cache folders are the run's own, removed with it.
  EXPECT_EQ(read_bytes(browser.program() + ".env"), folder + "\n" + folder + "\n" + folder + "\n");
  std::vector<std::string> expected = {"--headless=new", "--disable-gpu", "--user-data-dir=" + folder + "/profile",
                                       "--disk-cache-dir=" + folder + "/cache", "--crash-dumps-dir=" + folder + "/crash", "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                       "--disable-sync", "--disable-quic"};
  if (::geteuid() == 0) expected.push_back("--no-sandbox");
  for (const char* a : {"--no-pdf-header-footer", "--virtual-time-budget=12000"}) expected.push_back(a);
  expected.push_back("--print-to-pdf=" + folder + "/print.pdf");
  expected.push_back("file://" + folder + "/print.html");
  EXPECT_EQ(args, expected);
  browser.expect_nothing_left();
}

// A link planted at the export's name is replaced by the new file; what it pointed to, outside
// every authorised folder, is never opened for writing.
TEST(ExportTarget, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir t;
  FakeBrowser browser("printf '%%PDF-1.7' > \"$out\"\n");
  struct Case {
    std::string command;
    Json args;
    std::string written;
  } cases[] = {
      {"export_html", {{"html", "<p>x</p>"}}, "<p>x</p>"},
      {"export_png", {{"data", Json::array({1, 2})}}, "\x01\x02"},
      {"export_docx", {{"data", Json::array({3})}}, "\x03"},
      {"export_pdf", {{"html", "<p>x</p>"}}, "%PDF-1.7"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string victim = t / ("victim-" + c.command);
    std::string target = t / ("out/" + c.command + ".file");
    write_bytes(victim, "precious");
    fs::create_directories(t / "out");
    fs::create_symlink(victim, target);
    TestHost h;
    c.args["path"] = target;
    Reply r = h.call(c.command, c.args, browser.table());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_bytes(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read_bytes(target), c.written);
  }
}

TEST(ExportPdf, FailsWithoutOutputOrBrowserAndWritesNothing) {
  TempDir t;
  struct Case {
    std::string snippet;
    std::string message;
  } cases[] = {
      {"exit 0\n", "internal error: PDF 生成失败（Chromium 打印无产出）"},
      {": > \"$out\"\n", "internal error: PDF 生成失败（Chromium 打印无产出）"},
  };
  for (const auto& c : cases) {
    FakeBrowser browser(c.snippet);
    TestHost h;
    Reply r = h.call("export_pdf", {{"html", "x"}, {"path", t / "a.pdf"}}, browser.table());
    EXPECT_EQ(r.error, error_of("INTERNAL", c.message)) << c.snippet;
    browser.expect_nothing_left();
  }
  platform::BrowserSetup none;
  none.locate = [] { return std::optional<std::string>(); };
  auto table = *CommandTable::build(export_commands(none));
  TestHost h;
  EXPECT_EQ(h.call("export_pdf", {{"html", "x"}, {"path", t / "a.pdf"}}, &table).error,
            error_of("INTERNAL", "internal error: 未检测到 Chromium（导出 PDF 依赖系统的 Chromium 浏览器（软件包 chromium）。请改用顶栏「打印 PDF」。）"));
  EXPECT_EQ(h.call("export_long_image", {{"html", "x"}, {"width", 800}, {"path", t / "a.png"}}, &table).error,
            error_of("INTERNAL", "internal error: 未检测到 Chromium（导出长图依赖系统的 Chromium 浏览器（软件包 chromium）。）"));
  EXPECT_FALSE(fs::exists(t / "a.pdf"));
  EXPECT_FALSE(fs::exists(t / "a.png"));
}

// A stand-in whose measuring pass prints `dom` (printf format) and whose capture writes a PNG.
std::string measuring(const std::string& dom) {
  return "case \"$*\" in *--dump-dom*) printf '" + dom + "' ;; *) printf 'PNG' > \"$out\" ;; esac\n";
}

TEST(ExportLongImage, SizesTheCaptureByTheMeasuredHeight) {
  TempDir t;
  std::string nines(90'000, '9');
  struct Case {
    std::string dom;
    std::string window;  // "" : refused with `message`
    std::string scale;
    std::string message;
  } cases[] = {
      {"<title>TVSHOT:0</title>", "640,202", "2", ""},
      {"<title>TVSHOT:200</title>", "640,202", "2", ""},
      {"<title>TVSHOT:201</title>", "640,203", "2", ""},
      {"<title>TVSHOT:5998</title>", "640,6000", "2", ""},
      {"<title>TVSHOT:5999</title>", "640,6001", "1.5", ""},
      {"<title>TVSHOT:14998</title>", "640,15000", "1.5", ""},
      {"<title>TVSHOT:14999</title>", "640,15001", "1", ""},
      {"TVSHOT:40000", "640,40002", "1", ""},  // digits up to the end of the output
      {"<title>TVSHOT:40001</title>", "", "",
       "文档过长（约 40001px），单张长图上限 40000px。请拆分为多个文件后分别导出。"},
      {"TVSHOT:" + nines, "", "", "文档过长（约 99999px），单张长图上限 40000px。请拆分为多个文件后分别导出。"},
      {"<title>TVSHOT:abc</title> TVSHOT:300", "", "", "长图尺寸测量失败（Chromium 未返回页面高度）"},
      {"<html>no marker</html>", "", "", "长图尺寸测量失败（Chromium 未返回页面高度）"},
  };
  for (const auto& c : cases) {
    FakeBrowser browser(measuring(c.dom));
    TestHost h;
    Reply r = h.call("export_long_image", {{"html", "<p>tall</p>"}, {"width", 640}, {"path", t / "long"}}, browser.table());
    auto runs = browser.runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].arg("--window-size="), "640,1000");
    if (c.window.empty()) {
      EXPECT_EQ(r.error, error_of("INTERNAL", "internal error: " + c.message)) << c.dom.substr(0, 40);
      EXPECT_EQ(runs.size(), 1u);
    } else {
      ASSERT_TRUE(r.ok) << c.dom << ": " << r.error;
      EXPECT_EQ(r.value, t / "long.png");
      EXPECT_EQ(read_bytes(t / "long.png"), "PNG");
      ASSERT_EQ(runs.size(), 2u);
      EXPECT_EQ(runs[1].arg("--window-size="), c.window) << c.dom;
      EXPECT_EQ(runs[1].arg("--force-device-scale-factor="), c.scale) << c.dom;
      EXPECT_EQ(runs[1].arg("--screenshot="), fs::path(runs[1].arg("--user-data-dir=")).parent_path() / "shot.png");
    }
    browser.expect_nothing_left();
    fs::remove(t / "long.png");
  }
}

TEST(ExportLongImage, WaitsForTheWholeDigitRunAndStopsTheBrowserOnceItHasTheHeight) {
  TempDir t;
  // The height arrives in two pieces; after it the browser would go on for a minute.
  FakeBrowser browser(
      "case \"$*\" in *--dump-dom*) printf 'TVSHOT:12'; sleep 0.3; printf '34</title>'; exec sleep 60 ;;"
      " *) printf 'PNG' > \"$out\" ;; esac\n",
      20s);
  TestHost h;
  auto start = std::chrono::steady_clock::now();
  Reply r = h.call("export_long_image", {{"html", "x"}, {"width", 500}, {"path", t / "a.png"}}, browser.table());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  auto runs = browser.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].arg("--window-size="), "500,1236");
  browser.expect_nothing_left();
}

// The watchdog follows the browser's progress: a run that keeps working (CPU time, or output
// that grows) goes on past the stall limit, one that stops is ended with a text of its own, and
// the cap ends any run.
TEST(ExportWatchdog, EndsARunThatMakesNoProgressNotOneThatWorks) {
  TempDir t;
  // Busy for about 6 s (several stall limits), as a print of a heavy page on a busy machine. The
  // work is the shell's own counting, so its CPU time grows in its own ticks; a loop of `date`
  // runs alone would spread it over processes too short-lived to be charged a tick each.
  const std::string busy =
      "end=$(($(date +%s%N) + 6000000000)); while [ $(date +%s%N) -lt $end ]; do i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; done; ";
  struct Case {
    const char* command;
    std::string snippet;
    std::chrono::milliseconds most;
    std::string message;  // empty: the export is written
  } cases[] = {
      {"export_pdf", busy + "printf '%%PDF' > \"$out\"\n", 60s, ""},
      // A print that writes its file slowly, idle in between.
      {"export_pdf", "for i in 1 2 3 4 5 6 7 8 9 10; do printf '%%PDF' >> \"$out\"; sleep 0.2; done\n", 60s, ""},
      {"export_pdf", "sleep 6; printf '%%PDF' > \"$out\"\n", 60s, "PDF 生成超时（Chromium 长时间没有进展，已停止）"},
      {"export_pdf", busy + "printf '%%PDF' > \"$out\"\n", 4s, "PDF 生成超时（Chromium 长时间没有进展，已停止）"},
      {"export_long_image", "case \"$*\" in *--dump-dom*) " + busy + "printf 'TVSHOT:300<' ;; *) " + busy + "printf 'PNG' > \"$out\" ;; esac\n",
       60s, ""},
      {"export_long_image", "case \"$*\" in *--dump-dom*) sleep 6; printf 'TVSHOT:300<' ;; *) printf 'PNG' > \"$out\" ;; esac\n",
       60s, "长图尺寸测量超时（Chromium 长时间没有进展，已停止）"},
      {"export_long_image", "case \"$*\" in *--dump-dom*) printf 'TVSHOT:300<' ;; *) sleep 6; printf 'PNG' > \"$out\" ;; esac\n",
       60s, "长图生成超时（Chromium 长时间没有进展，已停止）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.snippet);
    // A stall limit of 2 s: a process given its fair share of a machine at four times its cores
    // can go half a second without being charged a tick.
    FakeBrowser browser(c.snippet, 2s, c.most);
    TestHost h;
    const bool pdf = c.command == std::string("export_pdf");
    std::string target = t / (pdf ? "out.pdf" : "out.png");
    Reply r = h.call(c.command, {{"html", "x"}, {"width", 300}, {"path", target}}, browser.table());
    if (c.message.empty()) {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(read_bytes(target).starts_with(pdf ? "%PDF" : "PNG"));
    } else {
      EXPECT_EQ(r.error, error_of("INTERNAL", "internal error: " + c.message));
      EXPECT_FALSE(fs::exists(target));
    }
    browser.expect_nothing_left();
    fs::remove(target);
  }
}

TEST(ExportWatchdog, EndsABrowserThatHangsWithItsWholeGroup) {
  TempDir t;
  struct Case {
    const char* command;
    std::string snippet;
    std::string message;
  } cases[] = {
      // What the browser keeps in its temporary and configuration folders goes with the run.
      {"export_pdf",
       "printf '%s' \"$TMPDIR\" > \"$0.env\"; mkdir \"${TMPDIR:?}/org.chromium.Chromium.x\" \"${XDG_CONFIG_HOME:?}/chromium\"\n"
       "sleep 60 & sleep 60\n",
       "PDF 生成超时（Chromium 长时间没有进展，已停止）"},
      // One that ignores SIGTERM, and a child of it too, after writing a PDF that must not count.
      {"export_pdf", "printf '%%PDF' > \"$out\"; trap '' TERM; sleep 60 & sleep 60\n", "PDF 生成超时（Chromium 长时间没有进展，已停止）"},
      {"export_long_image", "printf '<title>'; sleep 60\n", "长图尺寸测量超时（Chromium 长时间没有进展，已停止）"},
      {"export_long_image", "case \"$*\" in *--dump-dom*) printf 'TVSHOT:300<' ;; *) sleep 60 ;; esac\n",
       "长图生成超时（Chromium 长时间没有进展，已停止）"},
  };
  for (const auto& c : cases) {
    FakeBrowser browser(c.snippet, 500ms);
    TestHost h;
    auto start = std::chrono::steady_clock::now();
    Reply r = h.call(c.command, {{"html", "x"}, {"width", 300}, {"path", t / "hang"}}, browser.table());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.error, error_of("INTERNAL", "internal error: " + c.message)) << c.snippet;
    EXPECT_LT(took, 8s) << c.snippet;  // stall limits of 0.5 s and a grace of 0.3 s per run
    browser.expect_nothing_left();
    if (fs::exists(browser.program() + ".env")) {
      EXPECT_EQ(read_bytes(browser.program() + ".env"), fs::path(browser.runs()[0].arg("--user-data-dir=")).parent_path().string());
    }
  }
  EXPECT_TRUE(fs::is_empty(t.path()));
}

// A process killed during an export leaves its private folder (the document's HTML in it): the
// next start removes the folders named by the program whose process is gone, and nothing else.
TEST(ExportLeftovers, AStartRemovesTheRenderingFoldersOfGoneProcessesOnly) {
  TempDir t;
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // its id now names no process
  const std::string gone = std::to_string(child);
  const std::string alive = std::to_string(::getppid());
  for (const std::string& name : {"tovrin-pdf-" + gone + "-a1B2c3", "tovrin-shot-" + gone + "-zzzzzz"})
    write_bytes(t / (name + "/print.html"), "<p>draft</p>");
  std::vector<std::string> kept = {"tovrin-pdf-" + alive + "-a1B2c3", "tovrin-pdf-" + std::to_string(::getpid()) + "-qqqqqq",
                                   "tovrin-update-" + gone + "-a1B2c3", "tovrin-pdf-x" + gone + "-a1B2c3",
                                   "tovrin-pdf-" + gone + "-toolong7"};
  for (const std::string& name : kept) fs::create_directories(t / name);
  write_bytes(t / "outside/keep.txt", "keep");
  fs::create_directory_symlink(t / "outside", t / ("tovrin-pdf-" + gone + "-linkkk"));
  kept.push_back("tovrin-pdf-" + gone + "-linkkk");
  kept.push_back("outside");
  fs::create_directories(t / ("tovrin-shot-" + gone + "-nobody"));
  ::chown((t / ("tovrin-shot-" + gone + "-nobody")).c_str(), 65534, 65534);
  if (::geteuid() == 0) kept.push_back("tovrin-shot-" + gone + "-nobody");

  std::size_t removed = platform::sweep_stale_private_dirs(t.str(), platform::kRenderingFolderPrefixes);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(t.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(removed, ::geteuid() == 0 ? 2u : 3u);
  EXPECT_EQ(read_bytes(t / "outside/keep.txt"), "keep");
}

}  // namespace
