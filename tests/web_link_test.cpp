/*
 * Covers how a web address is read, checked and opened. parse_web_url is tested on its own;
 * open_web_window goes through the command host to a fake shell that records requests or refuses
 * them; open_url is run over the IPC input against a fake desktop handler, which records the
 * arguments it was given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "commands/web_link_cmd.hpp"
#include "desktop_handler.hpp"
#include "fake_window_shell.hpp"
#include "services/web/web_url.hpp"
#include "test_support.hpp"

using namespace tovrin;
using tovrin::test::FakeWindowShell;
using tovrin::test::TestHost;

TEST(WebUrl, HostsAsTheUrlStandardSerialisesThem) {
  struct Case {
    const char* input;
    const char* host;
    int port;  // 0: none (default port or not given)
  };
  const Case cases[] = {
      {"http://Example.COM/a?b#c", "example.com", 0},
      {"https://user:pw@example.com:8443/x", "example.com", 8443},
      {"http://example.com:80/", "example.com", 0},
      {"https://example.com:443", "example.com", 0},
      {"http://example.com:/", "example.com", 0},
      {"HTTP:\\\\example.com\\path", "example.com", 0},
      {"  http://ex\tample.com\n ", "example.com", 0},
      {"https://münchen.de/", "xn--mnchen-3ya.de", 0},
      {"https://M%C3%BCnchen.de/", "xn--mnchen-3ya.de", 0},
      {"http://例子.测试/", "xn--fsqu00a.xn--0zwm56d", 0},
      {"http://127.1:3000/", "127.0.0.1", 3000},
      {"http://0x7f.0.0.1/", "127.0.0.1", 0},
      {"http://[::1]:8080/", "[::1]", 8080},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]", 0},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]", 0},
      {"http://a@b@example.org/", "example.org", 0},
  };
  for (const Case& c : cases) {
    auto url = parse_web_url(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->host, c.host) << c.input;
    EXPECT_EQ(url->port.value_or(0), c.port) << c.input;
  }
}

TEST(WebUrl, RefusesWhatTheStandardRefuses) {
  // 99999 is over the port limit of 65535, 256 over the 255 an IPv4 part may hold, and [1:2:3] has
  // three of eight groups with no :: to fill the rest.
  const std::pair<const char*, const char*> cases[] = {
      {"http://", "empty host"},
      {"https://user@/", "empty host"},
      {"http://:80/", "empty host"},
      {"http://example.com:99999/", "invalid port number"},
      {"http://example.com:8a/", "invalid port number"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://exa<mple.com/", "invalid domain character"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[1:2:3]/", "invalid IPv6 address"},
      {"http://xn--a.com/", "invalid international domain name"},
      {"ftp://example.com/", "unsupported scheme"},
  };
  for (const auto& [input, error] : cases) {
    auto url = parse_web_url(input);
    ASSERT_FALSE(url) << input << " gave " << url->host;
    EXPECT_EQ(url.error(), error) << input;
  }
}

TEST(WebWindow, OpensALabelledWindowTitledWithTheHost) {
  FakeWindowShell shell;
  TestHost h(shell);
  auto first = h.call("open_web_window", {{"url", "HTTPS://Docs.Example.com:8443/guide?x=1"}});
  // Same host again: a second window opens rather than the first being reused.
  auto second = h.call("open_web_window", {{"url", "https://docs.example.com/other"}});
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(first.value, nullptr);
  ASSERT_EQ(shell.web_windows.size(), 2u);
  const WebWindowRequest& w = shell.web_windows[0];
  EXPECT_EQ(w.title, "docs.example.com");  // no port
  // The window gets the address as typed; only the title and label use the normalised host.
  EXPECT_EQ(w.url, "HTTPS://Docs.Example.com:8443/guide?x=1");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_TRUE(w.label.starts_with("web-")) << w.label;
  EXPECT_TRUE(w.label.ends_with("-docs-example-com")) << w.label;
  // Dots and colons turn into hyphens while brackets stay, so [::1] gives [--1].
  EXPECT_EQ(web_window_label(1700000000123, "[::1]"), "web-1700000000123-[--1]");
}

TEST(WebWindow, ChecksAndRefusalsAnswerTheirErrors) {
  FakeWindowShell shell;
  TestHost h(shell);
  auto mail = h.call("open_web_window", {{"url", "mailto:a@example.com"}});
  EXPECT_EQ(mail.error, (Json{{"code", "INVALID_ARG"}, {"message", "invalid argument: 仅支持 http/https 链接: mailto:a@example.com"}}));
  auto bad = h.call("open_web_window", {{"url", "http://exa mple.com/"}});
  EXPECT_EQ(bad.error["message"], "invalid argument: URL 解析失败: invalid domain character");
  // The two calls before this failed on the address. The next one is valid and reaches the shell,
  // whose own text must end up in the message.
  shell.refuse_web_window = "a window with label `x` already exists";
  auto refused = h.call("open_web_window", {{"url", "http://example.com/"}});
  EXPECT_EQ(refused.error, (Json{{"code", "IO_ERROR"}, {"message", "io error: 创建 Web 窗口失败: a window with label `x` already exists"}}));
  EXPECT_TRUE(shell.web_windows.empty());
}

TEST(OpenUrl, RefusesOtherSchemesBeforeStartingAnything) {
  TestHost h;
  // The leading space in the last one is enough for a refusal, although parse_web_url strips it.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "tovrin://localhost/", "ftp://x", " http://x"}) {
    auto r = h.call("open_url", {{"url", url}});
    EXPECT_EQ(r.error["code"], "INVALID_ARG") << url;
    EXPECT_EQ(r.error["message"], std::string("invalid argument: 仅支持 http/https/mailto 链接: ") + url);
  }
}

namespace tovrin::test {
std::vector<Json> run_ipc(const std::string& options, const std::string& input);
}

TEST(OpenUrl, HandsTheAddressToTheDefaultHandlerAsOneArgument) {
  tovrin::test::FakeDesktopHandler desktop({"x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto"});
  // A shell would cut this at & and ; and run the touch, creating the file ran. Its absence below
  // shows that no shell acted on the address.
  const std::string web = "HTTPS://example.com/a?b=1&c=$(touch " + (desktop.dir() / "ran") + ");x";
  Json first{{"id", 1}, {"cmd", "open_url"}, {"args", {{"url", web}}}};
  Json second{{"id", 2}, {"cmd", "open_url"}, {"args", {{"url", "mailto:someone@example.com"}}}};
  auto lines = tovrin::test::run_ipc("", first.dump() + "\n" + second.dump() + "\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["ok"], true) << lines[0];
  EXPECT_EQ(lines[1]["ok"], true) << lines[1];
  // Each address arrives whole as the one argument; nothing in it ran.
  auto calls = desktop.calls(2);
  // Handlers may finish in either order, so sort first; H comes before m in byte order.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{web + "|", "mailto:someone@example.com|"}));
  EXPECT_FALSE(std::filesystem::exists(desktop.dir() / "ran"));
}
