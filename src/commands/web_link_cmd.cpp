/*
 * Two commands open web addresses, one through the desktop's default handler and one in a window
 * of the program's own. Each checks the scheme before anything is opened and answers null on
 * success. The second also parses the address, because the window's label and title are made from
 * its host.
 */
#include "commands/web_link_cmd.hpp"

#include <chrono>
#include <fmt/format.h>

#include "platform/opener.hpp"
#include "services/text/unicode_text.hpp"
#include "services/web/web_url.hpp"

namespace tovrin {
namespace {

constexpr int kWebWindowWidth = 1200;
constexpr int kWebWindowHeight = 800;

bool has_scheme(const std::string& url, std::initializer_list<std::string_view> prefixes) {
  std::string lower = to_lower_full(url);
  for (std::string_view prefix : prefixes)
    if (lower.starts_with(prefix)) return true;
  return false;
}

std::int64_t now_unix_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, ms.count());
}

CmdResult open_url(App&, const Args& args) {
  std::string url = args.string("url");
  if (!has_scheme(url, {"http://", "https://", "mailto:"}))
    return std::unexpected(AppError::invalid_arg("仅支持 http/https/mailto 链接: " + url));
  auto opened = platform::open_uri_with_default_handler(url);
  if (!opened) return std::unexpected(AppError::io("打开浏览器失败: " + opened.error()));
  return Json(nullptr);
}

CmdResult open_web_window(App& app, const Args& args) {
  std::string url = args.string("url");
  if (!has_scheme(url, {"http://", "https://"}))
    return std::unexpected(AppError::invalid_arg("仅支持 http/https 链接: " + url));
  auto parsed = parse_web_url(url);
  if (!parsed) return std::unexpected(AppError::invalid_arg("URL 解析失败: " + parsed.error()));
  // An address without a host still needs a label and a title, so both use "web".
  std::string host = parsed->host.empty() ? "web" : parsed->host;
  WebWindowRequest request{.label = web_window_label(now_unix_ms(), host),
                           .url = url,
                           .title = host,
                           .width = kWebWindowWidth,
                           .height = kWebWindowHeight};
  auto opened = app.shell.open_web_window(request);
  if (!opened) return std::unexpected(AppError::io("创建 Web 窗口失败: " + opened.error()));
  return Json(nullptr);
}

}  // namespace

// For example, 1700000000000 and "a.org:80" give "web-1700000000000-a-org-80". The same host
// within the same millisecond gives the same label.
std::string web_window_label(std::int64_t now_ms, std::string_view host) {
  std::string tail(host);
  for (char& c : tail)
    if (c == '.' || c == ':') c = '-';
  return fmt::format("web-{}-{}", now_ms, tail);
}

std::vector<CommandEntry> web_link_commands() {
  return {
      {"open_url", OnTask{open_url}},
      {"open_web_window", OnTask{open_web_window}},
  };
}

}  // namespace tovrin
